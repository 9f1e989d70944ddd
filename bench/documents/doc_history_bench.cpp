// Building the rows of an entity's version history. Build in Release to mean anything.
//
// rows: DocHistoryList given 100 entries (versions, file changes, merges and restores, half with
// summaries) builds every row. Target: rows_ms <= 5 (worst of the runs).
#include "bench_support.h"
#include "widgets/history/doc_history_list.h"

#include <benchmark/benchmark.h>

#include <QList>

#include <algorithm>
#include <chrono>

namespace {

QList<tolvik::HistoryEntry> docHistoryBenchEntries()
{
    QList<tolvik::HistoryEntry> entries;
    for (int i = 0; i < 100; ++i) {
        tolvik::HistoryEntry entry;
        entry.id = QStringLiteral("h%1").arg(i);
        entry.versionNumber = i % 5 ? std::optional<qint64>(100 - i) : std::nullopt;
        entry.changeType = i % 7 == 0 ? QStringLiteral("restore") : i % 11 == 0 ? QStringLiteral("merge_in") : QStringLiteral("edit");
        if (i % 2)
            entry.summary = QStringLiteral("Changed the plan's section %1 and its closing lines").arg(i);
        if (i % 6 == 0) {
            entry.fieldChanged = QStringLiteral("file");
            entry.snapshot = tolvik::Json{{"file", {{"file_name", "report.pdf"}}}};
        } else {
            entry.snapshot = tolvik::Json{{"content", "Body"}};
        }
        entry.timestamp = tolvik::Instant::fromMillis(1'700'000'000'000 - qint64(i) * 3'600'000);
        entries.append(entry);
    }
    return entries;
}

void docHistoryBenchRows(benchmark::State& state)
{
    const QList<tolvik::HistoryEntry> entries = docHistoryBenchEntries();
    tolvik::DocHistoryList list;
    list.resize(360, 800);
    double worst = 0;
    for (auto _ : state) {
        tolvik::DocHistoryListInputs inputs;
        inputs.entries = entries;
        inputs.loading = false;
        inputs.offersPreview = true;
        inputs.now = tolvik::Instant::fromMillis(1'700'000'000'000);
        const auto start = std::chrono::steady_clock::now();
        list.setInputs(std::move(inputs));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        benchmark::DoNotOptimize(list.rows().size());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rows_ms"] = worst;
}
BENCHMARK(docHistoryBenchRows)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("docHistoryBenchRows", "rows_ms", 5, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
