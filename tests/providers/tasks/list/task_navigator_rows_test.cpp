#include "providers/tasks/list/task_navigator_rows.h"

#include "models/tasks/list/task_colors.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task navTask(const QString& id, TaskStatus status = TaskStatus::todo, TaskPriority priority = TaskPriority::medium)
{
    TaskData data;
    data.id = id;
    data.title = "Task " + id;
    data.status = status;
    data.priority = priority;
    return Task(std::move(data));
}

Task withEdit(Task task, const std::function<void(TaskData&)>& change)
{
    change(task.edit());
    return task;
}

TerminalRun navRun(const QString& id, QList<qint64> attempts)
{
    TerminalRun run;
    run.id = id;
    for (qint64 attempt : attempts) {
        TerminalExecution e;
        e.id = id + "-x" + QString::number(attempt);
        e.attempt = attempt;
        e.status = "running";
        run.executions << e;
    }
    return run;
}

ChatRoom navRoom(const QString& id)
{
    ChatRoom room;
    room.id = id;
    room.name = "Room " + id;
    return room;
}

TaskNavigatorRowInputs navInputs(const QList<Task>& tasks, TaskGroupBy groupBy)
{
    TaskNavigatorRowInputs in;
    in.groups = groupTasks(tasks, groupBy, GroupingContext{});
    in.canEdit = [](const Task&) { return true; };
    return in;
}

QStringList keysOf(const TaskNavigatorRows& out)
{
    return out.keys;
}

TEST(TaskNavigatorRows, UngroupedListHasNoHeaderStartsAtDepthZeroAndEndsWithComposerAndGap)
{
    const TaskNavigatorRows out = buildTaskNavigatorRows(navInputs({navTask("a"), navTask("b")}, TaskGroupBy::none));
    EXPECT_EQ(keysOf(out), (QStringList{"task:all//a", "task:all//b", "composer:all", "gap:all"}));
    EXPECT_EQ(out.find("task:all//a")->depth, 0);
    EXPECT_FALSE(out.find("task:all//a")->lastSibling);
    EXPECT_TRUE(out.find("task:all//b")->lastSibling);
    EXPECT_FALSE(out.find("task:all//b")->parentId.has_value());
}

TEST(TaskNavigatorRows, CollapsedGroupShowsHeaderAndGapAndACollapsedSubgroupOnlyItsHeader)
{
    auto in = navInputs({navTask("a", TaskStatus::todo, TaskPriority::high), navTask("b", TaskStatus::todo, TaskPriority::low),
                         navTask("d", TaskStatus::done)},
                        TaskGroupBy::status);
    in.subgroupBy = TaskGroupBy::priority;
    in.collapsedGroupKeys = {"done", "todo:high"};
    const TaskNavigatorRows out = buildTaskNavigatorRows(in);
    EXPECT_EQ(keysOf(out), (QStringList{"header:todo", "header:todo:high", "header:todo:low", "task:todo:low//b",
                                        "composer:todo:low", "gap:todo", "header:done", "gap:done"}));
    const TaskNavigatorRow* row = out.find("task:todo:low//b");
    EXPECT_EQ(row->depth, 2) << "one for the group, one for the subgroup";
    EXPECT_EQ(row->shift, 12);
    const TaskNavigatorRow* sub = out.find("header:todo:low");
    EXPECT_EQ(sub->subgroup->key, "todo:low") << "the subgroup carries the combined key";
    EXPECT_EQ(sub->group->key, "todo");
    EXPECT_EQ(out.find("composer:todo:low")->subgroup->title, sub->subgroup->title);
}

// An expanded task: its children, then rooms, documents and terminal runs, then the composer.
TEST(TaskNavigatorRows, ExpandedTaskListsChildrenSatellitesTerminalsAndComposerInOrder)
{
    const Task parent = withEdit(navTask("p"), [](TaskData& d) { d.attachedDocumentIds = {"doc1"}; });
    auto in = navInputs({parent}, TaskGroupBy::none);
    in.children.insert("p", {navTask("c1"), navTask("c2")});
    in.taskRooms.insert("p", {navRoom("r1")});
    in.terminalRuns.insert("p", {navRun("empty", {}), navRun("run1", {1, 3, 2})});
    in.expanded = {"p"};
    const TaskNavigatorRows out = buildTaskNavigatorRows(in);
    EXPECT_EQ(keysOf(out), (QStringList{"task:all//p", "task:all/all//p/c1", "task:all/all//p/c2", "all//p/chat:r1",
                                        "all//p/doc:doc1", "all//p/term:run1", "all//p/composer", "composer:all",
                                        "gap:all"}))
        << "a run without executions gives no row";
    EXPECT_EQ(out.find("task:all/all//p/c2")->parentId, "p");
    EXPECT_EQ(out.find("task:all/all//p/c2")->depth, 1);
    EXPECT_EQ(out.find("all//p/chat:r1")->depth, 1);
    EXPECT_EQ(out.find("all//p/term:run1")->execution->attempt, 3) << "the highest attempt";
}

