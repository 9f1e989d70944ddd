// A terminal session's whole byte pipeline, as the session feeds it: bytes in chunks through the
// streaming UTF-8 decoder and the output filter into the emulator with the app's image limits,
// its shell marks followed, and resizes between chunks. Nothing stalls or breaks the screen's
// shape, the commands stay within their cap and every command's output reads.
//
// The input is a script: a byte below 0xF0 feeds the next (byte % 64) + 1 bytes as one chunk; a
// byte from 0xF0 resizes to the columns and rows of the two bytes after it.
#include "support/fuzz_support.h"

#include "core/computers/shell_commands.h"
#include "core/computers/terminal_output_filter.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"

#include <QStringDecoder>

#include <memory>

namespace {

// Timers never fire here: synchronized output only holds listeners.
class TerminalPipelineNoTimers final : public tolvik::Scheduler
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
};

void terminalPipelineCheckShape(tolvik::term::Terminal& t, const QByteArray& input)
{
    const tolvik::term::Buffer& b = t.buffer();
    const QString detail = QString::fromLatin1(input.toHex());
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
    TerminalPipelineNoTimers timers;
    tolvik::ShellCommands commands;
    std::unique_ptr<tolvik::term::Terminal> terminal;
    tolvik::term::TerminalOptions options;
    options.scheduler = &timers;
    options.onOutput = [](const QString&) { };
    options.onPrivateOSC = [&](const QString& code, const QStringList& args) {
        commands.onOsc(*terminal, code, args);
        (void)tolvik::osc52CopyText(code, args);
    };
    // The session's own limits (TerminalSession::resetTerminal).
    options.imageLimits = tolvik::term::TerminalImageLimits{4194304, 32000000, 25000000, 20000000};
    options.maxLines = 500;
    terminal = std::make_unique<tolvik::term::Terminal>(std::move(options));
    tolvik::TerminalOutputFilter filter;
    QStringDecoder decoder(QStringDecoder::Utf8);

    qsizetype at = 0;
    while (at < input.size()) {
        const uchar op = uchar(input[at++]);
        if (op >= 0xF0) {
            if (at + 2 > input.size())
                break;
            // Within the sizes a viewer asks for: 20 to 275 columns, 5 to 132 rows.
            const int columns = 20 + uchar(input[at]);
            const int rows = 5 + uchar(input[at + 1]) % 128;
            at += 2;
            terminal->resize(columns, rows);
        } else {
            const qsizetype length = std::min<qsizetype>((op % 64) + 1, input.size() - at);
            const QString text = decoder.decode(QByteArrayView(input.constData() + at, length));
            at += length;
            const QString filtered = filter(text);
            if (!filtered.isEmpty())
                terminal->write(filtered);
        }
        terminalPipelineCheckShape(*terminal, input);
    }
    const std::vector<const tolvik::ShellCommand*> all = commands.all();
    if (all.size() > std::size_t(tolvik::ShellCommands::kMaxCommands))
        tolvik::fuzz::fail("more commands than the cap", QString::number(all.size()));
    for (const tolvik::ShellCommand* command : all)
        (void)tolvik::ShellCommands::outputOf(*terminal, *command);
    // As the session does before it lets an emulator go: the anchors leave its lines first.
    commands.clear();
    return 0;
}
