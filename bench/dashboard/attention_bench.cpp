// The "Needs you" list. Build in Release to mean anything.
//
// parse: AttentionItem::tryParse of 2,000 rows of every source, each with a home, a summary, two
// actions or suggestions, and an excerpt of three messages (one with an image) of a few hundred
// characters. Target: parse_ms <= 40.
//
// load_more: the list's holder with 2,000 items applies the next page of 100 (de-duplicated
// against the held ones), publishes it and hands the list to the service's coalesced cache
// write, all on the UI thread. Target: apply_ms <= 5.
//
// cache_write: the service's cache write of those 2,000 rows into the account's key-value cache
// (a SQLite file in a temporary folder): encoded on the CPU pool, written on the database's
// thread. write_ms is the time until the write has settled, ui_cpu_ms what the UI thread itself
// spent meanwhile. Target: write_ms <= 50.
//
// cache_read: the copy of those 2,000 rows read back as the list's first paint reads it (each start
// with the dashboard on). Target: the UI thread's own share ui_cpu_ms <= 5, the text parsed and the
// rows read on the CPU pool.
#include "bench_main.h"
#include "bench_timing.h"
#include "database/cache/app_databases_path.h"
#include "database/cache/user_key_value_cache.h"
#include "models/dashboard/attention_item.h"
#include "providers/dashboard/attention_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/dashboard/attention_service.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kAttentionBenchRows = 2000;

tolvik::Json attentionBenchRow(int n)
{
    using tolvik::Json;
    static const char* const sources[][2] = {{"approval", "decide"},   {"ask_user", "answer"}, {"blocker", "unblock"},
                                             {"task_confirm", "review"}, {"goal_review", "review"}, {"wendo_item", "look"},
                                             {"invite", "decide"},     {"skill_review", "review"}};
    const auto& source = sources[n % 8];
    const std::string id = "att-" + std::to_string(n);
    const std::string title = "Decide on the supplier contract for region " + std::to_string(n % 40);
    Json excerpt = Json::array();
    for (int m = 0; m < 3; ++m) {
        Json message{{"id", "msg-" + std::to_string(n) + "-" + std::to_string(m)},
                     {"actor", {{"id", "user-" + std::to_string((n + m) % 50)}, {"name", "Person " + std::to_string((n + m) % 50)},
                                {"avatar_url", "https://cdn.example.com/a/" + std::to_string((n + m) % 50) + ".png"}}},
                     {"text", "We compared the three offers again this morning. The second one is cheaper over two years but "
                              "asks for a longer notice period, and legal wants a word on the liability clause before anyone "
                              "signs. Message " + std::to_string(m) + " of item " + std::to_string(n) + "."},
                     {"at", "2026-01-05T09:" + std::string(m < 1 ? "0" : "") + std::to_string(m * 17 % 60) + ":00Z"}};
        if (m == 2 && n % 3 == 0)
            message["images"] = Json::array({{{"file_url", "chat-media/offer-" + std::to_string(n) + ".png"}, {"file_name", "offer.png"}}});
        excerpt.push_back(std::move(message));
    }
    Json row{{"id", id},
             {"source", source[0]},
             {"kind", source[1]},
             {"title", title},
             {"said", "Can you pick one by Friday?"},
             {"summary", {{"happened", title}, {"stands", "Waiting on you"}, {"needs", "A decision"}, {"by", "wendo"}}},
             {"created_at", "2026-01-05T09:00:00Z"},
             {"urgency", n % 5 == 0 ? "high" : "normal"},
             {"blocking", n % 7 == 0},
             {"state", "open"},
             {"raised_by", {{"id", "user-" + std::to_string(n % 50)}, {"name", "Person " + std::to_string(n % 50)}}},
             {"waits_on", Json::array({{{"id", "me"}, {"name", "You"}}})},
             {"home", {{"room_id", "room-" + std::to_string(n % 30)}, {"room_name", "Design"}, {"message_id", "msg-" + std::to_string(n) + "-0"},
                       {"reader_count", 4 + n % 9}, {"is_direct", false}, {"in_thread", false}}},
             {"excerpt", std::move(excerpt)},
             {"context", {{"task_id", "task-" + std::to_string(n % 300)}}},
             {"answers", Json::array({"not_mine", "redirect", "later", "handle", "ask"})},
             {"picks", Json::array({"later", "handle"})}};
    if (n % 2 == 0)
        row["actions"] = Json::array({{{"id", "approve"}, {"label", "Approve"}, {"command", "approval.approve"},
                                       {"args", {{"approval_id", "apr-" + std::to_string(n)}}}, {"primary", true}},
                                      {{"id", "reject"}, {"label", "Reject"}, {"command", "approval.reject"},
                                       {"args", {{"approval_id", "apr-" + std::to_string(n)}}}}});
    else
        row["suggestions"] = Json::array({"The round one", "The wordmark"});
    return row;
}

