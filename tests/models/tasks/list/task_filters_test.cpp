#include "models/tasks/list/task_filters.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tolvik {
namespace {

Task filterTask(const QString& id, const std::function<void(Task&)>& shape = {})
{
    Task task;
    task.edit().id = id;
    task.edit().title = id;
    task.edit().createdBy = QStringLiteral("creator");
    task.edit().createdAt = Instant::fromSeconds(1000);
    task.edit().updatedAt = task->createdAt;
    if (shape)
        shape(task);
    return task;
}

TaskAssignment filterAssignee(const QString& userId, std::optional<QString> name = std::nullopt)
{
    TaskAssignment assignment;
    assignment.actorId = userId;
    assignment.userName = std::move(name);
    return assignment;
}

QStringList filterIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

TaskFilters filterAnyone(TaskFilterChanges changes = {})
{
    if (!changes.assignee && !changes.assigneeUserId)
        changes.assignee = TaskAssigneeFilter::all;
    return TaskFilters().copyWith(changes);
}

TEST(TaskFilters, SortsPutMissingKeysLastInBothDirectionsAndTieOnAscendingId)
{
    const auto due = [](qint64 seconds) { return [seconds](Task& t) { t.edit().dueDate = Instant::fromSeconds(seconds); }; };
    const auto named = [](const char* name) {
        return [name](Task& t) { t.edit().questTeam = {filterAssignee(QStringLiteral("x"), QString::fromLatin1(name))}; };
    };
    const auto titled = [](const char* title) { return [title](Task& t) { t.edit().title = QString::fromLatin1(title); }; };
    const auto ranked = [](TaskPriority p) { return [p](Task& t) { t.edit().priority = p; }; };

    struct Case
    {
        const char* name;
        QList<Task> tasks;
        TaskSortField field;
        TaskSortDirection direction;
        QStringList expected;
    };
    const QList<Task> dated{filterTask("n2"), filterTask("d3", due(300)), filterTask("n1"), filterTask("d1b", due(100)),
                            filterTask("d1a", due(100))};
    const QList<Task> prioritised{filterTask("l", ranked(TaskPriority::low)), filterTask("n", ranked(TaskPriority::none)),
                                  filterTask("u", ranked(TaskPriority::urgent)), filterTask("m", ranked(TaskPriority::medium)),
                                  filterTask("h", ranked(TaskPriority::high))};
    const QList<Task> people{filterTask("p1", named("bob")), filterTask("p2"), filterTask("p3", named("Alice")),
                             filterTask("p4", [](Task& t) { t.edit().questTeam = {filterAssignee(QStringLiteral("x"))}; })};
    const QList<Task> titles{filterTask("t1", titled("beta")), filterTask("t2", titled("Alpha")),
                             filterTask("t3", titled("alpha")), filterTask("t4", titled("Beta"))};
    const Case cases[] = {
        {"due asc", dated, TaskSortField::dueDate, TaskSortDirection::asc, {"d1a", "d1b", "d3", "n1", "n2"}},
        {"due desc", dated, TaskSortField::dueDate, TaskSortDirection::desc, {"d3", "d1a", "d1b", "n1", "n2"}},
        {"project asc", dated, TaskSortField::project, TaskSortDirection::asc, {"d1a", "d1b", "d3", "n1", "n2"}},
        {"project desc", dated, TaskSortField::project, TaskSortDirection::desc, {"d1a", "d1b", "d3", "n1", "n2"}},
        {"created desc ties", dated, TaskSortField::createdAt, TaskSortDirection::desc, {"d1a", "d1b", "d3", "n1", "n2"}},
        {"priority desc", prioritised, TaskSortField::priority, TaskSortDirection::desc, {"u", "h", "m", "l", "n"}},
        {"priority asc", prioritised, TaskSortField::priority, TaskSortDirection::asc, {"n", "l", "m", "h", "u"}},
        {"assignee asc", people, TaskSortField::assignee, TaskSortDirection::asc, {"p3", "p1", "p2", "p4"}},
        {"assignee desc", people, TaskSortField::assignee, TaskSortDirection::desc, {"p1", "p3", "p2", "p4"}},
        // Case-insensitive first; the plain order ("A" < "a") breaks the tie.
        {"title asc", titles, TaskSortField::title, TaskSortDirection::asc, {"t2", "t3", "t4", "t1"}},
    };
    for (const Case& c : cases) {
        const TaskFilters filters = filterAnyone({.sortField = c.field, .sortDirection = c.direction});
        EXPECT_EQ(filterIds(filteredTasks(c.tasks, filters, std::nullopt)), c.expected) << c.name;
    }
}

TEST(TaskFilters, TitleOrderIgnoresCaseBeyondAsciiAndTheSortAgreesWithCompareTitles)
{
    struct Case
    {
        QString a, b;
        int expected;
    };
    const Case cases[] = {
        {"apple", "Banana", -1},
        {"Zed", "alpha", 1},
        {"ab", "abc", -1},
        {"Abc", "abc", -1}, // equal ignoring case: the plain order decides
        {"abc", "abc", 0},
        {QStringLiteral("\u00e9clair"), QStringLiteral("\u00c9CLAIR"), 1},
        {QStringLiteral("\u00c9a"), QStringLiteral("\u00e9b"), -1},
        {QStringLiteral("\u00e9"), QStringLiteral("f"), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareTitles(c.a, c.b), c.expected) << c.a.toStdString() << " vs " << c.b.toStdString();
        EXPECT_EQ(compareTitles(c.b, c.a), -c.expected) << c.b.toStdString() << " vs " << c.a.toStdString();
    }

    // U+0101 sorts after U+00FF although its low byte is smaller.
    const QStringList titles{QStringLiteral("\u00e9b"), QStringLiteral("\u00c9a"), "Ea", "eb", "\u00c9B", "f", "E",
                             QStringLiteral("\u0101"), QStringLiteral("\u00ff")};
    QList<Task> tasks;
    for (qsizetype i = 0; i < titles.size(); ++i)
        tasks.append(filterTask(QStringLiteral("t%1").arg(i), [&](Task& t) { t.edit().title = titles[i]; }));
    QStringList expected = titles;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return compareTitles(a, b) < 0; });
    QStringList sorted;
    const TaskFilters byTitle =
        filterAnyone({.sortField = TaskSortField::title, .sortDirection = TaskSortDirection::asc});
    for (const Task& task : filteredTasks(tasks, byTitle, std::nullopt))
        sorted.append(task->title);
    EXPECT_EQ(sorted, expected);
}

