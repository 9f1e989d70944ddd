// The reward pop-up queue under a burst. Build in Release to mean anything.
//
// offer: 10,000 rewards of every kind, 30 % of them repeats of a recent key (refused), the card
// read after each offer as the holder does and closed once it holds ten. Target: offer_ms <= 20.
#include "bench_verdicts.h"
#include "providers/wallet/reward_celebration_notifier.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kRewardBenchOffers = 10000;

std::vector<tolvik::RewardGranted> rewardBenchBurst()
{
    const char* const kinds[] = {"message", "document", "link_share", "bug_report", "bounty"};
    std::vector<tolvik::RewardGranted> burst;
    burst.reserve(kRewardBenchOffers);
    int fresh = 0;
    for (int n = 0; n < kRewardBenchOffers; ++n) {
        tolvik::RewardGranted reward;
        // Every tenth offer from 3 on of each ten repeats a key seen a few offers ago: 30 %.
        const bool repeat = n % 10 >= 7 && fresh > 8;
        const int id = repeat ? fresh - 1 - (n % 8) : fresh++;
        reward.kind = QString::fromLatin1(kinds[id % 5]);
        reward.sourceId = QStringLiteral("src-%1").arg(id);
        reward.amounts.set(QStringLiteral("knowledge"), 1 + id % 7);
        if (id % 3 == 0)
            reward.amounts.set(QStringLiteral("credits"), 2);
        burst.push_back(std::move(reward));
    }
    return burst;
}

void rewardBenchOffer(benchmark::State& state)
{
    const std::vector<tolvik::RewardGranted> burst = rewardBenchBurst();
    double worstMs = 0;
    int accepted = 0;
    for (auto _ : state) {
        tolvik::RewardCelebrationQueue queue;
        accepted = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const tolvik::RewardGranted& reward : burst) {
            if (queue.offer(reward))
                ++accepted;
            // The holder reads the card after each offer; cards close as they fill up.
            const tolvik::RewardCelebrationCardRef& card = queue.current();
            benchmark::DoNotOptimize(card.get());
            if (card && card->rewards().size() >= 10)
                queue.dismiss(card->keys());
        }
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["offer_ms"] = worstMs;
    state.counters["accepted"] = accepted;
}
BENCHMARK(rewardBenchOffer)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("rewardBenchOffer", "offer_ms", 20, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
