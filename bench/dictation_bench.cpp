// Live dictation into a long field: 2,000 partial results into a 20,000-character field, with the
// user typing between them; each recogniser report (the field read back, then the segment set) is
// held to 0.2 ms. Build in Release to mean anything.
#include "core/dictation/dictation_draft.h"

#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

QString dictationBenchField()
{
    QString text;
    text.reserve(20'000);
    while (text.size() < 20'000)
        text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    text.truncate(20'000);
    return text;
}

QString dictationBenchApply(const QString& text, const tolvik::TextEdit& edit)
{
    return text.left(edit.start) + edit.text + text.mid(edit.end);
}

void BM_PartialResultsWithTyping(benchmark::State& state)
{
    const QString words[] = {QStringLiteral("so"), QStringLiteral("we"), QStringLiteral("should"),
                             QStringLiteral("ship"), QStringLiteral("the"), QStringLiteral("build")};
    std::vector<double> durations;
    durations.reserve(6000);
    bool inStep = true;
    for (auto _ : state) {
        QString field = dictationBenchField();
        tolvik::DictationDraft draft = tolvik::DictationDraft::start(field, 10'000);
        QString heard;
        int segment = 0;
        for (int n = 0; n < 2000; ++n) {
            // Every tenth report the user has typed a letter at the start of the field; every
            // fiftieth the recogniser begins a new segment.
            if (n % 10 == 5)
                field.insert(0, QLatin1Char('x'));
            if (n % 50 == 0) {
                ++segment;
                heard.clear();
            }
            heard += (heard.isEmpty() ? QString() : QStringLiteral(" ")) + words[n % 6];
            const auto start = std::chrono::steady_clock::now();
            draft.observe(field, n % 10 == 5 ? 1 : 0);
            const std::optional<tolvik::TextEdit> edit = draft.setSegment(QString::number(segment), heard);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (edit)
                field = dictationBenchApply(field, *edit);
            durations.push_back(ms);
        }
        inStep = inStep && draft.text() == field;
        benchmark::DoNotOptimize(field);
    }
    if (!inStep)
        state.SkipWithError("the draft and the field drifted apart");
    std::sort(durations.begin(), durations.end());
    double total = 0;
    for (const double ms : durations)
        total += ms;
    const double meanMs = durations.empty() ? 0 : total / double(durations.size());
    // The 99th percentile: the worst single report also carries the machine's own pauses.
    const double p99Ms = durations.empty() ? 0 : durations[std::min(durations.size() - 1, durations.size() * 99 / 100)];
    state.counters["report_mean_ms"] = meanMs;
    state.counters["report_p99_ms"] = p99Ms;
    state.counters["report_worst_ms"] = durations.empty() ? 0 : durations.back();
    tolvik::bench::benchVerdict("a partial result into a 20,000-character field (99th percentile)", p99Ms, 0.2, "ms");
}
BENCHMARK(BM_PartialResultsWithTyping)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::benchVerdictMain(argc, argv);
}
