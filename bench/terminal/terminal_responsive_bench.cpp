// The terminal view as a person uses it, 200 x 50 cells, offscreen, repaints paced to frames on
// the app's own scheduler. Each run reports how long until the view had painted its last
// frame and went idle (settled_ms, from the first input) and the longest the main thread went
// without a turn of its event loop (longest_gap_ms), with verdicts against the targets, printed
// at the end. Figures are for the build type of the folder (Debug is much slower than Release).
// - BM_TerminalScrollBack: 10,000 lines of coloured output, then the scroll bar dragged from the
//   newest line to the oldest and back, a page each 8 ms (a fast drag's event rate).
// - BM_TerminalCat: `cat` of a 1 MB text file, arriving as 16 KiB frames as fast as the event
//   loop takes them.
// - BM_TerminalHugeSize: a size frame of 100000 x 5000 cells and one of 80 x 6000 reach the
//   shown view: the longest gap (the app answers within 50 ms) and the MB the two screens hold.
#include "bench_timing.h"
#include "bench_verdicts.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/render.h"
#include "terminal_emulator/ui/terminal_view.h"
#include "utils/time/clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

QString responsiveBenchEsc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

// A build log's line: a coloured tag, bold and plain words, palette and RGB colours.
QString responsiveBenchLogLine(int i)
{
    QString line = responsiveBenchEsc("[1;32m") + QStringLiteral("[%1]").arg(i, 5, 10, QLatin1Char('0'))
                   + responsiveBenchEsc("[0m ");
    line += responsiveBenchEsc("[34m") + QStringLiteral("src/terminal_emulator/ui/painter.cpp") + responsiveBenchEsc("[0m:");
    line += responsiveBenchEsc("[38;5;") + QString::number(16 + i % 216) + QStringLiteral("m");
    line += QStringLiteral("compiling unit %1 of the layer with its headers").arg(i % 97);
    line += responsiveBenchEsc("[0m ") + responsiveBenchEsc("[38;2;200;120;40m") + QStringLiteral("warning: unused value");
    line += responsiveBenchEsc("[0m\r\n");
    return line;
}

// 1 MB of plain source text, as `cat` prints it through a terminal (LF sent as CR LF).
QString responsiveBenchCatText()
{
    QString text;
    text.reserve(1024 * 1024 + 128);
    for (int i = 0; text.size() < 1024 * 1024; ++i)
        text += QStringLiteral("    const int value%1 = compute(%2, \"a string of the source file\"); // %3\r\n")
                    .arg(i)
                    .arg(i % 311)
                    .arg(i * 7 % 1000);
    return text;
}

struct ResponsiveBenchView
{
    explicit ResponsiveBenchView(int maxLines)
    {
        tolvik::term::TerminalOptions options;
        options.scheduler = &tolvik::Scheduler::instance();
        options.onOutput = [](const QString&) { };
        options.maxLines = maxLines;
        terminal = std::make_unique<tolvik::term::Terminal>(std::move(options));
        tolvik::term::TerminalViewOptions viewOptions;
        viewOptions.theme = tolvik::term::TerminalTheme::withStandardColors(Qt::white, QColor(80, 120, 255, 90),
                                                                             QColor(230, 230, 230), QColor(24, 24, 28));
        viewOptions.frameScheduler = &tolvik::Scheduler::instance();
        view = std::make_unique<tolvik::term::TerminalView>(*terminal, viewOptions);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const QSizeF cell = view->renderTerminal().cellSize();
        const int margins = 2 * tolvik::term::TerminalView::kMargin;
        view->resize(int(std::ceil(cell.width() * 200)) + margins, int(std::ceil(cell.height() * 50)) + margins);
        view->show();
        QApplication::processEvents();
    }

    std::unique_ptr<tolvik::term::Terminal> terminal;
    std::unique_ptr<tolvik::term::TerminalView> view;
};

struct ResponsiveBenchRun
{
    double settledMs = 0;
    double longestGapMs = 0;
    double lagMs = 0; // from the last input to the last paint
};

// Feeds the inputs one event-loop turn each (intervalMs apart, 0: as soon as the loop takes the
// next), then runs the loop until no paint came for three frames. The last paint's time, from
// the first input, is when the view settled.
ResponsiveBenchRun responsiveBenchDrive(ResponsiveBenchView& bench, int inputs, int intervalMs,
                                        const std::function<void(int)>& input)
{
    QEventLoop loop;
    tolvik::bench::MainThreadGaps gaps(1);
    QElapsedTimer since;
    since.start();
    int next = 0;
    int paints = bench.view->renderTerminal().paintCount();
    qint64 lastPaintMs = 0;
    qint64 lastInputMs = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int now = bench.view->renderTerminal().paintCount();
        if (now != paints) {
            paints = now;
            lastPaintMs = since.elapsed();
        }
        if (next == inputs && since.elapsed() - std::max(lastPaintMs, lastInputMs) > 3 * tolvik::term::TerminalView::kFrameMs)
            loop.quit();
    });
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(intervalMs);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        if (next >= inputs) {
            feed.stop();
            return;
        }
        input(next++);
        lastInputMs = since.elapsed();
    });
    watch.start();
    feed.start();
    loop.exec();
    return {double(std::max(lastPaintMs, lastInputMs)), double(gaps.longestMs()),
            double(std::max<qint64>(0, lastPaintMs - lastInputMs))};
}

