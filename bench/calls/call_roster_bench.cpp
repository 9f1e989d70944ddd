// What one roster pass costs a call page with 100 remote participants, 10 of them sharing a
// screen (target under 0.3 ms): the roster with its stable ordering, the stage and the cards of
// the tile area, as the page builds them after every change of its tiles.
#include "bench_verdicts.h"
#include "core/calls/call_roster.h"

#include <benchmark/benchmark.h>

namespace {

tolvik::CallTiles benchTiles()
{
    tolvik::CallTiles tiles;
    for (int i = 0; i < 100; ++i) {
        tolvik::CallPeerMedia media;
        media.micOn = i % 3 != 0;
        media.cameraOn = i % 2 == 0;
        media.screenSharing = i % 10 == 0;
        tiles.append(tolvik::RemoteParticipantState::fromPeer(QStringLiteral("user-%1").arg(i), media,
                                                              QStringLiteral("Person %1").arg(i),
                                                              QStringLiteral("user-%1").arg(i)));
    }
    return tiles;
}

void callRosterBench100(benchmark::State& state)
{
    const tolvik::CallTiles tiles = benchTiles();
    tolvik::ConnectingSeeds seeds;
    for (int i = 0; i < 5; ++i)
        seeds.append(tolvik::ConnectingSeed{QStringLiteral("late-%1").arg(i), QStringLiteral("late-%1").arg(i),
                                            tolvik::Instant::fromSeconds(1714557600), std::nullopt, std::nullopt, false});
    tolvik::CallRosterSelf self;
    self.userId = QStringLiteral("me");
    self.signedInName = QStringLiteral("Me");
    const QSet<QString> speaking = {QStringLiteral("user-4"), QStringLiteral("user-7")};
    const QSet<QString> held = {QStringLiteral("user-9")};
    tolvik::ParticipantOrdering ordering;
    qsizetype cards = 0;
    for (auto _ : state) {
        const QList<tolvik::CallPerson> roster = tolvik::selectCallRoster(self, held, ordering, tiles, seeds, speaking);
        const std::optional<QString> pin = tolvik::survivingPin(roster, QStringLiteral("user-30"));
        const std::optional<tolvik::CallCard> stage = tolvik::selectStage(roster, pin);
        const QList<tolvik::CallCard> strip = tolvik::selectCallCards(roster, stage);
        cards = strip.size();
        benchmark::DoNotOptimize(strip);
    }
    // 106 people, 10 sharers of whom one is staged: 115 cards.
    if (cards != 115)
        state.SkipWithError("the cards are not the ones the roster gives");
    state.counters["cards"] = static_cast<double>(cards);
}
BENCHMARK(callRosterBench100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("callRosterBench100", "", 300, "us");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
