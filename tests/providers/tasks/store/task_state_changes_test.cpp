#include "providers/tasks/store/task_state_changes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvik {

namespace {

Task stateChangeTask(const QString& id, QStringList parents = {}, const QString& title = QString())
{
    TaskData data;
    data.id = id;
    data.parentLinkIds = std::move(parents);
    data.title = title.isEmpty() ? id : title;
    return Task(std::move(data));
}

QStringList stateChangeIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

QStringList stateChangeSorted(const QSet<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    return list;
}

// p -> a, b; a -> c; d has p and the outside o as parents; e sits under d; o is a root.
TaskState stateChangeTree()
{
    TaskState state;
    state.tasks = {stateChangeTask("p"),
                   stateChangeTask("a", {"p"}),
                   stateChangeTask("b", {"p"}),
                   stateChangeTask("c", {"a"}),
                   stateChangeTask("d", {"p", "o"}),
                   stateChangeTask("e", {"d"}),
                   stateChangeTask("o")};
    state.subtasksByParent = {{"p", {state.tasks[1], state.tasks[2], state.tasks[4]}},
                              {"a", {state.tasks[3]}},
                              {"o", {state.tasks[4]}},
                              {"d", {state.tasks[5]}}};
    return state;
}

} // namespace

TEST(TaskSubtreeIdsTest, TakesOnlyTasksWhoseParentsAllLieInside)
{
    const TaskState state = stateChangeTree();
    struct Case
    {
        QString root;
        QStringList expected;
    };
    const QList<Case> cases = {
        // d keeps its other parent o, so neither d nor its child e go with p.
        {"p", {"a", "b", "c", "p"}},
        {"a", {"a", "c"}},
        {"o", {"o"}},
        {"d", {"d", "e"}},
        // An id nobody holds is its own subtree.
        {"zz", {"zz"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stateChangeSorted(taskSubtreeIds(state, c.root)), c.expected) << c.root.toStdString();
}

TEST(TaskSubtreeIdsTest, FindsChildrenHeldOnlyInChildListsAndSurvivesCycles)
{
    TaskState state;
    state.tasks = {stateChangeTask("r")};
    // x is held only as a child; y and z point at each other beneath x.
    state.subtasksByParent = {{"r", {stateChangeTask("x", {"r"})}},
                              {"x", {stateChangeTask("y", {"x", "z"})}},
                              {"y", {stateChangeTask("z", {"y"})}}};
    // y also needs z inside, z needs y: the pair never joins.
    EXPECT_EQ(stateChangeSorted(taskSubtreeIds(state, "r")), (QStringList{"r", "x"}));
    // A link repeated in one task counts once.
    state.subtasksByParent["r"].append(stateChangeTask("w", {"r", "r"}));
    EXPECT_EQ(stateChangeSorted(taskSubtreeIds(state, "r")), (QStringList{"r", "w", "x"}));
}

TEST(TaskStateWithoutSubtreeTest, RemovesTheSubtreeEverywhereAndKeepsAChildWithAnotherParent)
{
    TaskState state = stateChangeTree();
    state.selectedTask = state.tasks[3]; // c, inside p's subtree
    const TaskState next = taskStateWithoutSubtree(state, "p");

    EXPECT_EQ(stateChangeIds(next.tasks), (QStringList{"d", "e", "o"}));
    EXPECT_FALSE(next.subtasksByParent.contains("p"));
    EXPECT_FALSE(next.subtasksByParent.contains("a"));
    EXPECT_EQ(stateChangeIds(next.subtasksByParent.value("o")), QStringList{"d"});
    EXPECT_EQ(stateChangeIds(next.subtasksByParent.value("d")), QStringList{"e"});
    EXPECT_FALSE(next.selectedTask.has_value());
    // The input is a value: untouched.
    EXPECT_EQ(state.tasks.size(), 7);
    EXPECT_TRUE(state.selectedTask.has_value());
}

TEST(TaskStateWithoutSubtreeTest, AnIdNotHeldGivesTheSameState)
{
    TaskState state = stateChangeTree();
    state.selectedTask = state.tasks[0];
    const TaskState next = taskStateWithoutSubtree(state, "nobody");
    // Lists compare by identity: the same state, no new lists.
    EXPECT_TRUE(next == state);
    // A child list entry going (not the task list) still changes the state.
    state.subtasksByParent["o"].append(stateChangeTask("stray", {"o"}));
    const TaskState without = taskStateWithoutSubtree(state, "stray");
    EXPECT_FALSE(without == state);
    EXPECT_EQ(stateChangeIds(without.subtasksByParent.value("o")), QStringList{"d"});
}

TEST(TaskStateWithServerTaskTest, KeepsTheFieldsUnsentWritesOwnAndTakesTheRest)
{
    TaskState state;
    TaskData localData;
    localData.id = "t1";
    localData.title = "Local title being saved";
    localData.description = "old description";
    localData.subtaskCount = 3;
    localData.ownerUserId = QStringLiteral("owner-1");
    const Task local(std::move(localData));
    state.tasks = {stateChangeTask("t0"), local};
    state.subtasksByParent = {{"t0", {local}}};
    state.selectedTask = local;

    TaskData serverData;
    serverData.id = "t1";
    serverData.title = "Server title";
    serverData.description = "new description";
    const Task server(std::move(serverData));

    const TaskState next = taskStateWithServerTask(state, server, {"title"});
    ASSERT_EQ(stateChangeIds(next.tasks), (QStringList{"t0", "t1"}));
    for (const Task& merged : {next.tasks[1], next.subtasksByParent.value("t0").value(0), *next.selectedTask}) {
        EXPECT_EQ(merged->title, "Local title being saved");
        EXPECT_EQ(merged->description, "new description");
        // Counts and owner the server copy lacked come from the held copy.
        EXPECT_EQ(merged->subtaskCount, 3);
        EXPECT_EQ(merged->ownerUserId, QStringLiteral("owner-1"));
    }
    EXPECT_EQ(local->description, "old description");

    // Nothing owned: the server's title wins.
    EXPECT_EQ(taskStateWithServerTask(state, server, {}).tasks[1]->title, "Server title");
}

TEST(TaskStateWithServerTaskTest, PlacesATaskNotHeldByItsKind)
{
    TaskState state;
    state.tasks = {stateChangeTask("a")};
    state.templates = {stateChangeTask("tpl0")};

    TaskData templateData;
    templateData.id = "tpl1";
    templateData.isTemplate = true;
    const Task parentlessTemplate(std::move(templateData));
    TaskData stepData;
    stepData.id = "step";
    stepData.isTemplate = true;
    stepData.parentLinkIds = {"tpl1"};
    const Task templateStep(std::move(stepData));

    struct Case
    {
        Task server;
        QStringList tasks;
        QStringList templates;
    };
    const QList<Case> cases = {
        {stateChangeTask("b"), {"a", "b"}, {"tpl0"}},
        {parentlessTemplate, {"a"}, {"tpl1", "tpl0"}},
        // A template step has parents: it lives among the tasks.
        {templateStep, {"a", "step"}, {"tpl0"}},
        // Held as a template: replaced there even though the copy is no template.
        {stateChangeTask("tpl0", {}, "renamed"), {"a"}, {"tpl0"}},
    };
    for (const Case& c : cases) {
        const TaskState next = taskStateWithServerTask(state, c.server, {});
        EXPECT_EQ(stateChangeIds(next.tasks), c.tasks) << c.server->id.toStdString();
        EXPECT_EQ(stateChangeIds(next.templates), c.templates) << c.server->id.toStdString();
    }
    EXPECT_EQ(taskStateWithServerTask(state, cases[3].server, {}).templates[0]->title, "renamed");
}

TEST(LayLocalWritesOverReadTest, AReadThatStartedBeforeLocalChangesDoesNotUndoThem)
{
    // Held: t1 renamed locally (title unsent), t2 being created under t1, t3 being deleted.
    TaskState held;
    const Task renamed = stateChangeTask("t1", {}, "Renamed here");
    const Task creating = stateChangeTask("t2", {"t1"}, "Just made");
    held.tasks = {renamed, creating, stateChangeTask("t4", {}, "Untouched")};
    held.subtasksByParent = {{"t1", {creating}}};
    held.pendingCreates = {"t2"};

    // The read: the old title of t1, a server-side change to t4, t3 still there, no t2.
    QList<Task> tasks = {stateChangeTask("t1", {}, "Old title"), stateChangeTask("t3", {"t1"}, "Doomed"),
                         stateChangeTask("t4", {}, "Renamed elsewhere")};
    QMap<QString, QList<Task>> children = {{"t1", {tasks[1]}}};
    const auto owned = [](const QString& id) { return id == "t1" ? QStringList{"title"} : QStringList(); };

    layLocalWritesOverRead(tasks, children, held, owned, {"t3"});

    EXPECT_EQ(stateChangeIds(tasks), (QStringList{"t1", "t4", "t2"}));
    EXPECT_EQ(tasks[0]->title, "Renamed here");
    EXPECT_EQ(tasks[1]->title, "Renamed elsewhere"); // nothing owned: the server's copy stands
    EXPECT_EQ(stateChangeIds(children.value("t1")), (QStringList{"t2"}));

    // Once the writes have settled, the same read is taken as it came.
    QList<Task> again = {stateChangeTask("t1", {}, "Old title")};
    QMap<QString, QList<Task>> none;
    TaskState settled;
    settled.tasks = {renamed};
    layLocalWritesOverRead(again, none, settled, {}, {});
    EXPECT_EQ(again[0]->title, "Old title");
}

} // namespace tolvik
