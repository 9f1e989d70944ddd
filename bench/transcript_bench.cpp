// Meeting transcripts at scale: reading a 2 MB transcript of 20,000 paragraphs into turns (target
// 40 ms), 1,000 bursts of 5 live caption segments merged into a full set of 40 lines (target
// 5 ms for all of them), and a live transcript view of 1,000 lines: a new line painted (4 ms), a
// scroll frame (8 ms), and naming a voice of 300 lines, which repaints only its rows on screen.
// Build in Release to mean anything.
#include "models/calls/call_captions.h"
#include "models/calls/transcript_speakers.h"
#include "providers/meetings/transcript_view_rules.h"
#include "widgets/meetings/live_transcript_view.h"

#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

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

// 1,000 lines of three voices; v1 says every third line (334 of them, about 300).
QList<LiveTranscriptLine> transcriptViewBenchLines(int count)
{
    QList<LiveTranscriptLine> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        lines.append(LiveTranscriptLine{QStringLiteral("00:%1:%2").arg(i / 60 % 60, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0')),
                                        QStringLiteral("Speaker %1").arg(QChar(u'A' + i % 3)),
                                        QStringLiteral("Line %1: we went over the plan and who takes which part.").arg(i),
                                        QStringLiteral("v%1").arg(i % 3 + 1)});
    }
    return lines;
}

void transcriptViewBenchShow(LiveTranscriptView& view, const QList<LiveTranscriptLine>& lines,
                             const QMap<QString, SpeakerRename>& renames)
{
    view.setRows(liveTranscriptRows(lines, renames, QString(), true), QString());
}

// Counts the paints of the rows inside a list.
class TranscriptBenchPaints final : public QObject
{
public:
    int painted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<TranscriptLineRow*>(watched))
            ++painted;
        return QObject::eventFilter(watched, event);
    }
};

void BM_LiveTranscriptNewLine(benchmark::State& state)
{
    LiveTranscriptView view;
    view.resize(420, 700);
    QList<LiveTranscriptLine> lines = transcriptViewBenchLines(1000);
    transcriptViewBenchShow(view, lines, {});
    view.show();
    QApplication::processEvents();
    double totalMs = 0;
    for (auto _ : state) {
        lines.append(transcriptViewBenchLines(lines.size() + 1).last());
        const auto start = std::chrono::steady_clock::now();
        transcriptViewBenchShow(view, lines, {});
        view.repaint();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["new_line_ms"] = ms;
    tolvik::bench::benchVerdict("a new line painted in a live transcript of 1,000 lines", ms, 4, "ms");
}
BENCHMARK(BM_LiveTranscriptNewLine)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_LiveTranscriptScrollFrame(benchmark::State& state)
{
    LiveTranscriptView view;
    view.resize(420, 700);
    transcriptViewBenchShow(view, transcriptViewBenchLines(1000), {});
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.list()->verticalScrollBar();
    bar->setValue(0);
    QApplication::processEvents();
    double totalMs = 0;
    int step = 40;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        const auto start = std::chrono::steady_clock::now();
        bar->setValue(bar->value() + step);
        view.list()->viewport()->repaint();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["scroll_frame_ms"] = ms;
    tolvik::bench::benchVerdict("a scroll frame of a live transcript of 1,000 lines", ms, 8, "ms");
}
BENCHMARK(BM_LiveTranscriptScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_LiveTranscriptRenameVoice(benchmark::State& state)
{
    const QList<LiveTranscriptLine> lines = transcriptViewBenchLines(1000);
    double totalMs = 0;
    int painted = 0;
    int onScreen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LiveTranscriptView view;
        view.resize(420, 700);
        transcriptViewBenchShow(view, lines, {});
        view.show();
        QApplication::processEvents();
        TranscriptBenchPaints paints;
        onScreen = 0;
        for (const QString& key : view.list()->visibleKeys()) {
            if (QWidget* row = view.list()->rowForKey(key)) {
                row->installEventFilter(&paints);
                if (lines.at(key.mid(5).toInt()).voice == QStringLiteral("v1"))
                    ++onScreen;
            }
        }
        QMap<QString, SpeakerRename> renames;
        renames.insert(QStringLiteral("v1"), SpeakerRename{QStringLiteral("Ada Lovelace"), std::nullopt,
                                                           SpeakerRenameStatus::done, std::nullopt, false});
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        transcriptViewBenchShow(view, lines, renames);
        QApplication::processEvents();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        painted = paints.painted;
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["rename_ms"] = ms;
    state.counters["rows_painted"] = painted;
    state.counters["renamed_rows_on_screen"] = onScreen;
    tolvik::bench::benchVerdict("naming a voice of about 300 of 1,000 lines", ms, 8, "ms");
    // Only the renamed rows on screen repaint; the other rows keep their pixels.
    tolvik::bench::benchVerdict("rows repainted past the renamed rows on screen", double(std::max(0, painted - onScreen)), 0,
                                "rows");
}
BENCHMARK(BM_LiveTranscriptRenameVoice)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}
