#include "providers/tasks/list/task_navigator_provider.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task navTask(const QString& id, const QString& title, const QString& description = {})
{
    TaskData data;
    data.id = id;
    data.title = title;
    data.description = description;
    return Task(std::move(data));
}

QStringList idsOf(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

TEST(TaskNavigatorRootsTest, AnEmptySearchGivesTheFilteredTasksAsTheyAre)
{
    const QList<Task> filtered{navTask("b", "Beta"), navTask("a", "Alpha")};
    const QList<Task> store{navTask("a", "Alpha"), navTask("b", "Beta"), navTask("p", "Parent")};
    const QMap<QString, QList<Task>> children{{"p", {navTask("c", "Beta child")}}};
    EXPECT_EQ(idsOf(taskNavigatorRoots(filtered, store, children, QStringLiteral("   "))), (QStringList{"b", "a"}));
}

TEST(TaskNavigatorRootsTest, ASearchAddsTheAncestorsOfMatchingLoadedSubtasksAfterTheDirectMatches)
{
    // p -> q -> deep (matches in its description); r -> other (no match); "hit" matches directly.
    const QList<Task> filtered{navTask("hit", "Invoice run")};
    const QList<Task> store{navTask("r", "Roadmap"), navTask("q", "Quarter"), navTask("hit", "Invoice run"),
                            navTask("p", "Plan"), navTask("q", "Quarter (again)")};
    const QMap<QString, QList<Task>> children{
        {"p", {navTask("q", "Quarter")}},
        {"q", {navTask("deep", "Deep", QStringLiteral("Send the INVOICE"))}},
        {"r", {navTask("other", "Other")}},
        {"hit", {navTask("x", "Invoice copy")}},
    };
    // q holds the match, p holds it two levels down; q appears twice in the store but once here;
    // "hit" is a direct match and is not repeated.
    EXPECT_EQ(idsOf(taskNavigatorRoots(filtered, store, children, QStringLiteral(" invoice "))),
              (QStringList{"hit", "q", "p"}));
    EXPECT_EQ(idsOf(taskNavigatorRoots(filtered, store, children, QStringLiteral("nothing"))),
              (QStringList{"hit"}));
}

TEST(TaskNavigatorRootsTest, AParentLinkCycleEnds)
{
    const QMap<QString, QList<Task>> children{
        {"a", {navTask("b", "B")}}, {"b", {navTask("c", "C")}}, {"c", {navTask("a", "A")}}};
    QSet<QString> visited;
    EXPECT_FALSE(subtreeMatches("a", "zzz", children, visited));
    EXPECT_EQ(visited, (QSet<QString>{"a", "b", "c"}));

    const QList<Task> store{navTask("a", "A"), navTask("b", "B"), navTask("c", "C")};
    // Round the loop every task has b below it, each listed once, and each walk ends.
    EXPECT_EQ(idsOf(taskNavigatorRoots({}, store, children, QStringLiteral("b"))), (QStringList{"a", "b", "c"}));
}

} // namespace
} // namespace tolvik
