#include "providers/tasks/list/task_list_entries.h"

#include "core/chat/mention_tokens.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task entryTask(const QString& id, TaskStatus status = TaskStatus::todo, std::optional<qint64> subtasks = std::nullopt,
               QStringList documents = {}, TaskPriority priority = TaskPriority::medium)
{
    TaskData data;
    data.id = id;
    data.title = "Task " + id;
    data.status = status;
    data.priority = priority;
    data.subtaskCount = subtasks;
    data.attachedDocumentIds = std::move(documents);
    return Task(std::move(data));
}

TaskListEntryInputs entryInputs(QList<Task> tasks, TaskGroupBy groupBy = TaskGroupBy::status)
{
    TaskListEntryInputs in;
    in.tasks = std::move(tasks);
    in.groupBy = groupBy;
    in.collapsedGroupKeys = {};
    return in;
}

// "k" for each key, with "|" before a separated entry.
QStringList keysOf(const TaskListEntries& out)
{
    QStringList keys;
    for (const TaskListEntry& e : out.entries)
        keys << (e.separated ? "|" + e.key : e.key);
    return keys;
}

TEST(TaskListEntries, FlatListHasNoHeadersOrGapsAndSeparatesRowsAndComposer)
{
    auto in = entryInputs({entryTask("a"), entryTask("b"), entryTask("c")}, TaskGroupBy::none);
    const TaskListEntries out = buildTaskListEntries(in);
    EXPECT_EQ(keysOf(out), (QStringList{"duplicates", "row:all//a", "|row:all//b", "|row:all//c", "|composer:all"}));
    EXPECT_EQ(out.rowKeys, (QStringList{"all//a", "all//b", "all//c"}));
    EXPECT_EQ(out.rowIndex.value("all//b"), 2);
    EXPECT_EQ(out.keys.size(), qsizetype(out.entries.size()));
    EXPECT_EQ(out.positions.value("composer:all"), 4);
}

TEST(TaskListEntries, GroupsHaveHeaderRowsComposerAndGapCollapsedOnesOnlyHeaderAndGap)
{
    auto in = entryInputs({entryTask("a", TaskStatus::todo), entryTask("b", TaskStatus::todo),
                           entryTask("d", TaskStatus::done)});
    in.collapsedGroupKeys = {"done"};
    const TaskListEntries out = buildTaskListEntries(in);
    EXPECT_EQ(keysOf(out), (QStringList{"duplicates", "group:todo", "row:todo//a", "row:todo//b", "|composer:todo",
                                        "gap:todo", "group:done", "gap:done"}));
    const TaskListEntry* header = out.find("group:done");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->collapsed);
    EXPECT_EQ(header->group->tasks.size(), 1);
    // The collapsed group's task is not a row of the list.
    EXPECT_FALSE(out.rowIndex.contains("done//d"));
}

TEST(TaskListEntries, DoneAndCancelledStartCollapsedWithoutStoredViewState)
{
    auto in = entryInputs({entryTask("a", TaskStatus::todo), entryTask("d", TaskStatus::done),
                           entryTask("c", TaskStatus::cancelled)});
    in.collapsedGroupKeys = defaultCollapsedTaskGroupKeys();
    const TaskListEntries out = buildTaskListEntries(in);
    EXPECT_TRUE(out.find("row:todo//a"));
    for (const QString key : {"done", "cancelled"}) {
        const TaskListEntry* header = out.find("group:" + key);
        ASSERT_NE(header, nullptr) << key.toStdString();
        EXPECT_TRUE(header->collapsed) << key.toStdString();
        EXPECT_TRUE(out.find("gap:" + key)) << key.toStdString();
    }
    EXPECT_EQ(out.rowKeys, QStringList{"todo//a"});
}

TEST(TaskListEntries, SubgroupsCarryTheirOwnComposersAndCollapseToTheirHeader)
{
    auto in = entryInputs({entryTask("a", TaskStatus::todo, std::nullopt, {}, TaskPriority::high),
                           entryTask("b", TaskStatus::todo, std::nullopt, {}, TaskPriority::low)});
    in.subgroupBy = TaskGroupBy::priority;
    in.collapsedGroupKeys = {"todo:low"};
    const TaskListEntries out = buildTaskListEntries(in);
    EXPECT_EQ(keysOf(out), (QStringList{"duplicates", "group:todo", "group:todo:high", "row:todo:high//a",
                                        "composer:todo:high", "|group:todo:low", "gap:todo"}));
    EXPECT_FALSE(out.find("composer:todo"));
    EXPECT_TRUE(out.find("group:todo:high")->isSubgroup);
    EXPECT_EQ(out.find("row:todo:high//a")->depth, 1);
}

