// Program output into a terminal with inline images: nothing stalls or breaks the screen's
// shape, and output cut in two at any point leaves the same screen as in one piece. A size as a
// session's "size" frame or a saved screen gives it (up to 100,000 each way) is held to what the
// buffers hold, both before a saved screen is written and between two pieces of output.
#include "support/fuzz_support.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"

#include <algorithm>
#include <memory>

namespace {

// Timers never fire here: synchronized output only holds listeners.
class FuzzNoTimers final : public tolvik::Scheduler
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

std::unique_ptr<tolvik::term::Terminal> fuzzTerminal(FuzzNoTimers& timers)
{
    tolvik::term::TerminalOptions options;
    options.scheduler = &timers;
    options.onOutput = [](const QString&) { };
    options.onPrivateOSC = [](const QString&, const QStringList&) { };
    tolvik::term::TerminalImageLimits limits;
    limits.maxImagePixels = 65536; // small pictures keep each run fast
    limits.maxTotalBytes = 1 << 20;
    limits.maxSixelBytes = 1 << 20;
    limits.maxItermBytes = 1 << 20;
    options.imageLimits = limits;
    options.maxLines = 200;
    return std::make_unique<tolvik::term::Terminal>(std::move(options));
}

QString fuzzScreen(tolvik::term::Terminal& t)
{
    const tolvik::term::Buffer& b = t.buffer();
    QString out = QString::number(b.cursorX()) + QLatin1Char(',') + QString::number(b.cursorY()) + QLatin1Char('\n');
    for (int i = 0; i < b.height(); ++i)
        out += b.lines()[i].getText() + QLatin1Char('\n');
    return out;
}

void fuzzCheckShape(tolvik::term::Terminal& t, const QString& input)
{
    const tolvik::term::Buffer& b = t.buffer();
    if (b.height() < t.rows() || b.height() > b.maxLines())
        tolvik::fuzz::fail("the buffer holds between rows and its ring's lines", input);
    if (b.cursorY() < 0 || b.cursorY() >= t.rows() || b.cursorXRaw() < 0 || b.cursorXRaw() > t.columns())
        tolvik::fuzz::fail("the cursor stays on the screen", input);
    for (int i = b.scrollBack(); i < b.height(); ++i) {
        if (b.lines()[i].length() != t.columns())
            tolvik::fuzz::fail("every screen line is as wide as the screen", input);
    }
}

void fuzzCheckSize(tolvik::term::Terminal& t, int columns, int rows, const QString& input)
{
    const int maxLines = t.buffer().maxLines();
    if (t.columns() != std::clamp(columns, 1, tolvik::term::Terminal::kMaxColumns) || t.rows() != std::clamp(rows, 1, maxLines))
        tolvik::fuzz::fail("a size is held to the widest screen and to the ring", input);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = tolvik::fuzz::text(data + 1, size - 1);
    const QList<uint> points = text.toUcs4();
    const std::u32string all(points.begin(), points.end());
    const std::size_t cut = all.empty() ? 0 : data[0] % (all.size() + 1);

    FuzzNoTimers timers;
    auto whole = fuzzTerminal(timers);
    whole->write(std::u32string_view(all));
    fuzzCheckShape(*whole, text);

    auto split = fuzzTerminal(timers);
    split->write(std::u32string_view(all).substr(0, cut));
    split->write(std::u32string_view(all).substr(cut));
    fuzzCheckShape(*split, text);
    if (fuzzScreen(*whole) != fuzzScreen(*split))
        tolvik::fuzz::fail("output cut in two leaves the same screen", text);

    if (size < 5)
        return 0;
    const int columns = static_cast<int>(static_cast<long long>(data[1] << 8 | data[2]) * 100000 / 65535) - 8;
    const int rows = static_cast<int>(static_cast<long long>(data[3] << 8 | data[4]) * 100000 / 65535) - 8;
    auto saved = fuzzTerminal(timers);
    saved->resize(columns, rows);
    fuzzCheckSize(*saved, columns, rows, text);
    saved->write(std::u32string_view(all));
    fuzzCheckShape(*saved, text);

    auto live = fuzzTerminal(timers);
    live->write(std::u32string_view(all).substr(0, cut));
    live->resize(columns, rows);
    fuzzCheckSize(*live, columns, rows, text);
    fuzzCheckShape(*live, text);
    live->write(std::u32string_view(all).substr(cut));
    fuzzCheckShape(*live, text);
    return 0;
}