struct LoadingCase
{
    const char* name;
    bool hasRoom;
    bool loading;
    bool canEdit;
    QStringList tail; // the keys after the task row, before the group's composer
};

TEST(TaskNavigatorRows, LoadingRowAndChildComposerFollowWhatElseShowsAndTheEditRight)
{
    const QList<LoadingCase> cases = {
        {"loading, nothing else", false, true, true, {"all//p/loading"}},
        {"loading with a room", true, true, true, {"all//p/chat:r1"}},
        {"loaded, editable", true, false, true, {"all//p/chat:r1", "all//p/composer"}},
        {"loaded, not editable", true, false, false, {"all//p/chat:r1"}},
    };
    for (const LoadingCase& c : cases) {
        const Task parent = withEdit(navTask("p"), [](TaskData& d) { d.subtaskCount = 2; });
        auto in = navInputs({parent}, TaskGroupBy::none);
        in.expanded = {"p"};
        if (c.hasRoom)
            in.taskRooms.insert("p", {navRoom("r1")});
        if (c.loading)
            in.loadingChildren = {"p"};
        const bool editable = c.canEdit;
        in.canEdit = [editable](const Task&) { return editable; };
        QStringList expected = {"task:all//p"};
        expected << c.tail << "composer:all" << "gap:all";
        EXPECT_EQ(keysOf(buildTaskNavigatorRows(in)), expected) << c.name;
    }
}

TEST(TaskNavigatorRows, CaretComesFromSubtasksRoomsDocumentsOrARunWithAnExecution)
{
    struct Case
    {
        const char* name;
        Task task;
        bool room;
        QList<TerminalRun> runs;
        bool caret;
    };
    const QList<Case> cases = {
        {"nothing", navTask("t"), false, {}, false},
        {"subtask count", withEdit(navTask("t"), [](TaskData& d) { d.subtaskCount = 1; }), false, {}, true},
        {"subtask ids", withEdit(navTask("t"), [](TaskData& d) { d.subtaskIds = {"x"}; }), false, {}, true},
        {"a room", navTask("t"), true, {}, true},
        {"a document", withEdit(navTask("t"), [](TaskData& d) { d.attachedDocumentIds = {"d"}; }), false, {}, true},
        {"only a kept terminal run", navTask("t"), false, {navRun("r", {1})}, true},
        {"a run without executions", navTask("t"), false, {navRun("r", {})}, false},
    };
    for (const Case& c : cases) {
        auto in = navInputs({c.task}, TaskGroupBy::none);
        if (c.room)
            in.taskRooms.insert("t", {navRoom("r")});
        if (!c.runs.isEmpty())
            in.terminalRuns.insert("t", c.runs);
        in.expanded = {"t"};
        const TaskNavigatorRows out = buildTaskNavigatorRows(in);
        EXPECT_EQ(out.find("task:all//t")->hasChildren, c.caret) << c.name;
        EXPECT_EQ(out.find("task:all//t")->expanded, c.caret) << c.name << ": expanded only with children";
    }
}

TEST(TaskNavigatorRows, DocumentOpensUnderItsNodeIdWhenItHasCommentThreadsOrMentions)
{
    const Task parent = withEdit(navTask("p"), [](TaskData& d) { d.attachedDocumentIds = {"d1", "d2"}; });
    auto in = navInputs({parent}, TaskGroupBy::none);
    ChatRoom discussion = navRoom("disc");
    discussion.documentId = QStringLiteral("d1");
    ChatRoom thread = navRoom("thread");
    thread.parentRoomId = QStringLiteral("disc");
    in.rooms = {discussion, thread};
    in.expanded = {"p", "doc:d1", "doc:d2"};
    const TaskNavigatorRows out = buildTaskNavigatorRows(in);
    EXPECT_TRUE(out.find("all//p/doc:d1")->expanded);
    EXPECT_TRUE(out.find("all//p/doc:d1/children"));
    EXPECT_FALSE(out.find("all//p/doc:d2")->hasChildren) << "not loaded and no threads";
    EXPECT_FALSE(out.find("all//p/doc:d2/children"));
    EXPECT_EQ(out.find("all//p/doc:d2")->satellite->title, "Untitled");
}

