// The invite field's suggestions on one keystroke: inviteSuggestions over a 5,000-member workspace
// and 200 search results, for a name query and for an address query (the e-mail match and note).
// Build in Release to mean anything.
// Target: keystroke_ms <= 5 (worst of the runs, in the thread's own CPU time: a wait for a core on a busy machine is not the work's;
// worst_wall_ms beside it).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "core/meetings/schedule_meeting_logic.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kInviteBenchMembers = 5000;
constexpr int kInviteBenchFound = 200;

QList<tolvik::InvitePerson> inviteBenchTeam()
{
    QList<tolvik::InvitePerson> team;
    team.reserve(kInviteBenchMembers);
    for (int i = 0; i < kInviteBenchMembers; ++i)
        team.append(tolvik::InvitePerson{QStringLiteral("u%1").arg(i), QStringLiteral("Person %1 Lindqvist").arg(i),
                                         std::nullopt, std::nullopt});
    return team;
}

QList<tolvik::InvitePerson> inviteBenchFound()
{
    QList<tolvik::InvitePerson> found;
    // Half of them are members too, half only found by the roster search.
    for (int i = 0; i < kInviteBenchFound; ++i) {
        const int id = i % 2 ? i * 7 : kInviteBenchMembers + i;
        found.append(tolvik::InvitePerson{QStringLiteral("u%1").arg(id), QStringLiteral("Person %1 Found").arg(id),
                                          std::nullopt, QStringLiteral("person%1@example.com").arg(id)});
    }
    return found;
}

void inviteBenchKeystroke(benchmark::State& state, const QString& query)
{
    const QList<tolvik::InvitePerson> team = inviteBenchTeam();
    const QList<tolvik::InvitePerson> found = inviteBenchFound();
    QSet<QString> excluded;
    for (int i = 0; i < 40; ++i)
        excluded.insert(QStringLiteral("u%1").arg(i * 13));
    const QStringList invited{QStringLiteral("guest@example.com")};
    double worstMs = 0;
    double worstWallMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = tolvik::bench::threadCpuMs();
        QList<tolvik::InviteSuggestion> shown
            = tolvik::inviteSuggestions(excluded, invited, found, query, team, QStringLiteral("u0"));
        benchmark::DoNotOptimize(shown);
        worstMs = std::max(worstMs, tolvik::bench::threadCpuMs() - cpuStart);
        worstWallMs = std::max(
            worstWallMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["keystroke_ms"] = worstMs;
    state.counters["worst_wall_ms"] = worstWallMs;
}

void inviteBenchName(benchmark::State& state)
{
    inviteBenchKeystroke(state, QStringLiteral("Person 12"));
}
BENCHMARK(inviteBenchName)->Iterations(50)->Unit(benchmark::kMillisecond);

void inviteBenchAddress(benchmark::State& state)
{
    inviteBenchKeystroke(state, QStringLiteral("Person91@Example.com"));
}
BENCHMARK(inviteBenchAddress)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("inviteBench", "keystroke_ms", 5, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
