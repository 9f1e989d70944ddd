// The Team area's heavy paths: a group of 1,000 people (its standing and sections, the people
// card's first paint after "show all", one optimistic remove) and a workspace of 5,000 people
// and 2,000 groups (a directory keystroke's filter and search, a tree search). Targets: standing
// and sections <= 5 ms, the card's first paint <= 30 ms, a directory keystroke <= 10 ms, a tree
// search <= 5 ms; the card's built rows and the rows a remove rebuilds are reported beside them.
#include "bench_support.h"
#include "bench_verdicts.h"
#include "models/teams/group_standing.h"
#include "models/teams/ordered_groups.h"
#include "providers/people/people_directory.h"
#include "widgets/access/access_card.h"
#include "widgets/access/access_row_tile.h"
#include "widgets/common/keyed_list.h"
#include "screens/teams/group_access_card.h"
#include "widgets/groups/group_tree_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <algorithm>

namespace {

using namespace tolvik;

TeamMember groupBenchPerson(int i)
{
    TeamMember person;
    person.userId = QStringLiteral("u%1").arg(i);
    person.displayName = QStringLiteral("Person %1").arg(i);
    person.role = i == 0 ? TeamMemberRole::owner : i % 40 == 0 ? TeamMemberRole::admin
                                              : i % 25 == 0   ? TeamMemberRole::guest
                                                              : TeamMemberRole::member;
    person.title = i % 3 == 0 ? std::optional<QString>(QStringLiteral("Engineer")) : std::nullopt;
    person.skills = {QStringLiteral("product_design"), QStringLiteral("sales")};
    person.joinedAt = TeamTime::utc(Instant::fromSeconds(1700000000 + i * 3600));
    return person;
}

GroupSummary groupBenchSummary(int people)
{
    GroupSummary summary;
    summary.id = QStringLiteral("g");
    for (int i = 0; i < people; ++i) {
        GroupPerson person;
        person.userId = QStringLiteral("u%1").arg(i);
        person.name = QStringLiteral("Person %1").arg(i);
        person.heldBeneath = i % 7 == 0;
        person.beneath = {GroupBeneath{QStringLiteral("b%1").arg(i % 5), QStringLiteral("Beneath %1").arg(i % 5), i % 11 == 0}};
        summary.members.append(person);
    }
    return summary;
}

QList<Team> groupBenchGroups(int count)
{
    QList<Team> groups;
    for (int i = 0; i < count; ++i) {
        Team group;
        group.id = QStringLiteral("g%1").arg(i);
        group.name = QStringLiteral("Group %1 %2").arg(i).arg(i % 9 == 0 ? QStringLiteral("Design") : QStringLiteral("Ops"));
        group.parentTeamId = i < 50 ? QStringLiteral("w") : QStringLiteral("g%1").arg(i / 7);
        group.groupKind = i % 3 == 0 ? QStringLiteral("function") : QStringLiteral("product");
        groups.append(group);
    }
    return groups;
}

void groupPageBenchStanding(benchmark::State& state)
{
    GroupPageSource source;
    source.workspaceId = QStringLiteral("w");
    source.group.id = QStringLiteral("g");
    for (int i = 0; i < 1000; ++i)
        source.people.append(groupBenchPerson(i));
    source.summary = groupBenchSummary(1000);
    source.myUserId = QStringLiteral("u1");
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const GroupPageFacts facts = groupPageFacts(source);
        GroupAccessLocal local;
        const QList<TeamMember> shown = local.effective(source.people);
        benchmark::DoNotOptimize(facts.standing.size() + shown.size());
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    state.counters["standing_ms"] = worst;
}
BENCHMARK(groupPageBenchStanding)->Iterations(20)->Unit(benchmark::kMillisecond);

void groupPageBenchCard(benchmark::State& state)
{
    GroupAccessCardInputs inputs;
    inputs.group.id = QStringLiteral("g");
    inputs.group.name = QStringLiteral("Everyone");
    for (int i = 0; i < 1000; ++i)
        inputs.people.append(groupBenchPerson(i));
    inputs.standing = groupStanding(groupBenchSummary(1000));
    inputs.mayManage = true;
    GroupAccessWrites writes;
    writes.remove = [](QString, QString, GroupStanding) -> QCoro::Task<bool> { co_return true; };
    double paint = 0;
    double removeMs = 0;
    int built = 0;
    int rebuilt = 0;
    for (auto _ : state) {
        // A shown window, as the page is: a hidden one is never laid out, so its list builds rows
        // for no height at all.
        QWidget window;
        window.resize(1200, 900);
        window.show();
        tolvik::bench::settleAndPaint(&window);
        QElapsedTimer timer;
        timer.start();
        auto* card = new GroupAccessCard(inputs, writes, &window);
        card->setGeometry(0, 0, 900, 900);
        card->show();
        card->card()->showAll();
        tolvik::bench::settleAndPaint(&window);
        paint = std::max(paint, timer.nsecsElapsed() / 1e6);
        built = int(card->findChildren<AccessRowTile*>().size());
        // A removable row that shows: its removal is what a user sees.
        AccessRow row;
        const QStringList live = card->card()->list()->liveKeys();
        for (const AccessSection& section : card->card()->config().sections)
            for (const AccessRow& listed : section.rows)
                if (row.id.isEmpty() && listed.canRemove && live.contains(AccessCard::rowKey(section.key, listed.id)))
                    row = listed;
        QList<AccessRowTile*> before = card->findChildren<AccessRowTile*>();
        timer.restart();
        auto removing = card->card()->removeRow(row);
        tolvik::bench::settleAndPaint(&window);
        removeMs = std::max(removeMs, timer.nsecsElapsed() / 1e6);
        QList<AccessRowTile*> after = card->findChildren<AccessRowTile*>();
        rebuilt = 0;
        for (AccessRowTile* tile : after)
            rebuilt += before.contains(tile) ? 0 : 1;
        QCoreApplication::processEvents();
    }
    state.counters["first_paint_ms"] = paint;
    state.counters["rows_built"] = built;
    state.counters["remove_ms"] = removeMs;
    state.counters["rows_rebuilt_by_remove"] = rebuilt;
}
BENCHMARK(groupPageBenchCard)->Iterations(3)->Unit(benchmark::kMillisecond);

void groupPageBenchDirectory(benchmark::State& state)
{
    QList<TeamMember> people;
    for (int i = 0; i < 5000; ++i)
        people.append(groupBenchPerson(i));
    QHash<QString, QStringList> names;
    for (int i = 0; i < 5000; ++i)
        names.insert(QStringLiteral("u%1").arg(i), {QStringLiteral("Group %1").arg(i % 2000), QStringLiteral("Design Ops")});
    const Instant now = Instant::fromSeconds(1700000000 + 5000 * 3600);
    const QStringList keys{QStringLiteral("p"), QStringLiteral("pe"), QStringLiteral("per"), QStringLiteral("person 4"),
                           QStringLiteral("design"), QStringLiteral("engineer")};
    double worst = 0;
    for (auto _ : state) {
        for (const QString& query : keys) {
            QElapsedTimer timer;
            timer.start();
            int shown = 0;
            for (const TeamMember& person : membersFor(PeopleFilter::everyone, people, now))
                shown += peopleMatches(person, query, names.value(person.userId)) ? 1 : 0;
            benchmark::DoNotOptimize(shown);
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["keystroke_ms"] = worst;
}
BENCHMARK(groupPageBenchDirectory)->Iterations(5)->Unit(benchmark::kMillisecond);

void groupPageBenchTreeSearch(benchmark::State& state)
{
    const QList<Team> groups = groupBenchGroups(2000);
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<GroupTreeSection> sections = groupTree(GroupTreeList::matching(groups, QStringLiteral("design")));
        benchmark::DoNotOptimize(sections.size());
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    state.counters["tree_search_ms"] = worst;
}
BENCHMARK(groupPageBenchTreeSearch)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("groupPageBenchStanding", "standing_ms", 5, "ms");
    tolvik::bench::benchTarget("groupPageBenchCard", "first_paint_ms", 30, "ms");
    tolvik::bench::benchTarget("groupPageBenchDirectory", "keystroke_ms", 10, "ms");
    tolvik::bench::benchTarget("groupPageBenchTreeSearch", "tree_search_ms", 5, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
