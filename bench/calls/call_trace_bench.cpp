// What 10,000 call trace steps cost the caller (target under 20 ms): each is
// kept in memory and handed to the next turn, which builds the events for the
// user's queue; nothing waits on the disk or the network while they are traced.
#include "bench_main.h"
#include "services/calls/call_trace.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

void callTraceBench10k(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        tolvik::DurableTraceQueueOptions options;
        // Offline: nothing is posted while the bench runs.
        options.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        options.rootFolder = dir.path();
        auto trace = std::make_unique<tolvik::CallTrace>(std::move(options));
        trace->bindUser(QStringLiteral("bench-user"));
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            tolvik::CallTraceOptions step;
            step.callId = QStringLiteral("call-bench");
            step.step = QStringLiteral("media_publish");
            step.fields = tolvik::Json{{"track", "microphone"}, {"attempt", i}};
            trace->trace(QStringLiteral("media"), QStringLiteral("local track published"), std::move(step));
        }
        state.PauseTiming();
        // The events are built and queued on the next turn, outside the caller's time.
        QCoreApplication::processEvents();
        const bool kept = trace->queue().pendingCount() == tolvik::DurableTraceQueue::kMaxPending;
        trace.reset();
        QCoreApplication::processEvents();
        if (!kept) {
            state.SkipWithError("the queue did not keep its newest events");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(callTraceBench10k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("callTraceBench10k", "", 20, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
