// Meeting transcripts at scale: reading a 2 MB transcript of 20,000 paragraphs into turns (target
// 40 ms), and 1,000 bursts of 5 live caption segments merged into a full set of 40 lines (target
// 5 ms for all of them). Build in Release to mean anything.
#include "models/calls/call_captions.h"
#include "models/calls/transcript_speakers.h"

#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tolvik;

// 20,000 paragraphs of about 100 characters by 26 voices, some without a label.
QString transcriptBenchContent()
{
    QString content;
    content.reserve(2'100'000);
    for (int i = 0; i < 20'000; ++i) {
        if (i % 7 != 0)
            content += QStringLiteral("Speaker ") + QChar(u'A' + i % 26) + QStringLiteral(": ");
        content += QStringLiteral("At 10:%1 we went over the plan for the week and who takes which part of it, "
                                  "then moved on.")
                       .arg(i % 60, 2, 10, QChar(u'0'));
        content += QStringLiteral("\n\n");
    }
    return content;
}

void BM_TranscriptTurns20000(benchmark::State& state)
{
    const QString content = transcriptBenchContent();
    double totalMs = 0;
    qsizetype turns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<TranscriptTurn> read = transcriptTurns(content);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        turns = read.size();
        benchmark::DoNotOptimize(read);
    }
    const double ms = totalMs / double(state.iterations());
    if (turns != 20'000)
        state.SkipWithError("the transcript lost paragraphs");
    state.counters["turns_ms"] = ms;
    state.counters["megabytes"] = double(content.toUtf8().size()) / 1e6;
    tolvik::bench::benchVerdict("transcriptTurns of a 2 MB transcript of 20,000 paragraphs", ms, 40, "ms");
}
BENCHMARK(BM_TranscriptTurns20000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CaptionBursts1000(benchmark::State& state)
{
    QList<CallCaption> rows;
    for (int i = 0; i < CallCaptions::kMaxLines; ++i) {
        CallCaption row;
        row.id = QStringLiteral("seq:%1").arg(i);
        row.seq = i;
        row.text = QStringLiteral("line %1").arg(i);
        row.startMs = i * 1000;
        rows.append(row);
    }
    const CallCaptions full = CallCaptions::empty().applyCatchUp(rows);
    // Five speakers each say a little more per burst; every tenth burst finalises their lines.
    QList<QList<CallCaption>> bursts;
    for (int b = 0; b < 1000; ++b) {
        QList<CallCaption> burst;
        for (int s = 0; s < 5; ++s) {
            CallCaption segment;
            segment.id = QStringLiteral("live-%1-%2").arg(s).arg(b / 10);
            segment.text = QStringLiteral("words so far %1").arg(b);
            segment.isFinal = b % 10 == 9;
            segment.startMs = 40'000 + (b / 10) * 5000 + s * 100;
            burst.append(segment);
        }
        bursts.append(burst);
    }
    double totalMs = 0;
    for (auto _ : state) {
        CallCaptions captions = full;
        const auto start = std::chrono::steady_clock::now();
        for (const QList<CallCaption>& burst : bursts)
            captions = captions.applyLive(burst);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(captions);
        if (captions.lines().size() != CallCaptions::kMaxLines)
            state.SkipWithError("the set is not full");
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["bursts_ms"] = ms;
    tolvik::bench::benchVerdict("1,000 bursts of 5 live segments on a full caption set", ms, 5, "ms");
}
BENCHMARK(BM_CaptionBursts1000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::benchVerdictMain(argc, argv);
}
