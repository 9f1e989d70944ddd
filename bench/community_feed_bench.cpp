// The community feed's hot paths. Build in Release to mean anything.
//
// parse_page: a Pulse answer of 25 full posts read into entries. Target: <= 2 ms.
// engaged: 1,000 "engaged" events, each patching one post's counts, applied to a feed of 2,000
// entries. Target: engaged_ms <= 50 for all of them.
#include "bench_verdicts.h"
#include "providers/community/community_feed.h"
#include "services/community/community_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>

namespace {

tolvik::Json communityBenchPost(int i)
{
    return tolvik::Json{{"id", "post-" + std::to_string(i)},
                        {"user_id", "user-" + std::to_string(i % 17)},
                        {"post_type", i % 3 == 0 ? "bounty" : "discussion"},
                        {"title", "A post title that is about as long as real ones " + std::to_string(i)},
                        {"body", std::string(600, 'x')},
                        {"tags", tolvik::Json::array({"design", "release", "help"})},
                        {"bounty_currency", "influence"},
                        {"bounty_amount", 25},
                        {"bounty_status", "open"},
                        {"team_id", "acme"},
                        {"input_costs", {{"time", 2}, {"credits", 5}}},
                        {"output_rewards", {{"knowledge", 3}}},
                        {"like_count", i % 11},
                        {"comment_count", i % 7},
                        {"boost_count", i % 5},
                        {"is_active", true},
                        {"created_at", "2026-02-01T10:00:00.123456Z"},
                        {"updated_at", "2026-02-01T10:05:00Z"},
                        {"liked_by_me", i % 2 == 0},
                        {"author_display_name", "Ada Lovelace"},
                        {"author_avatar_url", "https://example.com/avatars/ada.png"}};
}

void communityBenchParsePage(benchmark::State& state)
{
    tolvik::Json items = tolvik::Json::array();
    for (int i = 0; i < 25; ++i)
        items.push_back(tolvik::Json{{"post", communityBenchPost(i)}});
    const tolvik::Json answer{{"items", items}, {"next_cursor", "25"}};
    for (auto _ : state) {
        tolvik::CommunityPage<tolvik::PulseEntry> page = tolvik::CommunityService::pulsePageFrom(answer);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(communityBenchParsePage)->Unit(benchmark::kMillisecond);

void communityBenchEngaged(benchmark::State& state)
{
    tolvik::AllCommunityNotifier::Deps deps;
    deps.onConnect = tolvik::gatewayNeverConnects();
    tolvik::AllCommunityNotifier feed(std::nullopt, {}, std::move(deps));
    for (int i = 1999; i >= 0; --i)
        feed.insertPost(tolvik::CommunityPost::fromJson(communityBenchPost(i)));
    QList<tolvik::Json> events;
    for (int i = 0; i < 1000; ++i) {
        events.append(tolvik::Json{{"action", "engaged"},
                                   {"post_id", "post-" + std::to_string((i * 7919) % 2000)},
                                   {"like_count", 100 + i}});
    }
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const tolvik::Json& event : events) {
            QCoro::Task<void> applied = feed.applyEvent(event);
            benchmark::DoNotOptimize(applied);
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
    }
    state.counters["engaged_ms"] = worstMs;
    state.counters["entries"] = static_cast<double>(feed.state().entries.size());
}
BENCHMARK(communityBenchEngaged)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tolvik::bench::benchTarget("communityBenchParsePage", "", 2, "ms");
    tolvik::bench::benchTarget("communityBenchEngaged", "engaged_ms", 50, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
