// Resizing and snapshotting a full terminal.
// - BM_TerminalReflow: a full 5000-line ring of wrapped mixed text at 200 columns rewrapped to 80
//   columns and back; milliseconds each way (narrow_ms, widen_ms) beside the target.
// - BM_TerminalSerialize: the snapshot text of a full ring of coloured 200-column lines (serialize_ms).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "core/computers/terminal_snapshot.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/terminal.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <memory>

namespace {

class BenchNoTimers final : public tolvik::Scheduler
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

std::unique_ptr<tolvik::term::Terminal> fullTerminal(BenchNoTimers& timers)
{
    tolvik::term::TerminalOptions options;
    options.scheduler = &timers;
    options.onOutput = [](const QString&) { };
    auto terminal = std::make_unique<tolvik::term::Terminal>(std::move(options));
    terminal->resize(200, 50);
    const QChar e(0x1b);
    const QString words[] = {QStringLiteral("compile "), QStringLiteral("src/terminal/buffer.cpp "),
        QStringLiteral("日本語 "), QStringLiteral("café "), e + QStringLiteral("[31mred") + e + QStringLiteral("[0m "),
        QStringLiteral("[100%] ")};
    QString out;
    for (int line = 0; line < 6000; ++line) {
        // Lines of 60 to 420 cells, so many wrap at 200 columns and most at 80.
        const int length = 60 + (line * 37) % 360;
        QString text;
        int k = line;
        while (text.size() < length)
            text += words[k++ % 6];
        out += text + QStringLiteral("\r\n");
    }
    terminal->write(out);
    return terminal;
}

void BM_TerminalReflow(benchmark::State& state)
{
    BenchNoTimers timers;
    double narrow = 0;
    double widen = 0;
    int passes = 0;
    int lines = 0;
    for (auto _ : state) {
        // A fresh full ring each pass: narrowing drops lines past the ring's capacity.
        state.PauseTiming();
        auto terminal = fullTerminal(timers);
        lines = terminal->buffer().height();
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        terminal->resize(80, 50);
        narrow += tolvik::bench::msSince(start);
        start = std::chrono::steady_clock::now();
        terminal->resize(200, 50);
        widen += tolvik::bench::msSince(start);
        ++passes;
        benchmark::DoNotOptimize(terminal->buffer().height());
    }
    state.counters["narrow_ms"] = narrow / passes;
    state.counters["widen_ms"] = widen / passes;
    state.counters["target_ms"] = 40;
    state.counters["lines"] = lines;
}
BENCHMARK(BM_TerminalReflow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TerminalSerialize(benchmark::State& state)
{
    BenchNoTimers timers;
    auto terminal = fullTerminal(timers);
    double total = 0;
    int passes = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString text = tolvik::serializeTerminal(*terminal);
        total += tolvik::bench::msSince(start);
        size = text.size();
        ++passes;
        benchmark::DoNotOptimize(size);
    }
    state.counters["serialize_ms"] = total / passes;
    state.counters["target_serialize_ms"] = 30;
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_TerminalSerialize)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_TerminalReflow", "narrow_ms", 40, "ms");
    tolvik::bench::benchTarget("BM_TerminalReflow", "widen_ms", 40, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