TEST(TaskFilters, AssigneeFiltersFollowTheCurrentUserAndSelectNothingWithoutOne)
{
    const QString me = QStringLiteral("me");
    const QList<Task> tasks{
        filterTask("assigned", [&](Task& t) { t.edit().questTeam = {filterAssignee(me)}; }),
        filterTask("madeForMe", [&](Task& t) { t.edit().ownerUserId = me; }),
        filterTask("mine", [&](Task& t) { t.edit().createdBy = me; }),
        filterTask("mineEmptyOwner", [&](Task& t) { t.edit().createdBy = me; t.edit().ownerUserId = QString(); }),
        filterTask("other", [](Task& t) { t.edit().questTeam = {filterAssignee(QStringLiteral("u2"))}; }),
        filterTask("loose"),
    };
    struct Case
    {
        TaskFilterChanges changes;
        std::optional<QString> user;
        QStringList expected;
    };
    const Case cases[] = {
        {{.assignee = TaskAssigneeFilter::all}, std::nullopt,
         {"assigned", "loose", "madeForMe", "mine", "mineEmptyOwner", "other"}},
        {{.assignee = TaskAssigneeFilter::myIssues}, std::nullopt, {}},
        {{.assignee = TaskAssigneeFilter::me}, std::nullopt, {}},
        {{.assignee = TaskAssigneeFilter::createdByMe}, std::nullopt, {}},
        {{.assignee = TaskAssigneeFilter::myIssues}, me, {"assigned", "madeForMe"}},
        {{.assignee = TaskAssigneeFilter::me}, me, {"assigned"}},
        // An empty owner falls back to the creator.
        {{.assignee = TaskAssigneeFilter::createdByMe}, me, {"madeForMe", "mine", "mineEmptyOwner"}},
        {{.assignee = TaskAssigneeFilter::unassigned}, me, {"loose", "madeForMe", "mine", "mineEmptyOwner"}},
    };
    for (const Case& c : cases) {
        const TaskFilters filters = TaskFilters().copyWith(c.changes).copyWith({.sortDirection = TaskSortDirection::asc});
        EXPECT_EQ(filterIds(filteredTasks(tasks, filters, c.user)), c.expected)
            << wireValue(*c.changes.assignee).toStdString() << " user " << c.user.value_or("-").toStdString();
    }

    // A person set beside `me` filters by that person, not by the current user.
    TaskFilters person = TaskFilters().copyWith({.assigneeUserId = QStringLiteral("u2")});
    person.assignee = TaskAssigneeFilter::me;
    EXPECT_EQ(filterIds(filteredTasks(tasks, person, me)), QStringList{"other"});
    EXPECT_EQ(filterIds(filteredTasks(tasks, person, std::nullopt)), QStringList{"other"});
}