TEST(TaskListEntries, WhatAnExpandedTaskShowsUnderIt)
{
    struct Case
    {
        const char* name;
        std::optional<qint64> count;
        bool loaded, loading, failed;
        QStringList under; // keys after the row, up to the group's composer
    };
    const QList<Case> cases{
        {"not loaded, count above 0: only the composer", 3, false, false, false, {"todo//p/composer"}},
        {"loading: the status row takes the composer's place", 3, false, true, false, {"todo//p/status"}},
        {"failed: the failure row", 3, false, false, true, {"todo//p/status"}},
        {"no children and count 0: nothing", 0, false, false, false, {}},
        {"loaded children: rows, then the composer", 2, true, false, false,
         {"row:todo/todo//p/c1", "row:todo/todo//p/c2", "todo//p/composer"}},
        {"loaded and reloading: rows, no status, no composer", 2, true, true, false,
         {"row:todo/todo//p/c1", "row:todo/todo//p/c2"}},
    };
    for (const Case& c : cases) {
        auto in = entryInputs({entryTask("p", TaskStatus::todo, c.count)});
        in.expandedIds = {"p"};
        if (c.loaded)
            in.children.insert("p", {entryTask("c1"), entryTask("c2")});
        if (c.loading)
            in.loadingChildren = {"p"};
        if (c.failed)
            in.failedChildren = {"p"};
        const TaskListEntries out = buildTaskListEntries(in);
        const int row = out.positions.value("row:todo//p");
        const int composer = out.positions.value("composer:todo");
        QStringList under;
        for (int i = row + 1; i < composer; ++i)
            under << out.entries[size_t(i)].key;
        EXPECT_EQ(under, c.under) << c.name;
        if (const TaskListEntry* status = out.find("todo//p/status")) {
            EXPECT_EQ(status->loading, c.loading) << c.name;
            EXPECT_EQ(status->failed, c.failed) << c.name;
            EXPECT_EQ(status->depth, 1) << c.name;
        }
    }
}

TEST(TaskListEntries, ATaskUnderTwoParentsHasTwoKeysAndExpandsInBoth)
{
    const Task shared = entryTask("s", TaskStatus::todo, 1);
    auto in = entryInputs({entryTask("p1"), entryTask("p2")});
    in.children.insert("p1", {shared});
    in.children.insert("p2", {shared});
    in.children.insert("s", {entryTask("g")});
    in.expandedIds = {"p1", "p2", "s"};
    const TaskListEntries out = buildTaskListEntries(in);
    const QString under1 = "todo/todo//p1/s";
    const QString under2 = "todo/todo//p2/s";
    ASSERT_TRUE(out.rowIndex.contains(under1));
    ASSERT_TRUE(out.rowIndex.contains(under2));
    EXPECT_EQ(out.rowParent.value(under1), "todo//p1");
    EXPECT_EQ(out.rowParent.value(under2), "todo//p2");
    // Expanding the one id opens both places.
    EXPECT_TRUE(out.find("row:todo/" + under1 + "/g"));
    EXPECT_TRUE(out.find("row:todo/" + under2 + "/g"));
    EXPECT_EQ(out.find("row:todo/" + under2 + "/g")->depth, 2);
    EXPECT_EQ(out.find("row:" + under2)->parentId, std::optional<QString>("p2"));
    EXPECT_EQ(out.visibleTasks.size(), out.rowKeys.size());
}

TEST(TaskListEntries, ACycleInTheParentLinksEndsAfterOneRepetition)
{
    auto in = entryInputs({entryTask("a")});
    in.children.insert("a", {entryTask("b")});
    in.children.insert("b", {entryTask("a")});
    in.expandedIds = {"a", "b"};
    const TaskListEntries out = buildTaskListEntries(in);
    EXPECT_EQ(out.rowKeys, (QStringList{"todo//a", "todo/todo//a/b", "todo/todo/todo//a/b/a"}));
}