// No settle target: only the gap has a verdict.
void responsiveBenchReport(benchmark::State& state, const char* what, const ResponsiveBenchRun& worst,
                           std::optional<double> settleTarget, double gapTarget)
{
    state.counters["settled_ms"] = worst.settledMs;
    state.counters["longest_gap_ms"] = worst.longestGapMs;
    state.counters["target_gap_ms"] = gapTarget;
    if (settleTarget) {
        state.counters["target_settled_ms"] = *settleTarget;
        tolvik::bench::benchVerdict(std::string(what) + ", settled (slowest run)", worst.settledMs, *settleTarget, "ms");
    }
    tolvik::bench::benchVerdict(std::string(what) + ", longest main-thread gap", worst.longestGapMs, gapTarget, "ms");
}

void responsiveBenchKeepWorst(ResponsiveBenchRun& worst, const ResponsiveBenchRun& run)
{
    worst.settledMs = std::max(worst.settledMs, run.settledMs);
    worst.longestGapMs = std::max(worst.longestGapMs, run.longestGapMs);
    worst.lagMs = std::max(worst.lagMs, run.lagMs);
}

void BM_TerminalScrollBack(benchmark::State& state)
{
    ResponsiveBenchView bench(10050);
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += responsiveBenchLogLine(i);
    bench.terminal->write(text);
    QApplication::processEvents();
    bench.view->viewport()->repaint(); // the scroll bar's range comes with the layout
    QScrollBar* bar = bench.view->verticalScrollBar();
    const int page = std::max(1, bar->pageStep());
    const int pages = bar->maximum() / page + 1;
    ResponsiveBenchRun worst;
    for (auto _ : state) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        // Up to the oldest line, then down to the newest.
        const ResponsiveBenchRun run = responsiveBenchDrive(bench, 2 * pages, 8, [&](int i) {
            bar->setValue(i < pages ? bar->maximum() - (i + 1) * page : (i - pages + 1) * page);
        });
        responsiveBenchKeepWorst(worst, run);
    }
    state.counters["lines"] = bench.terminal->buffer().height();
    state.counters["steps"] = 2 * pages;
    // The inputs, 8 ms apart, take their own time: the view keeps up when its last frame follows
    // the last input within two frames.
    state.counters["input_ms"] = 2.0 * pages * 8;
    state.counters["lag_ms"] = worst.lagMs;
    tolvik::bench::benchVerdict("scroll back 10,000 lines and down again, last frame after the last input",
                                worst.lagMs, 2 * tolvik::term::TerminalView::kFrameMs, "ms");
    responsiveBenchReport(state, "scroll back 10,000 lines and down again", worst, std::nullopt, 32);
}
BENCHMARK(BM_TerminalScrollBack)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TerminalCat(benchmark::State& state)
{
    ResponsiveBenchView bench(5000);
    const QString text = responsiveBenchCatText();
    constexpr int kFrame = 16 * 1024;
    const int frames = int((text.size() + kFrame - 1) / kFrame);
    ResponsiveBenchRun worst;
    for (auto _ : state) {
        const ResponsiveBenchRun run = responsiveBenchDrive(bench, frames, 0, [&](int i) {
            bench.terminal->write(QStringView(text).mid(qsizetype(i) * kFrame, kFrame).toString());
        });
        responsiveBenchKeepWorst(worst, run);
    }
    state.counters["bytes"] = double(text.size());
    state.counters["frames"] = frames;
    responsiveBenchReport(state, "cat of a 1 MB file", worst, 500, 50);
}
BENCHMARK(BM_TerminalCat)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TerminalHugeSize(benchmark::State& state)
{
    ResponsiveBenchView bench(5000);
    bench.terminal->write(responsiveBenchLogLine(0));
    const int columns = bench.terminal->columns();
    const int rows = bench.terminal->rows();
    ResponsiveBenchRun worst;
    double heldMb = 0;
    for (auto _ : state) {
        const ResponsiveBenchRun run = responsiveBenchDrive(bench, 3, 0, [&](int i) {
            if (i == 0)
                bench.terminal->resize(100000, 5000);
            else if (i == 1)
                bench.terminal->resize(80, 6000);
            else
                bench.terminal->resize(columns, rows);
            bench.terminal->notifyListeners(); // as the session does after a size frame
            if (i < 2) {
                const std::size_t held =
                    bench.terminal->mainBuffer().allocatedBytes() + bench.terminal->altBuffer().allocatedBytes();
                heldMb = std::max(heldMb, double(held) / (1024.0 * 1024.0));
            }
        });
        responsiveBenchKeepWorst(worst, run);
    }
    state.counters["held_mb"] = heldMb;
    tolvik::bench::benchVerdict("size frames of 100000x5000 and 80x6000, both screens held", heldMb, 100, "MB");
    responsiveBenchReport(state, "size frames of 100000x5000 and 80x6000", worst, std::nullopt, 50);
}
BENCHMARK(BM_TerminalHugeSize)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}