TEST(TaskFilters, FieldFiltersKeepOnlyMatchingTasks)
{
    const QList<Task> tasks{
        filterTask("a", [](Task& t) {
            t.edit().title = QStringLiteral("Fix the Login page");
            t.edit().status = TaskStatus::done;
            t.edit().visibility = TaskVisibility::team;
            t.edit().cycleId = QStringLiteral("c1");
        }),
        filterTask("b", [](Task& t) {
            t.edit().title = QStringLiteral("Write");
            t.edit().description = QStringLiteral("about_LOGIN_flows");
            t.edit().priority = TaskPriority::urgent;
        }),
        filterTask("c", [](Task& t) {
            t.edit().title = QStringLiteral("single");
            t.edit().cycleId = QStringLiteral("c2");
        }),
    };
    struct Case
    {
        const char* name;
        TaskFilterChanges changes;
        QStringList expected;
    };
    const Case cases[] = {
        {"search title or description", {.search = QStringLiteral("login")}, {"a", "b"}},
        {"search of one space", {.search = QStringLiteral(" ")}, {"a"}},
        {"status", {.status = TaskStatus::done}, {"a"}},
        {"priority", {.priority = TaskPriority::urgent}, {"b"}},
        {"team", {.visibility = TaskVisibilityFilter::team}, {"a"}},
        {"private", {.visibility = TaskVisibilityFilter::private_}, {"b", "c"}},
        {"no cycle", {.cycleId = QStringLiteral("none")}, {"b"}},
        {"one cycle", {.cycleId = QStringLiteral("c2")}, {"c"}},
    };
    for (const Case& c : cases) {
        TaskFilterChanges changes = c.changes;
        changes.sortDirection = TaskSortDirection::asc;
        EXPECT_EQ(filterIds(filteredTasks(tasks, filterAnyone(changes), std::nullopt)), c.expected) << c.name;
    }
    EXPECT_TRUE(filteredTasks({}, TaskFilters(), QStringLiteral("me")).isEmpty());
}

// The search matches exactly where Qt's case-insensitive search does, also for letters
// that fold into ASCII (the Kelvin sign, the long s), other scripts and surrogate pairs.
TEST(TaskFilters, SearchMatchesAsQtCaseInsensitiveSearch)
{
    const QStringList titles{QStringLiteral("Fix LOGIN"),      QStringLiteral("\u212Aelvin"), QStringLiteral("Ma\u017Fter"),
                             QStringLiteral("\u00c9t\u00e9"), QStringLiteral("\U0001F600 done"), QStringLiteral("lo"),
                             QStringLiteral("\u0130stanbul"), QStringLiteral("STRASSE")};
    const QStringList searches{QStringLiteral("login"), QStringLiteral("kel"),   QStringLiteral("master"),
                               QStringLiteral("\u00e9T\u00c9"), QStringLiteral("\U0001F600 D"), QStringLiteral("log"),
                               QStringLiteral("istanbul"), QStringLiteral("stra\u00dfe"), QStringLiteral("e")};
    QList<Task> tasks;
    for (qsizetype i = 0; i < titles.size(); ++i)
        tasks.append(filterTask(QStringLiteral("t%1").arg(i), [&](Task& t) { t.edit().title = titles[i]; }));
    for (const QString& search : searches) {
        QStringList expected;
        for (qsizetype i = 0; i < titles.size(); ++i)
            if (titles[i].contains(search, Qt::CaseInsensitive))
                expected.append(QStringLiteral("t%1").arg(i));
        EXPECT_EQ(filterIds(filteredTasks(tasks, filterAnyone({.search = search, .sortDirection = TaskSortDirection::asc}),
                                          std::nullopt)),
                  expected)
            << search.toStdString();
    }
}