const std::vector<tolvik::Json>& attentionBenchRows()
{
    static const std::vector<tolvik::Json> rows = [] {
        std::vector<tolvik::Json> made;
        for (int n = 0; n < kAttentionBenchRows + 100; ++n)
            made.push_back(attentionBenchRow(n));
        return made;
    }();
    return rows;
}

QList<tolvik::AttentionItem> attentionBenchItems(int from, int to)
{
    QList<tolvik::AttentionItem> items;
    for (int n = from; n < to; ++n)
        items.append(*tolvik::AttentionItem::tryParse(attentionBenchRows().at(std::size_t(n))));
    return items;
}

void BM_AttentionTryParse2000(benchmark::State& state)
{
    const std::vector<tolvik::Json>& rows = attentionBenchRows();
    std::vector<double> runs;
    int parsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        parsed = 0;
        for (int n = 0; n < kAttentionBenchRows; ++n) {
            std::optional<tolvik::AttentionItem> item = tolvik::AttentionItem::tryParse(rows[std::size_t(n)]);
            parsed += item && item->excerpt.size() == 3 ? 1 : 0;
            benchmark::DoNotOptimize(item);
        }
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (parsed != kAttentionBenchRows) {
        state.SkipWithError("not every row read with its excerpt");
        return;
    }
    std::sort(runs.begin(), runs.end());
    state.counters["parse_ms"] = runs[runs.size() / 2];
}
BENCHMARK(BM_AttentionTryParse2000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The account's cache in a folder of its own, and the service over it.
struct AttentionBenchCache
{
    QTemporaryDir folder;
    std::unique_ptr<tolvik::UserKeyValueCache> cache;
    std::unique_ptr<tolvik::AttentionService> service;

    AttentionBenchCache()
    {
        tolvik::setAppDatabasesPathForTesting(folder.path());
        cache = std::make_unique<tolvik::UserKeyValueCache>(QStringLiteral("u1"), tolvik::Clock::instance());
        service = std::make_unique<tolvik::AttentionService>(tolvik::BackendJsonClient::signedOut(), cache.get());
    }
    ~AttentionBenchCache()
    {
        settle();
        service.reset();
        cache.reset();
        tolvik::setAppDatabasesPathForTesting(QString());
    }
    // Waits in an event loop, so the UI thread sleeps while the pool and the database work.
    void settle() { QCoro::waitFor(service->cacheWritesSettled()); }
};

void BM_AttentionLoadMoreOver2000(benchmark::State& state)
{
    AttentionBenchCache disk;
    const QList<tolvik::AttentionItem> held = attentionBenchItems(0, kAttentionBenchRows);
    // The next page repeats the last five held items, as a page boundary that moved would.
    const QList<tolvik::AttentionItem> next = attentionBenchItems(kAttentionBenchRows - 5, kAttentionBenchRows + 95);
    tolvik::AttentionCalls calls;
    calls.list = [&held, &next](std::optional<QString> cursor) -> QCoro::Task<tolvik::AttentionPage> {
        tolvik::AttentionPage page;
        page.items = cursor ? next : held;
        page.nextCursor = cursor ? QStringLiteral("c2") : QStringLiteral("c1");
        co_return page;
    };
    tolvik::AttentionService* service = disk.service.get();
    calls.writeCache = [service](QString userId, tolvik::AttentionPage page) { service->writeCache(std::move(userId), std::move(page)); };
    std::vector<double> runs;
    qsizetype shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tolvik::AttentionNotifier list(calls, QStringLiteral("u1"));
        auto first = list.refreshList();
        while (!first.isReady())
            QCoreApplication::processEvents();
        disk.settle();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto more = list.loadMore();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        while (!more.isReady())
            QCoreApplication::processEvents();
        shown = list.state().items.size();
        disk.settle();
        state.ResumeTiming();
    }
    if (shown != kAttentionBenchRows + 95) {
        state.SkipWithError("the page was not applied over the held items");
        return;
    }
    std::sort(runs.begin(), runs.end());
    state.counters["apply_ms"] = runs[runs.size() / 2];
    state.counters["worst_apply_ms"] = runs.back();
}
BENCHMARK(BM_AttentionLoadMoreOver2000)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_AttentionCacheWrite2000(benchmark::State& state)
{
    AttentionBenchCache disk;
    tolvik::AttentionPage page;
    page.items = attentionBenchItems(0, kAttentionBenchRows);
    page.nextCursor = QStringLiteral("c1");
    // The file made and its table ready, as after the account's first write.
    disk.service->writeCache(QStringLiteral("u1"), page);
    disk.settle();
    std::vector<double> writes;
    std::vector<double> uiCpu;
    for (auto _ : state) {
        const double cpuBefore = tolvik::bench::threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        disk.service->writeCache(QStringLiteral("u1"), page);
        disk.settle();
        writes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        uiCpu.push_back(tolvik::bench::threadCpuMs() - cpuBefore);
    }
    const std::optional<QString> text = QCoro::waitFor(disk.cache->read(tolvik::AttentionService::cacheKey(QStringLiteral("u1"))));
    const std::optional<tolvik::Json> back = text ? tolvik::parseJson(*text) : std::nullopt;
    if (!back || tolvik::AttentionPage::fromJson(*back).items.size() != kAttentionBenchRows) {
        state.SkipWithError("the cache does not hold the 2,000 rows");
        return;
    }
    std::sort(writes.begin(), writes.end());
    std::sort(uiCpu.begin(), uiCpu.end());
    state.counters["write_ms"] = writes[writes.size() / 2];
    state.counters["worst_write_ms"] = writes.back();
    state.counters["ui_cpu_ms"] = uiCpu[uiCpu.size() / 2];
}
BENCHMARK(BM_AttentionCacheWrite2000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AttentionCacheRead2000(benchmark::State& state)
{
    AttentionBenchCache disk;
    tolvik::AttentionPage page;
    page.items = attentionBenchItems(0, kAttentionBenchRows);
    disk.service->writeCache(QStringLiteral("u1"), page);
    disk.settle();
    std::vector<double> reads;
    std::vector<double> uiCpu;
    qsizetype items = 0;
    for (auto _ : state) {
        const double cpuBefore = tolvik::bench::threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const std::optional<tolvik::AttentionPage> back = QCoro::waitFor(disk.service->readCache(QStringLiteral("u1")));
        reads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        uiCpu.push_back(tolvik::bench::threadCpuMs() - cpuBefore);
        items = back ? back->items.size() : 0;
    }
    if (items != kAttentionBenchRows) {
        state.SkipWithError("the copy did not read back its 2,000 rows");
        return;
    }
    std::sort(reads.begin(), reads.end());
    std::sort(uiCpu.begin(), uiCpu.end());
    state.counters["read_ms"] = reads[reads.size() / 2];
    state.counters["ui_cpu_ms"] = uiCpu[uiCpu.size() / 2];
}
BENCHMARK(BM_AttentionCacheRead2000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("BM_AttentionTryParse2000", "parse_ms", 40, "ms");
    tolvik::bench::benchTarget("BM_AttentionLoadMoreOver2000", "apply_ms", 5, "ms");
    tolvik::bench::benchTarget("BM_AttentionCacheWrite2000", "write_ms", 50, "ms");
    tolvik::bench::benchTarget("BM_AttentionCacheRead2000", "ui_cpu_ms", 5, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
