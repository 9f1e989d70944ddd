// A workspace of 2,000 groups with 20,000 memberships of 5,000 people: 12 top groups in the
// three kind sections, the rest five to a parent, so the tree is five levels deep.
// Build in Release to mean anything.
//
// summaries: the summaries as the service reads its 20 pages of 100 on the CPU pool: each page's
// body parsed and every group read by GroupSummary::fromJson (members with their places beneath,
// ancestors). Target: parse_ms <= 60.
//
// tree: groupTree and orderedGroups of the 2,000 (the groups screens draw both).
// Target: tree_ms <= 5.
//
// names: groupNamesByPerson over the 2,000 groups' rosters, for the 5,000 people.
// Target: names_ms <= 10.
#include "bench_verdicts.h"
#include "models/teams/group_records.h"
#include "models/teams/ordered_groups.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "providers/people/people_directory.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QMap>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kGroupsBench = 2000;
constexpr int kGroupsBenchRoots = 12;
constexpr int kGroupsBenchPerGroup = 10;
constexpr int kGroupsBenchPeople = 5000;
constexpr int kGroupsBenchPageSize = 100;

int groupsBenchParent(int n)
{
    return n < kGroupsBenchRoots ? -1 : (n - kGroupsBenchRoots) / 5;
}

QString groupsBenchId(int n)
{
    return QStringLiteral("group-%1").arg(n);
}

QString groupsBenchName(int n)
{
    // Mixed case, so the name order lower-cases.
    static const char* const words[] = {"Design", "platform", "Growth", "billing", "Mobile", "research", "Sales", "infra"};
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(words[(n * 7) % 8])).arg((n * 37) % 1000);
}

QString groupsBenchPerson(int group, int k)
{
    // Every person in four groups, never twice in one.
    return QStringLiteral("user-%1").arg(((group * kGroupsBenchPerGroup + k) * 3) % kGroupsBenchPeople);
}

// The 20 page bodies as the backend sends them.
std::vector<QByteArray> groupsBenchPages()
{
    std::vector<QByteArray> pages;
    for (int first = 0; first < kGroupsBench; first += kGroupsBenchPageSize) {
        tolvik::Json groups = tolvik::Json::array();
        for (int n = first; n < first + kGroupsBenchPageSize; ++n) {
            tolvik::GroupSummary group;
            group.id = groupsBenchId(n);
            group.name = groupsBenchName(n);
            if (groupsBenchParent(n) >= 0)
                group.parentGroupId = groupsBenchId(groupsBenchParent(n));
            for (int up = groupsBenchParent(n); up >= 0; up = groupsBenchParent(up))
                group.ancestors.append(tolvik::GroupRef{groupsBenchId(up), groupsBenchName(up)});
            for (int k = 0; k < kGroupsBenchPerGroup; ++k) {
                tolvik::GroupPerson person;
                person.userId = groupsBenchPerson(n, k);
                person.name = QStringLiteral("Person %1").arg(person.userId.mid(5));
                person.role = k == 0 ? tolvik::TeamMemberRole::admin : tolvik::TeamMemberRole::member;
                if (k % 4 == 1)
                    person.title = QStringLiteral("Engineer");
                if (k >= 7) {
                    person.heldBeneath = true;
                    person.beneath.append(tolvik::GroupBeneath{groupsBenchId((n * 5 + k) % kGroupsBench), groupsBenchName((n * 5 + k) % kGroupsBench), false});
                }
                group.members.append(person);
            }
            groups.push_back(group.toJson());
        }
        tolvik::Json body{{"groups", std::move(groups)}};
        if (first + kGroupsBenchPageSize < kGroupsBench)
            body["next_cursor"] = "cursor-" + std::to_string(first + kGroupsBenchPageSize);
        pages.push_back(tolvik::toJsonBytes(body));
    }
    return pages;
}