TEST(TaskFilters, CopyWithSwapsBetweenAnAssigneeFilterAndAPerson)
{
    const TaskFilters person = TaskFilters().copyWith({.assigneeUserId = QStringLiteral("u2")});
    EXPECT_EQ(person.assignee, TaskAssigneeFilter::all);
    EXPECT_EQ(person.assigneeUserId, QStringLiteral("u2"));

    const TaskFilters backToMe = person.copyWith({.assignee = TaskAssigneeFilter::me});
    EXPECT_EQ(backToMe.assignee, TaskAssigneeFilter::me);
    EXPECT_FALSE(backToMe.assigneeUserId);

    // Both given: the filter wins and the person is dropped.
    const TaskFilters both =
        TaskFilters().copyWith({.assignee = TaskAssigneeFilter::unassigned, .assigneeUserId = QStringLiteral("u3")});
    EXPECT_EQ(both.assignee, TaskAssigneeFilter::unassigned);
    EXPECT_FALSE(both.assigneeUserId);

    const TaskFilters cleared = person.copyWith({.clearAssigneeUserId = true});
    EXPECT_EQ(cleared.assignee, TaskAssigneeFilter::all);
    EXPECT_FALSE(cleared.assigneeUserId);

    const TaskFilters set = TaskFilters().copyWith({.status = TaskStatus::todo, .priority = TaskPriority::low});
    const TaskFilters clearedBoth = set.copyWith(
        {.status = TaskStatus::done, .clearStatus = true, .priority = TaskPriority::high, .clearPriority = true});
    EXPECT_FALSE(clearedBoth.status);
    EXPECT_FALSE(clearedBoth.priority);
    EXPECT_EQ(set.copyWith({.search = QStringLiteral("x")}).status, TaskStatus::todo);
}

TEST(TaskFilters, WorkspaceScopeDropsThePersonAndASpecificCycleOnly)
{
    const TaskFilters atRest;
    EXPECT_EQ(atRest.withoutWorkspaceScope(), atRest);

    const TaskFilters noCycle = atRest.copyWith({.cycleId = QStringLiteral("none")});
    EXPECT_EQ(noCycle.withoutWorkspaceScope(), noCycle);

    const TaskFilters scoped = atRest.copyWith({.assigneeUserId = QStringLiteral("u2"), .cycleId = QStringLiteral("c9")});
    const TaskFilters unscoped = scoped.withoutWorkspaceScope();
    EXPECT_FALSE(unscoped.assigneeUserId);
    EXPECT_EQ(unscoped.cycleId, QStringLiteral("all"));
    EXPECT_EQ(unscoped.assignee, TaskAssigneeFilter::all);

    const TaskFilters personInNoCycle = noCycle.copyWith({.assigneeUserId = QStringLiteral("u2")});
    EXPECT_EQ(personInNoCycle.withoutWorkspaceScope().cycleId, QStringLiteral("none"));
    EXPECT_FALSE(personInNoCycle.withoutWorkspaceScope().assigneeUserId);
}

