// Program output through the terminal emulator.
// - BM_TerminalWrite: 10 MB (UTF-8) of mixed output (coloured text, cursor moves and erases in a
//   scroll region, CJK, emoji, combining marks) in 64 KiB writes into a 200 x 50 terminal.
//   Counters: seconds per 10 MB (write_s) beside its target.
// - BM_TerminalScrollbackMemory: 10,000 lines of 80 columns kept (the ring raised to hold them);
//   heap held by the terminal in MB (scrollback_MB) beside its target.
#include "bench_verdicts.h"
#include "bench_memory.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/terminal.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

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

std::unique_ptr<tolvik::term::Terminal> benchTerminal(BenchNoTimers& timers, int maxLines = 5000)
{
    tolvik::term::TerminalOptions options;
    options.scheduler = &timers;
    options.onOutput = [](const QString&) { };
    options.maxLines = maxLines;
    options.imageLimits = tolvik::term::TerminalImageLimits{};
    return std::make_unique<tolvik::term::Terminal>(std::move(options));
}

// About ten million bytes of output as a busy session prints it, cut into 64 KiB writes.
std::vector<QString> benchMixedOutput()
{
    const QChar e(0x1b);
    const QString words[] = {QStringLiteral("compile "), QStringLiteral("src/terminal/buffer.cpp "),
        QStringLiteral("ok "), QStringLiteral("warning: unused "), QStringLiteral("日本語のテキスト "),
        QStringLiteral("😀 🎉 "), QStringLiteral("café naïve "), QStringLiteral("e\u0301a\u0308 "),
        QStringLiteral("한국어 "), QStringLiteral("[100%] ")};
    QString all;
    qsizetype bytes = 0;
    int line = 0;
    while (bytes < 10 * 1000 * 1000) {
        QString chunk;
        switch (line % 8) {
        case 0:
            chunk = e + QStringLiteral("[3") + QString::number(line % 8) + QStringLiteral("m");
            break;
        case 1:
            chunk = e + QStringLiteral("[38;5;") + QString::number(line % 256) + QStringLiteral("m");
            break;
        case 2:
            chunk = e + QStringLiteral("[38;2;10;") + QString::number(line % 256) + QStringLiteral(";200m");
            break;
        case 3:
            chunk = e + QStringLiteral("[5;40r") + e + QStringLiteral("[40;1H") + e + QStringLiteral("[K");
            break;
        case 4:
            chunk = e + QStringLiteral("[") + QString::number(line % 50 + 1) + QStringLiteral(";")
                + QString::number(line % 150 + 1) + QStringLiteral("H") + e + QStringLiteral("[2K");
            break;
        case 5:
            chunk = e + QStringLiteral("[r") + e + QStringLiteral("[50;1H");
            break;
        case 6:
            chunk = e + QStringLiteral("[1;4m");
            break;
        default:
            chunk = e + QStringLiteral("[0m");
            break;
        }
        for (int w = 0; w < 14; ++w)
            chunk += words[(line * 7 + w * 3) % 10];
        chunk += QStringLiteral("\r\n");
        bytes += chunk.toUtf8().size();
        all += chunk;
        ++line;
    }
    std::vector<QString> writes;
    for (qsizetype at = 0; at < all.size(); at += 65536)
        writes.push_back(all.mid(at, 65536));
    return writes;
}

void BM_TerminalWrite(benchmark::State& state)
{
    const std::vector<QString> writes = benchMixedOutput();
    BenchNoTimers timers;
    double seconds = 0;
    int passes = 0;
    for (auto _ : state) {
        auto terminal = benchTerminal(timers);
        terminal->resize(200, 50);
        const auto start = std::chrono::steady_clock::now();
        for (const QString& w : writes)
            terminal->write(w);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++passes;
        benchmark::DoNotOptimize(terminal->buffer().height());
    }
    state.counters["write_s"] = seconds / passes;
    state.counters["target_write_s"] = 0.8;
    state.counters["writes"] = double(writes.size());
}
BENCHMARK(BM_TerminalWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TerminalScrollbackMemory(benchmark::State& state)
{
    BenchNoTimers timers;
    QString line;
    for (int c = 0; c < 80; ++c)
        line += QChar(u'a' + c % 26);
    line += QStringLiteral("\r\n");
    QString block;
    for (int k = 0; k < 100; ++k)
        block += line;
    double heldMb = 0;
    for (auto _ : state) {
        const double before = tolvik::bench::heapInUseMb();
        auto terminal = benchTerminal(timers, 10000 + 24);
        for (int k = 0; k < 100; ++k)
            terminal->write(block);
        heldMb = tolvik::bench::heapInUseMb() - before;
        benchmark::DoNotOptimize(terminal->buffer().height());
        state.counters["lines"] = terminal->buffer().height();
    }
    state.counters["scrollback_MB"] = heldMb;
    state.counters["target_scrollback_MB"] = 24;
}
BENCHMARK(BM_TerminalScrollbackMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::benchVerdictMain(argc, argv);
}
