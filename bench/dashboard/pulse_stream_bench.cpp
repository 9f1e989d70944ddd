// The Pulse stream's list. Build in Release to mean anything.
//
// first_paint: 5,000 loaded entries (posts and updates) set on the wide list and painted once.
// Target: first_paint_ms <= 30, with only the rows in view built (live_rows small).
// append: a page of 25 more appended. Target: append_ms <= 2, and the rows already built kept
// (built_after_append no more than before plus the rows the page brings into view, here none).
// select: J/K moving the selection to the next entry. Target: select_ms <= 4.
#include "bench_main.h"
#include "bench_timing.h"
#include "widgets/common/keyed_list.h"
#include "widgets/community/pulse_stream.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>

namespace {

QList<tolvik::PulseEntry> pulseBenchEntries(int from, int count)
{
    QList<tolvik::PulseEntry> out;
    out.reserve(count);
    const tolvik::Instant now = tolvik::Instant::fromSeconds(1798794000);
    for (int i = from; i < from + count; ++i) {
        tolvik::PulseEntry entry;
        entry.at = now.plusMillis(-i * 60000LL);
        if (i % 3 == 0) {
            tolvik::PulseUpdate update;
            update.messageId = QStringLiteral("m%1").arg(i);
            update.roomId = QStringLiteral("r1");
            update.roomName = QStringLiteral("Product");
            update.sourceName = QStringLiteral("Digest");
            update.title = QStringLiteral("An update from outside, number %1").arg(i);
            update.replies = i % 4;
            entry.id = QStringLiteral("update:%1").arg(i);
            entry.kind = tolvik::PulseKind::market;
            entry.update = update;
        } else {
            tolvik::CommunityPost post;
            post.id = QStringLiteral("p%1").arg(i);
            post.userId = QStringLiteral("u%1").arg(i % 17);
            post.title = QStringLiteral("A post of the workspace, number %1").arg(i);
            post.authorDisplayName = QStringLiteral("Person %1").arg(i % 17);
            post.teamId = i % 7 == 0 ? QStringLiteral("g1") : QStringLiteral("t1");
            post.commentCount = i % 5;
            post.createdAt = entry.at;
            entry = tolvik::PulseEntry::forPost(post);
            entry.kind = tolvik::PulseKind::company;
        }
        out.append(entry);
    }
    return out;
}

tolvik::PulseStreamValues pulseBenchValues(QList<tolvik::PulseEntry> entries)
{
    tolvik::PulseStreamValues values;
    values.entries = std::move(entries);
    values.workspaceTeamId = QStringLiteral("t1");
    values.teamNames = {{QStringLiteral("t1"), QStringLiteral("Acme")}, {QStringLiteral("g1"), QStringLiteral("Design")}};
    values.isPublic = false;
    values.hasNext = true;
    values.now = tolvik::Instant::fromSeconds(1798794000);
    return values;
}

void BM_PulseStream5000(benchmark::State& state)
{
    const QList<tolvik::PulseEntry> loaded = pulseBenchEntries(0, 5000);
    QList<tolvik::PulseEntry> more = loaded;
    more.append(pulseBenchEntries(5000, 25));
    std::vector<double> paints;
    std::vector<double> appends;
    std::vector<double> selects;
    int live = 0;
    int keptBuilt = 0;
    int builtBefore = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<tolvik::PulseStreamList>(false);
        list->resize(360, 800);
        list->setAttribute(Qt::WA_DontShowOnScreen);
        list->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        list->setValues(pulseBenchValues(loaded));
        list->repaint();
        paints.push_back(tolvik::bench::msSince(start));
        live = list->list()->liveRowCount();
        builtBefore = list->list()->createdRowCount();
        const QStringList liveBefore = list->list()->liveKeys();
        start = std::chrono::steady_clock::now();
        list->setValues(pulseBenchValues(more));
        appends.push_back(tolvik::bench::msSince(start));
        keptBuilt = list->list()->liveKeys() == liveBefore ? list->list()->createdRowCount() : -1;
        for (int i = 1; i <= 10; ++i) {
            start = std::chrono::steady_clock::now();
            list->setSelectedId(loaded[i].id);
            list->repaint();
            selects.push_back(tolvik::bench::msSince(start));
        }
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    std::sort(paints.begin(), paints.end());
    std::sort(appends.begin(), appends.end());
    std::sort(selects.begin(), selects.end());
    state.counters["first_paint_ms"] = paints[paints.size() / 2];
    state.counters["append_ms"] = appends[appends.size() / 2];
    state.counters["select_ms"] = selects[selects.size() / 2];
    state.counters["live_rows"] = live;
    state.counters["built_before_append"] = builtBefore;
    state.counters["built_after_append"] = keptBuilt;
}
BENCHMARK(BM_PulseStream5000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("BM_PulseStream5000", "first_paint_ms", 30, "ms");
    tolvik::bench::benchTarget("BM_PulseStream5000", "append_ms", 2, "ms");
    tolvik::bench::benchTarget("BM_PulseStream5000", "select_ms", 4, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