TEST(TaskNavigatorRows, KnownTasksKeepFirstPlacesAndLinkedIdsStopAtTwoHundredRootsFirst)
{
    const Task a = navTask("a");
    const Task newerA = withEdit(navTask("a"), [](TaskData& d) { d.title = "newer"; });
    QMap<QString, QList<Task>> children;
    children.insert("a", {navTask("b"), newerA});
    const QList<Task> known = taskNavigatorKnownTasks({a, navTask("c")}, children);
    ASSERT_EQ(known.size(), 3);
    EXPECT_EQ(known[0]->title, "newer") << "the later copy's value at the first place";
    EXPECT_EQ(known[2]->id, "b");

    QList<Task> roots;
    for (int i = 0; i < 150; ++i)
        roots << navTask(QString("r%1").arg(i));
    QList<Task> kids;
    for (int i = 0; i < 100; ++i)
        kids << navTask(QString("k%1").arg(i));
    QMap<QString, QList<Task>> many;
    many.insert("r0", kids);
    const QStringList ids = taskNavigatorLinkedRoomTaskIds(roots, many, QStringLiteral("route"));
    EXPECT_EQ(ids.size(), 200);
    EXPECT_EQ(ids.first(), "r0");
    EXPECT_EQ(ids.last(), "k49");
    EXPECT_FALSE(ids.contains("route"));
    EXPECT_EQ(taskNavigatorLinkedRoomTaskIds({navTask("a")}, {}, QStringLiteral("route")),
              (QStringList{"a", "route"}));
}

TEST(TaskNavigatorRows, DocumentsAreAskedOnlyForExpandedKnownTasks)
{
    const Task open = withEdit(navTask("o"), [](TaskData& d) { d.attachedDocumentIds = {"d1", "d2"}; });
    const Task shut = withEdit(navTask("s"), [](TaskData& d) { d.attachedDocumentIds = {"d3"}; });
    EXPECT_EQ(taskNavigatorDocumentIds({"o", "unknown"}, {open, shut}), (QSet<QString>{"d1", "d2"}));
    EXPECT_TRUE(taskNavigatorDocumentIds({}, {open, shut}).isEmpty());
}