TEST(TaskFilters, ActiveFilterCountCountsWhatNarrowsTheListButNotTheSort)
{
    struct Case
    {
        const char* name;
        TaskFilterChanges changes;
        int expected;
    };
    const Case cases[] = {
        {"at rest but mine", {}, 1},
        {"anyone", {.assignee = TaskAssigneeFilter::all}, 0},
        {"blank search", {.search = QStringLiteral("  "), .assignee = TaskAssigneeFilter::all}, 0},
        {"sort",
         {.assignee = TaskAssigneeFilter::all, .sortField = TaskSortField::title, .sortDirection = TaskSortDirection::asc},
         0},
        {"person counts once", {.assigneeUserId = QStringLiteral("u2")}, 1},
        {"everything",
         {.search = QStringLiteral(" x "), .status = TaskStatus::todo, .priority = TaskPriority::low,
          .assignee = TaskAssigneeFilter::me, .visibility = TaskVisibilityFilter::team, .cycleId = QStringLiteral("none")},
         6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskFilters().copyWith(c.changes).activeFilterCount(), c.expected) << c.name;
}

TEST(TaskFilters, JsonReadsOlderPersonKeysAndFallsBackPerKey)
{
    struct Case
    {
        const char* name;
        Json json;
        TaskAssigneeFilter assignee;
        std::optional<QString> person;
    };
    const Case cases[] = {
        {"empty user with older key", {{"assignee", "user:"}, {"assigneeUserId", "u7"}}, TaskAssigneeFilter::all,
         QStringLiteral("u7")},
        {"empty user alone", {{"assignee", "user:"}}, TaskAssigneeFilter::all, std::nullopt},
        {"user wins over older key", {{"assignee", "user:u1"}, {"assigneeUserId", "u7"}}, TaskAssigneeFilter::all,
         QStringLiteral("u1")},
        {"filter with older key", {{"assignee", "me"}, {"assigneeUserId", "u7"}}, TaskAssigneeFilter::me,
         QStringLiteral("u7")},
        {"unknown text", {{"assignee", "Me"}}, TaskAssigneeFilter::all, std::nullopt},
        {"number", {{"assignee", 3}}, TaskAssigneeFilter::myIssues, std::nullopt},
        {"absent", Json::object(), TaskAssigneeFilter::myIssues, std::nullopt},
    };
    for (const Case& c : cases) {
        const TaskFilters filters = TaskFilters::fromJson(c.json);
        EXPECT_EQ(filters.assignee, c.assignee) << c.name;
        EXPECT_EQ(filters.assigneeUserId, c.person) << c.name;
    }

    const TaskFilters odd = TaskFilters::fromJson(Json{{"status", "all"},
                                                       {"priority", "HIGH"},
                                                       {"sortField", "Title"},
                                                       {"sortDirection", 1},
                                                       {"visibility", "team"},
                                                       {"cycleId", false},
                                                       {"search", Json::array()}});
    EXPECT_FALSE(odd.status);
    EXPECT_FALSE(odd.priority);
    EXPECT_EQ(odd.sortField, TaskSortField::createdAt);
    EXPECT_EQ(odd.sortDirection, TaskSortDirection::desc);
    EXPECT_EQ(odd.visibility, TaskVisibilityFilter::team);
    EXPECT_EQ(odd.cycleId, QStringLiteral("all"));
    EXPECT_EQ(odd.search, QString());
    EXPECT_EQ(TaskFilters::fromJson(Json("not an object")), TaskFilters());
}

TEST(TaskFilters, JsonWritesAPersonIntoAssigneeAndReadsBackEqual)
{
    const TaskFilters filters = TaskFilters().copyWith({.search = QStringLiteral("q"),
                                                        .status = TaskStatus::inProgress,
                                                        .priority = TaskPriority::none,
                                                        .assigneeUserId = QStringLiteral("u2"),
                                                        .visibility = TaskVisibilityFilter::private_,
                                                        .cycleId = QStringLiteral("c1"),
                                                        .sortField = TaskSortField::completedDate,
                                                        .sortDirection = TaskSortDirection::asc});
    EXPECT_EQ(filters.toJson().dump(),
              R"({"search":"q","status":"in_progress","priority":"none","assignee":"user:u2","visibility":"private",)"
              R"("cycleId":"c1","sortField":"completed_date","sortDirection":"asc"})");
    EXPECT_EQ(TaskFilters::fromJson(filters.toJson()), filters);
    EXPECT_EQ(qHash(TaskFilters::fromJson(filters.toJson())), qHash(filters));
    EXPECT_EQ(TaskFilters().toJson().dump(),
              R"({"search":"","status":"all","priority":"all","assignee":"my_issues","visibility":"all",)"
              R"("cycleId":"all","sortField":"created_at","sortDirection":"desc"})");
}

TEST(TaskFilters, EveryWireValueReadsBackAsItsMemberAndOthersFallBack)
{
    for (int i = 0; i <= int(TaskAssigneeFilter::unassigned); ++i)
        EXPECT_EQ(taskAssigneeFilterFromString(wireValue(TaskAssigneeFilter(i))), TaskAssigneeFilter(i));
    for (int i = 0; i <= int(TaskVisibilityFilter::private_); ++i)
        EXPECT_EQ(taskVisibilityFilterFromString(wireValue(TaskVisibilityFilter(i))), TaskVisibilityFilter(i));
    for (int i = 0; i <= int(TaskSortField::assignee); ++i)
        EXPECT_EQ(taskSortFieldFromString(wireValue(TaskSortField(i))), TaskSortField(i));
    for (int i = 0; i <= int(TaskSortDirection::desc); ++i)
        EXPECT_EQ(taskSortDirectionFromString(wireValue(TaskSortDirection(i))), TaskSortDirection(i));

    EXPECT_EQ(taskAssigneeFilterFromString(u"MY_ISSUES"), TaskAssigneeFilter::all);
    EXPECT_EQ(taskVisibilityFilterFromString(u""), TaskVisibilityFilter::all);
    EXPECT_EQ(taskSortFieldFromString(u"Due date"), TaskSortField::createdAt);
    EXPECT_EQ(taskSortDirectionFromString(u"up"), TaskSortDirection::desc);
    EXPECT_EQ(displayName(TaskAssigneeFilter::myIssues), QStringLiteral("My issues"));
    EXPECT_EQ(displayName(TaskSortField::completedDate), QStringLiteral("Completed date"));
}

struct FilterTreeItem
{
    QString id;
    QStringList parents;
};

QStringList filterTreeIds(const QList<FilterTreeItem>& items)
{
    QStringList ids;
    for (const FilterTreeItem& item : items)
        ids.append(item.id);
    return ids;
}

auto filterTreeOf(const QList<FilterTreeItem>& items, const QSet<QString>& own)
{
    return myIssuesTree(
        items, own, [](const FilterTreeItem& item) { return item.id; },
        [](const FilterTreeItem& item) { return item.parents; });
}

TEST(TaskFilters, MyIssuesTreePlacesOwnItemsUnderIncludedAncestors)
{
    const QList<FilterTreeItem> items{
        {"root", {}},
        {"p1", {"root"}},
        {"p2", {}},
        {"mine", {"p1", "p2"}},  // two included parents
        {"orphan", {"missing"}}, // parent not among the items
        {"other", {"root"}},     // not own, not an ancestor
        {"mine2", {"p1", "p1"}}, // one parent named twice
    };
    const auto tree = filterTreeOf(items, {"mine", "orphan", "mine2"});
    const auto childIds = [&](const QString& parent) { return filterTreeIds(tree.children.value(parent)); };
    EXPECT_EQ(filterTreeIds(tree.roots), (QStringList{"root", "p2", "orphan"}));
    EXPECT_EQ(childIds("root"), QStringList{"p1"});
    EXPECT_EQ(childIds("p1"), (QStringList{"mine", "mine2"}));
    EXPECT_EQ(childIds("p2"), QStringList{"mine"});
    EXPECT_FALSE(tree.children.contains("missing"));
    EXPECT_EQ(tree.children.size(), 3);
    // Ancestors only, in the order they were reached (the last pushed is taken first).
    EXPECT_EQ(tree.muted, (QStringList{"p1", "root", "p2"}));
}

// Looping parent links must neither hide the user's task nor make the children endless.
TEST(TaskFilters, MyIssuesTreeCutsParentLoopsIntoAForest)
{
    const QList<FilterTreeItem> items{
        {"root", {}},
        {"x", {"root", "y"}}, // below the root and below its own child
        {"y", {"x"}},
        {"loopA", {"loopB"}}, // a loop no root reaches
        {"loopB", {"loopA"}},
        {"self", {"self"}},
    };
    const auto tree = filterTreeOf(items, {"y", "loopB", "self"});
    const auto childIds = [&](const QString& parent) { return filterTreeIds(tree.children.value(parent)); };
    EXPECT_EQ(filterTreeIds(tree.roots), (QStringList{"root", "loopA", "self"}));
    EXPECT_EQ(childIds("root"), QStringList{"x"});
    EXPECT_EQ(childIds("x"), QStringList{"y"});
    EXPECT_EQ(childIds("loopA"), QStringList{"loopB"});
    EXPECT_FALSE(tree.children.contains("y"));
    EXPECT_FALSE(tree.children.contains("loopB"));
    EXPECT_FALSE(tree.children.contains("self"));

    // Every item is reached once from the roots: the walk ends.
    QStringList seen;
    QList<FilterTreeItem> pending = tree.roots;
    while (!pending.isEmpty() && seen.size() <= items.size()) {
        const FilterTreeItem item = pending.takeFirst();
        seen.append(item.id);
        pending.append(tree.children.value(item.id));
    }
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"loopA", "loopB", "root", "self", "x", "y"}));
}

} // namespace
} // namespace tolvik
