#include "models/tasks/list/duplicate_task_titles.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task duplicateTitlesTestTask(const QString& title, const QStringList& parents = {})
{
    TaskData data;
    data.id = title;
    data.title = title;
    data.parentLinkIds = parents;
    return Task(std::move(data));
}

TEST(DuplicateTaskTitles, TheFirstCandidateRepeatingATopLevelTitleIsGivenAsPassed)
{
    const QList<Task> tasks{duplicateTitlesTestTask(QStringLiteral("Ship v2")),
                            duplicateTitlesTestTask(QStringLiteral("Fix login"), {QStringLiteral("Ship v2")}),
                            duplicateTitlesTestTask(QStringLiteral("   "))};
    struct Case
    {
        const char* name;
        QStringList candidates;
        std::optional<QString> found;
    };
    const QList<Case> cases{
        {"case and surrounding blanks ignored", {QStringLiteral("  ship V2 ")}, QStringLiteral("  ship V2 ")},
        {"a subtask's title does not count", {QStringLiteral("Fix login")}, std::nullopt},
        {"a blank candidate never matches a blank title", {QStringLiteral(""), QStringLiteral("  ")}, std::nullopt},
        {"inner blanks matter", {QStringLiteral("Ship  v2")}, std::nullopt},
        {"the first match wins", {QStringLiteral("New"), QStringLiteral("SHIP V2"), QStringLiteral("ship v2")},
         QStringLiteral("SHIP V2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstDuplicateTopLevelTitle(tasks, c.candidates), c.found);
    }
    EXPECT_EQ(firstDuplicateTopLevelTitle({}, {QStringLiteral("Ship v2")}), std::nullopt);
}

struct DuplicateSeed
{
    const char* id;
    const char* title;
    QStringList parents = {};
    TaskPriority priority = TaskPriority::none;
    bool due = false;
    const char* description = "";
    qint64 createdDay = 1; // days after 2025-01-01
    bool trashed = false;
};

Task duplicateSeedTask(const DuplicateSeed& seed)
{
    TaskData data;
    data.id = QString::fromLatin1(seed.id);
    data.title = QString::fromUtf8(seed.title);
    data.parentLinkIds = seed.parents;
    data.priority = seed.priority;
    const qint64 noon = 1735732800; // 2025-01-01T12:00:00Z
    const Instant base = Instant::fromSeconds(noon);
    if (seed.due)
        data.dueDate = base;
    data.description = QString::fromUtf8(seed.description);
    data.createdAt = Instant::fromSeconds(noon + seed.createdDay * 86400);
    if (seed.trashed)
        data.deletedAt = base;
    return Task(std::move(data));
}

QList<Task> duplicateSeeds(const QList<DuplicateSeed>& seeds)
{
    QList<Task> tasks;
    for (const DuplicateSeed& seed : seeds)
        tasks.append(duplicateSeedTask(seed));
    return tasks;
}

QStringList duplicateIds(const DuplicateTaskGroup& group)
{
    QStringList ids;
    for (const Task& task : group.tasks)
        ids << task->id;
    return ids;
}

TEST(DuplicateTaskTitles, GroupsTopLevelTitlesEqualOnceTrimmedAndCaseFolded)
{
    const QList<DuplicateTaskGroup> groups = findDuplicateTaskGroups(duplicateSeeds({
        {"a", "Write report"},
        {"b", " write report "},
        {"c", "Write  report"},               // two inner spaces: another title
        {"d", "WRITE REPORT"},
        {"e", "Write report", {"a"}},         // a subtask never joins
        {"f", "   "},                         // blank titles never group
        {"g", ""},
        {"h", "   "},
        {"i", "write report", {}, TaskPriority::none, false, "", 1, true}, // in the trash
    }));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(duplicateIds(groups[0]), (QStringList{"a", "b", "d"}));
    EXPECT_EQ(groups[0].title, QStringLiteral("Write report"));
    EXPECT_EQ(groups[0].keepId, QStringLiteral("a"));
}

TEST(DuplicateTaskTitles, SuggestsTheMostCompleteCopyThenTheOldest)
{
    struct Case
    {
        const char* name;
        DuplicateSeed richer; // listed second and created later, yet suggested
    };
    const QList<Case> cases{
        {"a priority", {"rich", "Plan", {}, TaskPriority::low, false, "", 5}},
        {"a due date", {"rich", "Plan", {}, TaskPriority::none, true, "", 5}},
        {"a description", {"rich", "Plan", {}, TaskPriority::none, false, "  notes ", 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DuplicateTaskGroup> groups =
            findDuplicateTaskGroups(duplicateSeeds({{"bare", "Plan", {}, TaskPriority::none, false, "   ", 1}, c.richer}));
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].keepId, QStringLiteral("rich"));
    }
    // Equally complete: the older copy, whatever the store's order; equal in both, store order.
    const QList<DuplicateTaskGroup> ties = findDuplicateTaskGroups(duplicateSeeds({
        {"new", " plan", {}, TaskPriority::high, false, "", 9},
        {"old", "PLAN", {}, TaskPriority::low, false, "", 2},
        {"twin", "plan", {}, TaskPriority::low, false, "", 2},
    }));
    ASSERT_EQ(ties.size(), 1);
    EXPECT_EQ(duplicateIds(ties[0]), (QStringList{"old", "twin", "new"}));
    EXPECT_EQ(ties[0].title, QStringLiteral("PLAN")) << "the suggested copy's title as stored";
}

TEST(DuplicateTaskTitles, OrdersGroupsLargestFirstThenByFirstOccurrence)
{
    const QList<DuplicateTaskGroup> groups = findDuplicateTaskGroups(duplicateSeeds({
        {"a1", "Alpha"}, {"b1", "Beta"}, {"c1", "Gamma"}, {"a2", "alpha"}, {"b2", "beta"},
        {"b3", "BETA"}, {"c2", "gamma"}, {"d1", "Delta"},
    }));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].keepId, QStringLiteral("b1"));
    EXPECT_EQ(groups[1].keepId, QStringLiteral("a1"));
    EXPECT_EQ(groups[2].keepId, QStringLiteral("c1"));
}

TEST(DuplicateTaskTitles, MetaNamesTheDateNotesAndSubtasks)
{
    // Created at noon UTC: the same calendar day in every zone the tests run in.
    Task plain = duplicateSeedTask({"a", "Plan", {}, TaskPriority::none, false, " ", 0});
    EXPECT_EQ(duplicateTaskMeta(plain), QStringLiteral("Jan 1, 2025"));
    Task rich = duplicateSeedTask({"b", "Plan", {}, TaskPriority::none, false, "why", 0});
    rich.edit().subtaskCount = 1;
    EXPECT_EQ(duplicateTaskMeta(rich), QString::fromUtf8("Jan 1, 2025 \u00B7 has notes \u00B7 1 subtask"));
    rich.edit().subtaskCount = 3;
    EXPECT_EQ(duplicateTaskMeta(rich), QString::fromUtf8("Jan 1, 2025 \u00B7 has notes \u00B7 3 subtasks"));
}

} // namespace
} // namespace tolvik
