// The marketplace's purchases page and the Explore list at scale, offscreen. Build in Release to
// mean anything.
//
// parse_purchases: a purchases answer of 100 full packs read into a page. Target: <= 3 ms.
// bind_tab: a tab of 1,000 feed items delivered and bound to the Explore list. Target: <= 50 ms.
// bind_search: 1,000 search results over ten kinds delivered and bound. Target: <= 50 ms.
#include "bench_main.h"

#include "models/marketplace/marketplace_pack.h"
#include "providers/knowledge/explore_notifier.h"
#include "screens/knowledge/explore_feed_view.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_content_service.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>

namespace {

tolvik::Json marketplaceBenchPack(int i)
{
    return tolvik::Json{{"id", "pack-" + std::to_string(i)},
                        {"pack_type", i % 2 == 0 ? "avatar_skin" : "theme"},
                        {"name", "Pack number " + std::to_string(i)},
                        {"description", std::string(160, 'd')},
                        {"long_description", std::string(800, 'l')},
                        {"icon_url", "https://example.com/packs/" + std::to_string(i) + ".png"},
                        {"author_name", "Studio"},
                        {"category", "looks"},
                        {"tags", tolvik::Json::array({"warm", "bright", 3})},
                        {"price_currency", "credits"},
                        {"price_amount", 30},
                        {"version", "1.2.0"},
                        {"is_active", true},
                        {"download_count", 1200 + i},
                        {"average_rating", 4.5},
                        {"rating_count", 80},
                        {"pack_data", {{"stages", {{"baby", {{"emoji", "x"}}}, {"kid", {{"emoji", "y"}}}}}}},
                        {"created_at", "2026-02-01T10:00:00.123456Z"},
                        {"updated_at", "2026-02-02T10:00:00Z"},
                        {"purchase", {{"is_active", true}, {"download_status", "ready"}}}};
}

void marketplaceBenchParsePurchases(benchmark::State& state)
{
    tolvik::Json packs = tolvik::Json::array();
    for (int i = 0; i < 100; ++i)
        packs.push_back(marketplaceBenchPack(i));
    const tolvik::Json answer{{"packs", packs}, {"next_cursor", nullptr}};
    for (auto _ : state) {
        tolvik::MarketplacePage page = tolvik::MarketplacePage::fromJson(answer);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(marketplaceBenchParsePurchases)->Unit(benchmark::kMillisecond);

class MarketplaceBenchClock final : public tolvik::Clock
{
public:
    tolvik::Instant now() const override { return tolvik::Instant::fromSeconds(1798617600); }
    qint64 monotonicMicros() const override { return 0; }
};

tolvik::KnowledgeItem marketplaceBenchItem(const QString& id, tolvik::KnowledgeContentType type)
{
    tolvik::KnowledgeItem item;
    item.id = id;
    item.type = type;
    item.title = QStringLiteral("An item title about as long as real ones ") + id;
    item.description = QString(200, QLatin1Char('w'));
    item.author = QStringLiteral("Maya Lindqvist");
    return item;
}

class MarketplaceBenchFeed final : public tolvik::KnowledgeFeed
{
public:
    QCoro::Task<tolvik::PaginatedResult> fetchByType(tolvik::KnowledgeContentType, int) override
    {
        tolvik::PaginatedResult page;
        for (int i = 0; i < 1000; ++i)
            page.results.append(marketplaceBenchItem(QStringLiteral("tab-%1").arg(i), tolvik::KnowledgeContentType::articles));
        page.hasMore = true;
        co_return page;
    }
    QCoro::Task<tolvik::KnowledgeSearchResults> searchByQuery(QString) override
    {
        tolvik::KnowledgeSearchResults results;
        int n = 0;
        for (const tolvik::KnowledgeContentType type : tolvik::kKnowledgeContentTypes) {
            tolvik::KnowledgeItems items;
            for (int i = 0; i < 100; ++i)
                items.append(marketplaceBenchItem(QStringLiteral("found-%1").arg(n++), type));
            results.append({type, items});
        }
        co_return results;
    }
    QCoro::Task<QHash<QString, QString>> getSmartQueries() override { co_return QHash<QString, QString>{}; }
    void clearCache() override {}
};

class MarketplaceBenchReactions final : public tolvik::KnowledgeReactions
{
public:
    QCoro::Task<tolvik::ContentEngagementBatch> getEngagement(QStringList) override
    {
        co_return tolvik::ContentEngagementBatch{};
    }
    QCoro::Task<void> setInteraction(bool, QString, QString, QString, std::optional<tolvik::Json>) override { co_return; }
};

struct MarketplaceBenchExplore
{
    MarketplaceBenchFeed feed;
    MarketplaceBenchReactions reactions;
    MarketplaceBenchClock clock;
    tolvik::ExploreNotifier explore{feed, reactions, clock};
    tolvik::ExploreFeedView view{explore, clock};

    MarketplaceBenchExplore()
    {
        view.resize(720, 900);
        view.show();
        QApplication::processEvents();
    }
    // Runs `change` and the turn that delivers it; the milliseconds both took.
    template<typename Change>
    double bindMs(Change change)
    {
        const auto start = std::chrono::steady_clock::now();
        change();
        QApplication::processEvents();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

void marketplaceBenchBindTab(benchmark::State& state)
{
    MarketplaceBenchExplore bench;
    double worst = 0;
    for (auto _ : state) {
        worst = std::max(worst, bench.bindMs([&] { tolvik::spawn(bench.explore.refreshActiveTab(), "bench tab"); }));
        benchmark::DoNotOptimize(bench.view.list()->count());
    }
    state.counters["bind_ms"] = worst;
    state.counters["rows"] = bench.view.list()->count();
}
BENCHMARK(marketplaceBenchBindTab)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void marketplaceBenchBindSearch(benchmark::State& state)
{
    MarketplaceBenchExplore bench;
    tolvik::spawn(bench.explore.loadTab(tolvik::KnowledgeContentType::all), "bench tab");
    QApplication::processEvents();
    double worst = 0;
    for (auto _ : state) {
        worst = std::max(worst, bench.bindMs([&] { tolvik::spawn(bench.explore.search(QStringLiteral("habits")), "bench search"); }));
        benchmark::DoNotOptimize(bench.view.list()->count());
        state.PauseTiming();
        tolvik::spawn(bench.explore.search(QString()), "bench clear");
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["bind_ms"] = worst;
}
BENCHMARK(marketplaceBenchBindSearch)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("marketplaceBenchParsePurchases", "", 3, "ms");
    tolvik::bench::benchTarget("marketplaceBenchBindTab", "bind_ms", 50, "ms");
    tolvik::bench::benchTarget("marketplaceBenchBindSearch", "bind_ms", 50, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
