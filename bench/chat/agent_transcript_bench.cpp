// An agent reply cut at its steps: a 200 KB reply with 2,000 steps (1,000 anchored text steps, each
// followed by a tool step) made into transcript items, target 5 ms. Build in Release to mean anything.
#include "models/agent_turns/agent_running_tasks.h"

#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tolvik;

void BM_AgentTranscriptItems2000Steps(benchmark::State& state)
{
    QString text;
    text.reserve(100'000);
    while (text.size() < 100'000) // 100,000 UTF-16 units: 200 KB
        text += QStringLiteral("The agent looked at the orders, compared them with last week and wrote this down. ");
    QList<AgentStep> steps;
    const qint64 piece = text.size() / 1000;
    for (int i = 0; i < 1000; ++i) {
        AgentStep written{AgentStepKind::text, QStringLiteral("ok")};
        written.start = i * piece;
        written.end = (i + 1) * piece;
        steps.append(written);
        AgentStep tool{AgentStepKind::toolResult, QStringLiteral("ok")};
        tool.label = QStringLiteral("search");
        tool.result = QStringLiteral("12 rows");
        steps.append(tool);
    }
    double totalMs = 0;
    qsizetype items = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<TranscriptItem> made = agentTranscriptItems(steps, text);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        items = made.size();
        benchmark::DoNotOptimize(made);
    }
    const double ms = totalMs / double(state.iterations());
    if (items < 2000)
        state.SkipWithError("the transcript lost pieces or runs");
    state.counters["items_ms"] = ms;
    tolvik::bench::benchVerdict("agentTranscriptItems of a 200 KB reply with 2,000 steps", ms, 5, "ms");
}
BENCHMARK(BM_AgentTranscriptItems2000Steps)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::benchVerdictMain(argc, argv);
}
