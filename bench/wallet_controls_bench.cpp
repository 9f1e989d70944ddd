// The wallet's recipient controls over a large workspace. Build in Release to mean anything.
//
// recipients: workspaceRecipients over 1,000 members (every tenth a guest, every fiftieth without
//   a name) for a one-letter query. Target: at most 2 ms.
// picker: the person picker given those candidates, laid out and painted once at 480x600 (only
//   the rows on screen are made). Target: at most 30 ms.
#include "models/teams/team_member.h"
#include "widgets/wallet/wallet_person_picker.h"

#include "bench_support.h"
#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>

namespace {

constexpr int kWalletBenchMembers = 1000;

QList<tolvik::TeamMember> walletBenchMembers()
{
    static const char* const first[] = {"Ann", "Bo", "Cleo", "Dev", "Eli", "Fay", "Gus", "Hal", "Ida", "Jon"};
    static const char* const last[] = {"Lee", "Lind", "Moss", "Nash", "Ortiz", "Park", "Quinn", "Reyes"};
    QList<tolvik::TeamMember> members;
    members.reserve(kWalletBenchMembers);
    for (int i = 0; i < kWalletBenchMembers; ++i) {
        tolvik::TeamMember member;
        member.id = QStringLiteral("m-%1").arg(i);
        member.teamId = QStringLiteral("team-bench");
        member.userId = QStringLiteral("u-%1").arg(i);
        member.role = i % 10 == 9 ? tolvik::TeamMemberRole::guest : tolvik::TeamMemberRole::member;
        if (i % 50 != 49)
            member.displayName = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(first[i % 10]),
                                                                QString::fromLatin1(last[i % 8])).arg(i);
        members.append(member);
    }
    return members;
}

void BM_WalletRecipients(benchmark::State& state)
{
    const QList<tolvik::TeamMember> members = walletBenchMembers();
    double totalMs = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<tolvik::ChatParticipant> people = tolvik::workspaceRecipients(members, QStringLiteral("a"));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        found = people.size();
        benchmark::DoNotOptimize(people.constData());
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["recipients_ms"] = ms;
    state.counters["found"] = double(found);
    tolvik::bench::benchVerdict("workspaceRecipients over 1,000 members, one letter", ms, 2, "ms");
}
BENCHMARK(BM_WalletRecipients)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_WalletPickerShows(benchmark::State& state)
{
    const QList<tolvik::ChatParticipant> candidates =
        tolvik::workspaceRecipients(walletBenchMembers(), QStringLiteral("a"));
    QImage target(480, 600, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        tolvik::WalletPersonPicker picker;
        picker.resize(480, 600);
        const auto start = std::chrono::steady_clock::now();
        picker.setWorkspaceName(QStringLiteral("Bench"));
        picker.setCandidates(candidates);
        picker.setMembersLoaded(true);
        picker.render(&target);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["picker_ms"] = ms;
    tolvik::bench::benchVerdict("the picker showing those candidates", ms, 30, "ms");
}
BENCHMARK(BM_WalletPickerShows)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
