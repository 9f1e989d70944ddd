// A terminal session's live frames as a hostile or broken relay could send them: size frames,
// output (replayed and live, truncated or not) and execution records that move the keyboard's
// lease, in any order. Nothing throws out of the session, the emulator keeps a size within the
// session's bounds, and the screen keeps its shape.
//
// The input is a script of records: one byte of kind, two bytes of length, then the body.
// Kinds (byte % 4): 0 a "size" frame with the body as its JSON data, 1 live "stdout" output,
// 2 replayed output ("0-0") of the body, 3 an execution record read from the body as JSON.
// A kind byte with its high bit set marks the frame truncated.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/computers/terminal_run.h"
#include "services/computers/live_gateway.h"
#include "services/computers/terminal_session.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"

#include <memory>

namespace {

// Timers never fire and time stands still: the session's saves and asks only get scheduled.
class LiveFramesStill final : public tolvik::Scheduler, public tolvik::Clock
{
public:
    tolvik::TimerHandle singleShot(qint64, std::function<void()>) override
    {
        return tolvik::TimerHandle(std::make_shared<bool>(false));
    }
    tolvik::TimerHandle periodic(qint64, std::function<void()>) override
    {
        return tolvik::TimerHandle(std::make_shared<bool>(false));
    }
    tolvik::Instant now() const override { return tolvik::Instant::fromMillis(1700000000000); }
    qint64 monotonicMicros() const override { return 1000000; }
};

void liveFramesCheck(tolvik::TerminalSession& session, const QByteArray& input)
{
    const tolvik::term::Terminal& t = session.terminal();
    const tolvik::term::Buffer& b = t.buffer();
    const QString detail = QString::fromLatin1(input.toHex());
    if (t.columns() < 1 || t.rows() < 1)
        tolvik::fuzz::fail("the emulator has a size", detail);
    if (b.height() < t.rows() || b.height() > b.maxLines())
        tolvik::fuzz::fail("the buffer holds between rows and its ring's lines", detail);
    if (b.cursorY() < 0 || b.cursorY() >= t.rows() || b.cursorXRaw() < 0 || b.cursorXRaw() > t.columns())
        tolvik::fuzz::fail("the cursor stays on the screen", detail);
    for (int i = b.scrollBack(); i < b.height(); ++i) {
        if (b.lines()[i].length() != t.columns())
            tolvik::fuzz::fail("every screen line is as wide as the screen", detail);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = tolvik::fuzz::bytes(data, size);
    LiveFramesStill still;
    tolvik::TerminalSessionContext context;
    context.executionId = QStringLiteral("e1");
    context.userId = QStringLiteral("u1");
    context.deviceId = QStringLiteral("d1");
    context.scheduler = &still;
    context.clock = &still;
    tolvik::TerminalSession session(std::move(context));

    qsizetype at = 0;
    int frames = 0;
    while (at + 3 <= input.size()) {
        const uchar kind = uchar(input[at]);
        const qsizetype length = std::min<qsizetype>((uchar(input[at + 1]) << 8) | uchar(input[at + 2]),
                                                     input.size() - at - 3);
        const QByteArray body = input.mid(at + 3, length);
        at += 3 + length;
        tolvik::LiveFrame frame;
        frame.id = QStringLiteral("1700000000000-%1").arg(++frames);
        frame.truncated = (kind & 0x80) != 0;
        switch (kind % 4) {
        case 0:
            frame.kind = QStringLiteral("size");
            frame.data = QString::fromUtf8(body);
            session.paint(frame);
            break;
        case 1:
            frame.kind = QStringLiteral("stdout");
            frame.data = QString::fromLatin1(body.toBase64());
            session.paint(frame);
            break;
        case 2:
            frame.id = QStringLiteral("0-0");
            frame.kind = QStringLiteral("stdout");
            frame.data = QString::fromLatin1(body.toBase64());
            session.paint(frame);
            break;
        default:
            if (const std::optional<tolvik::Json> record = tolvik::fuzz::json(
                    reinterpret_cast<const uint8_t*>(body.constData()), size_t(body.size()))) {
                std::optional<tolvik::TerminalExecution> execution;
                try {
                    execution = tolvik::TerminalExecution::fromJson(*record);
                } catch (const tolvik::RecordFormatError&) {
                    // A record the reader refuses never reaches the session.
                }
                if (execution)
                    session.setExecution(*execution);
            }
            break;
        }
        liveFramesCheck(session, input);
        (void)session.controlling();
        (void)session.heldElsewhere();
    }
    session.close();
    return 0;
}
