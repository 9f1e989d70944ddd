// The terminal view over 10,000 lines of coloured scroll-back, 200 x 60 cells, offscreen.
// - BM_TerminalViewScroll: one frame is a move of the scroll bar and a synchronous repaint of the
//   view. Counters: the 95th percentile and the mean frame in ms (p95_ms, mean_ms) beside the
//   8 ms target.
// - BM_TerminalViewFullRepaint: the whole view painted again, nothing scrolled. Counter: mean_ms
//   beside the 6 ms target.
// - BM_TerminalViewBurst: 10 MB of output in 64 KiB writes into the shown view, the event loop
//   run after each write. Counters: paints, frames (the 16 ms frames the burst's time spans, the
//   last one counted once begun: the view paints at a frame's start) and paints_per_frame beside
//   its target of 1.
#include "bench_verdicts.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/render.h"
#include "terminal_emulator/ui/terminal_view.h"
#include "utils/time/clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Real timers on the event loop: the view's frame pacing needs them.
class BenchQtTimers final : public tolvik::Scheduler
{
public:
    tolvik::TimerHandle singleShot(qint64 delayMs, std::function<void()> callback) override
    {
        auto cancelled = std::make_shared<bool>(false);
        QTimer::singleShot(int(delayMs), qApp, [cancelled, callback = std::move(callback)] {
            if (!*cancelled)
                callback();
        });
        return tolvik::TimerHandle(cancelled);
    }
    tolvik::TimerHandle periodic(qint64, std::function<void()>) override
    {
        return tolvik::TimerHandle(std::make_shared<bool>(false));
    }
};

QString benchEsc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

// One line of build-log-like output: a coloured tag, bold and plain words, a palette colour
// and an RGB colour, about 150 columns.
QString benchLine(int i)
{
    QString line = benchEsc("[1;32m") + QStringLiteral("[%1]").arg(i, 5, 10, QLatin1Char('0')) + benchEsc("[0m ");
    line += benchEsc("[34m") + QStringLiteral("src/terminal_emulator/ui/painter.cpp") + benchEsc("[0m:");
    line += benchEsc("[1m") + QString::number(100 + i % 900) + benchEsc("[0m ");
    line += benchEsc("[38;5;") + QString::number(16 + i % 216).toUtf8() + QStringLiteral("m");
    line += QStringLiteral("compiling unit %1 of the layer with its headers").arg(i % 97);
    line += benchEsc("[0m ") + benchEsc("[38;2;200;120;40m") + QStringLiteral("warning: unused value");
    line += benchEsc("[0m ") + QStringLiteral("done in %1 ms").arg(i % 1000) + QStringLiteral("\r\n");
    return line;
}

struct BenchTerminalView
{
    BenchTerminalView()
    {
        tolvik::term::TerminalOptions options;
        options.scheduler = &timers;
        options.onOutput = [](const QString&) { };
        options.maxLines = 10060;
        terminal = std::make_unique<tolvik::term::Terminal>(std::move(options));
        tolvik::term::TerminalViewOptions viewOptions;
        viewOptions.theme = tolvik::term::TerminalTheme::withStandardColors(Qt::white, QColor(80, 120, 255, 90),
                                                                             QColor(230, 230, 230), QColor(24, 24, 28));
        viewOptions.frameScheduler = &timers;
        view = std::make_unique<tolvik::term::TerminalView>(*terminal, viewOptions);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const QSizeF cell = view->renderTerminal().cellSize();
        const int margins = 2 * tolvik::term::TerminalView::kMargin;
        view->resize(int(std::ceil(cell.width() * 200)) + margins, int(std::ceil(cell.height() * 60)) + margins);
        view->show();
        QApplication::processEvents();
        QString text;
        for (int i = 0; i < 10000; ++i)
            text += benchLine(i);
        terminal->write(text);
        QApplication::processEvents();
        view->viewport()->repaint();
    }

    BenchQtTimers timers;
    std::unique_ptr<tolvik::term::Terminal> terminal;
    std::unique_ptr<tolvik::term::TerminalView> view;
};

BenchTerminalView& benchView()
{
    static BenchTerminalView* view = new BenchTerminalView; // lives until the process ends
    return *view;
}

double benchPercentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

void BM_TerminalViewScroll(benchmark::State& state)
{
    BenchTerminalView& bench = benchView();
    QScrollBar* bar = bench.view->verticalScrollBar();
    const int step = int(state.range(0));
    int value = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        value = value + step > bar->maximum() ? 0 : value + step;
        const auto start = std::chrono::steady_clock::now();
        bar->setValue(value);
        bench.view->viewport()->repaint();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["columns"] = bench.terminal->columns();
    state.counters["rows"] = bench.terminal->rows();
    state.counters["lines"] = bench.terminal->buffer().height();
    state.counters["p95_ms"] = benchPercentile(frames, 0.95);
    double sum = 0;
    for (double f : frames)
        sum += f;
    state.counters["mean_ms"] = frames.empty() ? 0 : sum / double(frames.size());
    state.counters["target_p95_ms"] = 8;
}
BENCHMARK(BM_TerminalViewScroll)->ArgName("px_per_frame")->Arg(24)->Arg(480)->Iterations(2000)->Unit(benchmark::kMillisecond);

void BM_TerminalViewFullRepaint(benchmark::State& state)
{
    BenchTerminalView& bench = benchView();
    bench.view->verticalScrollBar()->setValue(bench.view->verticalScrollBar()->maximum() / 2);
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.view->viewport()->repaint();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double sum = 0;
    for (double f : frames)
        sum += f;
    state.counters["mean_ms"] = frames.empty() ? 0 : sum / double(frames.size());
    state.counters["p95_ms"] = benchPercentile(frames, 0.95);
    state.counters["target_ms"] = 6;
}
BENCHMARK(BM_TerminalViewFullRepaint)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_TerminalViewBurst(benchmark::State& state)
{
    BenchTerminalView& bench = benchView();
    QString chunk;
    for (int i = 0; chunk.size() < 64 * 1024; ++i)
        chunk += benchLine(i);
    const int writes = int((10 * 1024 * 1024) / chunk.size());
    double paints = 0;
    double frames = 0;
    for (auto _ : state) {
        bench.view->verticalScrollBar()->setValue(bench.view->verticalScrollBar()->maximum());
        const int before = bench.view->renderTerminal().paintCount();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < writes; ++i) {
            bench.terminal->write(chunk);
            QApplication::processEvents();
        }
        paints += bench.view->renderTerminal().paintCount() - before;
        frames += std::max(1.0, std::ceil(double(clock.elapsed()) / tolvik::term::TerminalView::kFrameMs));
    }
    const double runs = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["paints"] = paints / runs;
    state.counters["frames"] = frames / runs;
    state.counters["paints_per_frame"] = frames > 0 ? paints / frames : 0;
    state.counters["target_paints_per_frame"] = 1;
}
BENCHMARK(BM_TerminalViewBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_TerminalViewFullRepaint", "mean_ms", 6, "ms");
    tolvik::bench::benchTarget("BM_TerminalViewBurst", "paints_per_frame", 1, "");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}