TEST(TaskListEntries, SatellitesHangUnderExpandedTasksOnTheBoard)
{
    auto in = entryInputs({entryTask("p", TaskStatus::todo, 0, {"d1", "d2"})});
    in.expandedIds = {"p"};
    ChatRoom room;
    room.id = "r1";
    room.name = "Planning";
    in.roomsByTask.insert("p", {room});
    in.documentsWithChildren = {"d1"};
    in.expandedDocuments = {"d1", "d2"};
    const TaskListEntries out = buildTaskListEntries(in);
    EXPECT_EQ(keysOf(out), (QStringList{"duplicates", "group:todo", "row:todo//p", "todo//p/sat:chat:r1",
                                        "todo//p/sat:document:d1", "todo//p/sat:document:d1/children",
                                        "todo//p/sat:document:d2", "|composer:todo", "gap:todo"}));
    // Only a document with children expands.
    EXPECT_FALSE(out.find("todo//p/sat:document:d2")->isExpanded);
    EXPECT_EQ(out.find("todo//p/sat:chat:r1")->depth, 1);
    EXPECT_EQ(out.find("todo//p/sat:document:d2")->satellite->title, "Untitled");
}

TEST(TaskListEntries, TrashSeparatesEveryRowAndHasNoSatellitesComposersOrDuplicates)
{
    TaskListEntryInputs in;
    in.variant = TaskListVariant::trashed;
    in.tasks = {entryTask("a", TaskStatus::todo, 1, {"d1"}), entryTask("b", TaskStatus::todo, 3)};
    in.children.insert("a", {entryTask("a1"), entryTask("a2")});
    in.expandedIds = {"a", "b"};
    in.loadingChildren = {"b"};
    ChatRoom room;
    room.id = "r1";
    in.roomsByTask.insert("a", {room});
    in.mutedIds = {"a"};
    const TaskListEntries out = buildTaskListEntries(in);
    EXPECT_EQ(keysOf(out),
              (QStringList{"row://a", "|row:///a/a1", "|row:///a/a2", "|row://b", "|//b/status"}));
    EXPECT_FALSE(out.find("row://a")->isMuted);
    EXPECT_EQ(out.find("row:///a/a2")->depth, 1);
}

TEST(TaskListEntries, DocumentBatchAndChatLinkIds)
{
    const QList<Task> tasks{entryTask("a", TaskStatus::todo, 0, {"d2", "d1"}), entryTask("b", TaskStatus::todo, 0, {"d9"})};
    QHash<QString, QList<Task>> children;
    // A later copy of "a" (from the children) replaces the earlier one.
    children.insert("x", {entryTask("a", TaskStatus::todo, 0, {"d3"}), entryTask("c", TaskStatus::todo, 0, {"d4"})});
    EXPECT_EQ(documentIdsOfExpanded(tasks, children, {"a", "c"}), (QSet<QString>{"d3", "d4"}));
    EXPECT_TRUE(documentIdsOfExpanded(tasks, children, {}).isEmpty());

    QSet<QString> expanded;
    for (int i = 0; i < 250; ++i)
        expanded.insert(QString("t%1").arg(i, 3, 10, QLatin1Char('0')));
    const QStringList ids = chatLinkTaskIds(expanded);
    ASSERT_EQ(ids.size(), kTaskListChatLinkLimit);
    EXPECT_EQ(ids.front(), "t000");
    EXPECT_EQ(ids.back(), "t199");
}

TEST(TaskListEntries, ADocumentsChildrenAreItsCommentThreadsThenWhatItMentionsOnce)
{
    Document doc;
    doc.id = "d1";
    doc.content = "See " + buildMentionToken("task", "t1", "Ship it") + " and " + buildMentionToken("user", "u1", "Ada")
                  + ", " + buildMentionToken("doc", "d2", "Spec") + ", again " + buildMentionToken("task", "t1", "Ship it");
    ChatRoom discussion;
    discussion.id = "disc";
    discussion.documentId = QString("d1");
    ChatRoom thread;
    thread.id = "th1";
    thread.parentRoomId = QString("disc");
    ChatRoom unnamed;
    unnamed.id = "th2";
    unnamed.parentRoomId = QString("disc");
    unnamed.name = QString("  ");
    thread.name = QString("Intro wording");
    ChatRoom elsewhere;
    elsewhere.id = "th3";
    elsewhere.parentRoomId = QString("other");
    const QList<TaskListDocChild> children = taskListDocChildren(doc, {discussion, thread, unnamed, elsewhere});
    EXPECT_EQ(children, (QList<TaskListDocChild>{{"Intro wording", true}, {"Comment", true}, {"Ship it", false},
                                                  {"Spec", false}}));
    Document plain;
    plain.id = "d3";
    plain.content = "Nothing linked here, only " + buildMentionToken("user", "u1", "Ada");
    EXPECT_TRUE(taskListDocChildren(plain, {discussion, thread}).isEmpty());
}

} // namespace
} // namespace tolvik