TEST(TaskNavigatorRows, ZonesReorderOnlyWithinTheDraggedTasksOwnParent)
{
    const QList<Task> siblings = {navTask("a"), navTask("b"), navTask("c")};
    struct Case
    {
        const char* name;
        std::optional<QString> dragParent;
        std::optional<QString> zoneParent;
        std::optional<QString> before;
        bool accepts;
    };
    const QList<Case> cases = {
        {"before a sibling", std::nullopt, std::nullopt, QString("a"), true},
        {"after the last", std::nullopt, std::nullopt, std::nullopt, true},
        {"just before itself", std::nullopt, std::nullopt, QString("b"), false},
        {"another parent's zone", QString("p"), std::nullopt, QString("a"), false},
        {"before a task of elsewhere", std::nullopt, std::nullopt, QString("z"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taskNavigatorZoneAccepts("b", c.dragParent, c.zoneParent, c.before, siblings), c.accepts) << c.name;
    EXPECT_FALSE(taskNavigatorZoneAccepts("x", std::nullopt, std::nullopt, std::nullopt, siblings))
        << "a task not among the siblings";
}

TEST(TaskNavigatorRows, SiblingsOfTheTopLevelComeFromTheGroupOrSubgroupKey)
{
    const QList<Task> tasks = {navTask("a", TaskStatus::todo, TaskPriority::high),
                               navTask("b", TaskStatus::todo, TaskPriority::low), navTask("c", TaskStatus::done)};
    const QList<TaskGroup> groups = groupTasks(tasks, TaskGroupBy::status, {});
    QHash<QString, QList<Task>> children;
    children.insert("a", {navTask("k")});
    const auto ids = [](const QList<Task>& list) {
        QStringList out;
        for (const Task& t : list)
            out << t->id;
        return out;
    };
    EXPECT_EQ(ids(taskNavigatorSiblings(std::nullopt, "todo", groups, children, TaskGroupBy::priority, {})),
              (QStringList{"a", "b"}));
    EXPECT_EQ(ids(taskNavigatorSiblings(std::nullopt, "todo:low", groups, children, TaskGroupBy::priority, {})),
              (QStringList{"b"}));
    EXPECT_EQ(ids(taskNavigatorSiblings(QString("a"), "todo", groups, children, TaskGroupBy::priority, {})),
              (QStringList{"k"}));
    EXPECT_TRUE(taskNavigatorSiblings(std::nullopt, "missing", groups, children, TaskGroupBy::none, {}).isEmpty());
}

TEST(TaskNavigatorRows, HeaderOfTheDragsOwnGroupRefusesAndAnotherThatCanTakeTasksAccepts)
{
    const QList<TaskGroup> groups = groupTasks({navTask("a", TaskStatus::todo), navTask("b", TaskStatus::done)},
                                               TaskGroupBy::status, {});
    const QList<TaskGroup> todo = {groups[0]};
    const QList<TaskGroup> done = {groups[1]};
    EXPECT_TRUE(taskNavigatorHeaderBlocked(todo, true, true, QString("todo"), "todo")) << "the drag's own group";
    EXPECT_FALSE(taskNavigatorHeaderBlocked(done, true, true, QString("todo"), "done"));
    EXPECT_TRUE(taskNavigatorHeaderBlocked(done, false, true, QString("todo"), "done")) << "grouping none";
    EXPECT_TRUE(taskNavigatorHeaderBlocked(done, true, false, std::nullopt, "done")) << "nothing dragged";
    EXPECT_FALSE(taskNavigatorHeaderBlocked(done, true, true, QString("done:high"), "done"))
        << "a drag from one of its subgroups";
    TaskGroup project;
    project.key = "p1";
    project.groupBy = TaskGroupBy::project;
    EXPECT_TRUE(taskNavigatorHeaderBlocked({groups[1], project}, true, true, QString("todo"), "done:p1"))
        << "a group that cannot take tasks blocks the header";
}

TEST(TaskNavigatorRows, TaskFromAGroupCarriesItsValuesAndTheUnassignedGroupGivesNobody)
{
    TaskData assigned;
    assigned.id = "a";
    TaskAssignment ann;
    ann.actorId = "u1";
    ann.userName = QStringLiteral("Ann");
    assigned.questTeam = {ann};
    const QList<TaskGroup> byAssignee = groupTasks({Task(assigned), navTask("b")}, TaskGroupBy::assignee, {});
    const auto unassigned = std::find_if(byAssignee.begin(), byAssignee.end(),
                                         [](const TaskGroup& g) { return !g.meta.userId; });
    const auto person = std::find_if(byAssignee.begin(), byAssignee.end(),
                                     [](const TaskGroup& g) { return g.meta.userId.has_value(); });
    ASSERT_NE(unassigned, byAssignee.end());
    ASSERT_NE(person, byAssignee.end());
    const Instant now = Instant::fromMillis(1'700'000'000'000);

    const CreateTaskAndOpenOptions none = taskNavigatorGroupCreateOptions(*unassigned, nullptr, now);
    ASSERT_TRUE(none.assignees.has_value()) << "an empty list, not the creator";
    EXPECT_TRUE(none.assignees->isEmpty());

    const CreateTaskAndOpenOptions ann2 = taskNavigatorGroupCreateOptions(*person, nullptr, now);
    ASSERT_EQ(ann2.assignees->size(), 1);
    EXPECT_EQ(ann2.assignees->first().actorId, "u1");
    EXPECT_EQ(ann2.assignees->first().userName, "Ann");
    EXPECT_EQ(ann2.assignees->first().assignedAt, now);

    const QList<TaskGroup> byStatus = groupTasks({navTask("c", TaskStatus::inProgress)}, TaskGroupBy::status, {});
    const CreateTaskAndOpenOptions status = taskNavigatorGroupCreateOptions(byStatus[0], nullptr, now);
    EXPECT_EQ(status.status, TaskStatus::inProgress);
    EXPECT_FALSE(status.assignees.has_value()) << "no assignee list at all";
    EXPECT_FALSE(status.priority.has_value());
    EXPECT_TRUE(status.parentIds.isEmpty());

    // Under a priority subgroup the priority comes from the subgroup, the status from the group.
    const QList<TaskGroup> subs = groupTasks(byStatus[0].tasks, TaskGroupBy::priority, {});
    const CreateTaskAndOpenOptions both = taskNavigatorGroupCreateOptions(byStatus[0], &subs[0], now);
    EXPECT_EQ(both.status, TaskStatus::inProgress);
    EXPECT_EQ(both.priority, TaskPriority::medium);
}

TEST(TaskNavigatorRows, PreviewFactsNameTheAgentPriorityAndSubtaskCounts)
{
    const Task task = withEdit(navTask("t", TaskStatus::todo, TaskPriority::none), [](TaskData& d) {
        d.subtaskCount = 5;
        d.subtaskDoneCount = 3;
    });
    EXPECT_EQ(taskNavigatorTaskFacts(task, std::nullopt), (QStringList{"3/5 subtasks"})) << "no priority fact";
    const Task high = navTask("h", TaskStatus::todo, TaskPriority::high);
    EXPECT_EQ(taskNavigatorTaskFacts(high, QString("Wendo")),
              (QStringList{"Wendo is working on this", priorityConfigOf(TaskPriority::high).label}));
    ChatRoom room = navRoom("r");
    room.unreadCount = 4;
    EXPECT_EQ(taskNavigatorChatFacts(room, std::nullopt), (QStringList{"4 unread"}));
}

} // namespace
} // namespace tolvik