void BM_GroupSummariesParse2000(benchmark::State& state)
{
    const std::vector<QByteArray> pages = groupsBenchPages();
    std::vector<double> runs;
    qsizetype members = 0;
    qsizetype read = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<tolvik::GroupSummary> all;
        for (const QByteArray& body : pages) {
            const std::optional<tolvik::Json> answer = tolvik::parseJson(QByteArrayView(body));
            for (const tolvik::Json& element : answer->at("groups"))
                all.append(tolvik::GroupSummary::fromJson(element));
        }
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        read = all.size();
        members = 0;
        for (const tolvik::GroupSummary& group : all)
            members += group.members.size();
    }
    if (read != kGroupsBench || members != kGroupsBench * kGroupsBenchPerGroup) {
        state.SkipWithError("the pages did not read as 2,000 groups with 20,000 memberships");
        return;
    }
    std::sort(runs.begin(), runs.end());
    state.counters["parse_ms"] = runs[runs.size() / 2];
    state.counters["worst_parse_ms"] = runs.back();
}
BENCHMARK(BM_GroupSummariesParse2000)->Unit(benchmark::kMillisecond)->Iterations(20);

QList<tolvik::Team> groupsBenchTeams()
{
    static const char* const kinds[] = {"function", "product", "other"};
    QList<tolvik::Team> teams;
    for (int n = 0; n < kGroupsBench; ++n) {
        tolvik::Team team;
        team.id = groupsBenchId(n);
        team.name = groupsBenchName(n);
        team.groupKind = QString::fromLatin1(kinds[n % 3]);
        team.parentTeamId = groupsBenchParent(n) >= 0 ? groupsBenchId(groupsBenchParent(n)) : QStringLiteral("workspace");
        teams.append(team);
    }
    // As listed: not in tree order.
    std::reverse(teams.begin(), teams.end());
    return teams;
}

void BM_GroupTreeAndOrder2000(benchmark::State& state)
{
    const QList<tolvik::Team> teams = groupsBenchTeams();
    std::vector<double> runs;
    qsizetype ordered = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<tolvik::GroupTreeSection> tree = tolvik::groupTree(teams);
        const QList<tolvik::OrderedGroup> order = tolvik::orderedGroups(teams);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ordered = order.size();
        benchmark::DoNotOptimize(tree);
    }
    if (ordered != kGroupsBench) {
        state.SkipWithError("the order does not hold the 2,000 groups");
        return;
    }
    std::sort(runs.begin(), runs.end());
    state.counters["tree_ms"] = runs[runs.size() / 2];
}
BENCHMARK(BM_GroupTreeAndOrder2000)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_GroupNamesByPerson5000(benchmark::State& state)
{
    const QList<tolvik::Team> teams = groupsBenchTeams();
    QMap<QString, QList<tolvik::TeamMember>> rosters;
    for (int n = 0; n < kGroupsBench; ++n) {
        QList<tolvik::TeamMember>& roster = rosters[groupsBenchId(n)];
        for (int k = 0; k < kGroupsBenchPerGroup; ++k) {
            tolvik::TeamMember member;
            member.id = QStringLiteral("m-%1-%2").arg(n).arg(k);
            member.teamId = groupsBenchId(n);
            member.userId = groupsBenchPerson(n, k);
            roster.append(member);
        }
    }
    std::vector<double> runs;
    qsizetype people = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QHash<QString, QStringList> names = tolvik::groupNamesByPerson(teams, rosters);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        people = names.size();
    }
    if (people != kGroupsBenchPeople) {
        state.SkipWithError("not every one of the 5,000 people has their groups");
        return;
    }
    std::sort(runs.begin(), runs.end());
    state.counters["names_ms"] = runs[runs.size() / 2];
}
BENCHMARK(BM_GroupNamesByPerson5000)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("BM_GroupSummariesParse2000", "parse_ms", 60, "ms");
    tolvik::bench::benchTarget("BM_GroupTreeAndOrder2000", "tree_ms", 5, "ms");
    tolvik::bench::benchTarget("BM_GroupNamesByPerson5000", "names_ms", 10, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
