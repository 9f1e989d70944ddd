// What hangs under a page in the task list. Build in Release to mean anything.
//
// children_and_rows: docChildren of a 200 KB page holding 500 mention tokens (every one a
// different item, so none folds into another) and 200 comment threads (a quarter resolved),
// then DocChildRows building a row for each of them in the list look.
// Target: total_ms <= 5 (worst of the runs). children_ms and rows_ms split it. paint_ms, kept
// out of the total, is the first screenful (420 x 800) of those rows painted.
#include "bench_support.h"
#include "core/chat/mention_tokens.h"
#include "models/documents/doc_children.h"
#include "models/documents/doc_comment_thread.h"
#include "widgets/document_editor/doc_child_rows.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QList>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kDocChildrenBenchBytes = 200 * 1024;
constexpr int kDocChildrenBenchMentions = 500;
constexpr int kDocChildrenBenchThreads = 200;

QString docChildrenBenchText()
{
    static const char* const kinds[] = {"task", "doc", "user", "agent"};
    const QString filler = QStringLiteral("The launch plan moves to the second week of May, and every workspace gets "
                                          "the desktop editor before it. Owners keep their notes in the shared page. ");
    QString text;
    text.reserve(kDocChildrenBenchBytes + 1024);
    // The tokens spread evenly through the text, with plain prose between them.
    const int between = kDocChildrenBenchBytes / kDocChildrenBenchMentions;
    for (int i = 0; i < kDocChildrenBenchMentions; ++i) {
        const int paragraphEnd = text.size() + between;
        text += tolvik::buildMentionToken(QString::fromLatin1(kinds[i % 4]),
                                  QStringLiteral("0b6e7c1a-3f2d-4c5e-9a8b-%1").arg(i, 12, 10, QLatin1Char('0')),
                                  QStringLiteral("Item %1").arg(i));
        text += QLatin1Char(' ');
        while (text.size() < paragraphEnd)
            text += filler;
        text += QStringLiteral("\n\n");
    }
    return text;
}

QList<tolvik::DocCommentThread> docChildrenBenchThreads()
{
    QList<tolvik::DocCommentThread> threads;
    for (int i = 0; i < kDocChildrenBenchThreads; ++i) {
        tolvik::DocCommentThread thread;
        thread.id = QStringLiteral("thread-%1").arg(i);
        thread.chatRoomId = QStringLiteral("room-%1").arg(i);
        thread.info.anchorText = i % 10 ? QStringLiteral("the sentence on the launch date, number %1").arg(i) : QString();
        if (i % 4 == 0)
            thread.info.resolvedAt = tolvik::Instant::fromSeconds(1'700'000'000 + i);
        threads.append(thread);
    }
    return threads;
}

void docChildrenBenchChildrenAndRows(benchmark::State& state)
{
    using BenchClock = std::chrono::steady_clock;
    const std::optional<QString> text = docChildrenBenchText();
    const QList<tolvik::DocCommentThread> threads = docChildrenBenchThreads();
    QWidget host;
    host.resize(420, 800);
    double worstTotal = 0;
    double worstChildren = 0;
    double worstRows = 0;
    double worstPaint = 0;
    double paintSum = 0;
    QImage screen(420, 800, QImage::Format_ARGB32_Premultiplied);
    qsizetype shown = 0;
    for (auto _ : state) {
        const auto start = BenchClock::now();
        tolvik::DocChildren children = tolvik::docChildren(text, threads);
        const auto computed = BenchClock::now();
        auto* rows = new tolvik::DocChildRows(std::move(children), false, tolvik::DocChildVariant::list, 40, &host);
        const auto built = BenchClock::now();
        shown = rows->rows().size();
        benchmark::DoNotOptimize(shown);
        worstChildren = std::max(worstChildren, std::chrono::duration<double, std::milli>(computed - start).count());
        worstRows = std::max(worstRows, std::chrono::duration<double, std::milli>(built - computed).count());
        worstTotal = std::max(worstTotal, std::chrono::duration<double, std::milli>(built - start).count());
        state.PauseTiming();
        const auto painting = BenchClock::now();
        rows->resize(420, rows->sizeHint().height());
        screen.fill(Qt::transparent);
        rows->render(&screen, {}, QRegion(0, 0, 420, 800), QWidget::DrawChildren);
        const double paintMs = std::chrono::duration<double, std::milli>(BenchClock::now() - painting).count();
        worstPaint = std::max(worstPaint, paintMs);
        paintSum += paintMs;
        delete rows;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    if (text->size() < kDocChildrenBenchBytes || shown != kDocChildrenBenchMentions + kDocChildrenBenchThreads)
        state.SkipWithError("the page or its rows are not the measured size");
    state.counters["total_ms"] = worstTotal;
    state.counters["children_ms"] = worstChildren;
    state.counters["rows_ms"] = worstRows;
    state.counters["paint_ms"] = worstPaint;
    state.counters["paint_mean_ms"] = paintSum / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(docChildrenBenchChildrenAndRows)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("docChildrenBenchChildrenAndRows", "total_ms", 5, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
