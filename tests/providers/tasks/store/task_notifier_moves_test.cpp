#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_store_group_writes.h"

#include "database/cache/app_databases_path.h"
#include "dev_backend.h"
#include "http_message.h"
#include "models/tasks/records/task_api_row.h"
#include "models/tasks/list/task_grouping.h"
#include "services/tasks/task_service.h"
#include "support/fixtures/task_store_deps.h"
#include "support/pump_until.h"
#include "support/fixtures/scratch_databases_folder.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

namespace tolvik {
namespace {

Json taskMovesTestBody(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

QStringList taskMovesTestIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

Task taskMovesTestTask(const QString& id, QStringList parents = {})
{
    TaskData data;
    data.id = id;
    data.title = id;
    data.parentLinkIds = std::move(parents);
    return Task(std::move(data));
}

TaskParentLink taskMovesTestLink(const QString& parentId, std::optional<QString> title,
                                 std::optional<QString> stage = std::nullopt)
{
    TaskParentLink link;
    link.parentId = parentId;
    link.parentTitle = std::move(title);
    link.stage = std::move(stage);
    return link;
}

} // namespace

// Ada moves and orders her tasks through a window's store over the stand-in.
class TaskMovesTest : public ::testing::Test
{
protected:
    TaskMovesTest()
    {
        TaskNotifierDeps deps = test::taskStoreTestDeps(process, ada, slots);
        store = std::make_unique<TaskNotifier>(std::move(deps));
        stopNotices = store->edits().listenNotices([this](const TaskNotice& notice) { notices.append(notice.text); });
    }

    ~TaskMovesTest() override
    {
        stopNotices();
        store.reset();
    }

    QString adaId() const { return ada.account().userId; }
    devbackend::DevBackend& backend() { return process.backend().backend(); }

    // A task of Ada's in the stand-in and in the store, under `parents`.
    Task seed(const QString& id, const QStringList& parents = {}, Json more = Json::object())
    {
        Json parentIds = Json::array();
        for (const QString& parent : parents)
            parentIds.push_back(parent.toStdString());
        Json row = Json{{"id", id.toStdString()},          {"title", QString(QStringLiteral("Task ") + id).toStdString()},
                        {"created_by", adaId().toStdString()}, {"status", "todo"},
                        {"priority", "medium"},              {"parent_ids", parentIds}};
        row.update(more);
        Json stored = devbackend::standInPutTask(backend().store(), row);
        stored["parent_link_ids"] = stored["parent_ids"];
        const Task task = taskFromApiRow(stored, process.clock().now());
        store->put({task});
        return task;
    }
    Task held(const QString& id) { return store->state().taskById(id).value(); }
    QStringList childIds(const QString& parentId)
    {
        return taskMovesTestIds(store->state().subtasksByParent.value(parentId));
    }
    QList<devbackend::HttpRequest> moves(const QString& taskId)
    {
        return backend().requestsTo(QStringLiteral("/api/v1/tasks/") + taskId + QStringLiteral("/hierarchy"), "PATCH");
    }
    QList<devbackend::HttpRequest> puts(const QString& taskId)
    {
        return backend().requestsTo(QStringLiteral("/api/v1/tasks/") + taskId, "PUT");
    }
    std::optional<SaveState> indicator(const QString& id)
    {
        const auto found = store->state().taskSaveStatuses.constFind(id);
        if (found == store->state().taskSaveStatuses.constEnd())
            return std::nullopt;
        return *found;
    }
    void breakMoves(const QString& taskId, devbackend::ScriptedAnswer answer)
    {
        backend().overrideRoute("PATCH", QStringLiteral("/api/v1/tasks/") + taskId + QStringLiteral("/hierarchy"),
                                answer);
    }

    test::ScratchDatabasesFolder folder;
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TaskService& service = TaskService::of(ada.session());
    AccountSlots slots;
    QStringList notices;
    std::function<void()> stopNotices = [] {};
    std::unique_ptr<TaskNotifier> store;
};

TEST_F(TaskMovesTest, RefusedMovesChangeNothingAndSendNothing)
{
    seed(QStringLiteral("root"));
    seed(QStringLiteral("child"), {QStringLiteral("root")});
    seed(QStringLiteral("grandchild"), {QStringLiteral("child")});
    store->setSubtasks(QStringLiteral("root"), {held(QStringLiteral("child"))});

    struct Case
    {
        const char* name;
        QString taskId;
        std::optional<QString> target;
        TaskMoveOptions options;
        QStringList shown;
    };
    const QList<Case> cases{
        {"under its own grandchild", QStringLiteral("root"), QStringLiteral("grandchild"), {},
         {QStringLiteral("A task cannot be moved inside its own descendants")}},
        {"under its grandchild, silently", QStringLiteral("root"), QStringLiteral("grandchild"), {.silent = true}, {}},
        {"under itself", QStringLiteral("child"), QStringLiteral("child"), {}, {}},
        {"adding without a target", QStringLiteral("child"), std::nullopt, {.add = true}, {}},
        {"a task the store does not hold", QStringLiteral("elsewhere"), QStringLiteral("root"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        const TaskState before = store->state();
        EXPECT_FALSE(test::waitForTask(store->moves().moveHierarchy(c.taskId, std::nullopt, c.target, c.options)));
        EXPECT_EQ(store->state(), before);
        EXPECT_EQ(notices, c.shown);
        EXPECT_TRUE(moves(c.taskId).isEmpty());
    }
}

TEST_F(TaskMovesTest, AMoveShowsAtOnceThenTakesTheServersAnswer)
{
    seed(QStringLiteral("from"));
    seed(QStringLiteral("to"), {}, Json{{"planning_role", "project"}});
    seed(QStringLiteral("a"), {QStringLiteral("from")}, Json{{"position", 1}});
    const Task moving = seed(QStringLiteral("t"), {QStringLiteral("from")}, Json{{"position", 2}});
    seed(QStringLiteral("b"), {QStringLiteral("from")}, Json{{"position", 3}});
    seed(QStringLiteral("x"), {QStringLiteral("to")}, Json{{"position", 1}});
    seed(QStringLiteral("y"), {QStringLiteral("to")}, Json{{"position", 2}});
    ASSERT_TRUE(test::waitForTask(store->loadSubtasks(QStringLiteral("from"))));
    ASSERT_TRUE(test::waitForTask(store->loadSubtasks(QStringLiteral("to"))));
    ASSERT_EQ(childIds(QStringLiteral("from")), (QStringList{"a", "t", "b"}));
    process.clock().advanceMs(60'000);

    QCoro::Task<bool> pending = store->moves().moveHierarchy(
        QStringLiteral("t"), QStringLiteral("from"), QStringLiteral("to"), {.beforeTaskId = QStringLiteral("y")});
    ASSERT_FALSE(pending.isReady()) << "the move waits for the server";
    EXPECT_EQ(held(QStringLiteral("t"))->parentLinkIds, QStringList{QStringLiteral("to")});
    ASSERT_EQ(held(QStringLiteral("t"))->parentLinks.size(), 1);
    EXPECT_EQ(held(QStringLiteral("t"))->parentLinks.first().parentTitle, QStringLiteral("Task to"));
    EXPECT_EQ(held(QStringLiteral("t"))->parentLinks.first().parentPlanningRole, TaskPlanningRole::project);
    EXPECT_EQ(store->state().parentMissionsByTask.value(QStringLiteral("t")), QStringList{QStringLiteral("to")});
    EXPECT_EQ(childIds(QStringLiteral("from")), (QStringList{"a", "b"}));
    EXPECT_EQ(childIds(QStringLiteral("to")), (QStringList{"x", "t", "y"}));
    EXPECT_EQ(indicator(QStringLiteral("t")), (SaveState{SaveStatus::saving, std::nullopt}));

    EXPECT_TRUE(test::waitForTask(std::move(pending)));
    ASSERT_EQ(moves(QStringLiteral("t")).size(), 1);
    EXPECT_EQ(taskMovesTestBody(moves(QStringLiteral("t")).first()),
              (Json{{"source_parent_id", "from"}, {"target_parent_id", "to"}, {"mode", "move"},
                    {"before_task_id", "y"}}));
    EXPECT_EQ(devbackend::standInTaskRow(backend().store(), QStringLiteral("t")).value()["parent_ids"],
              Json::array({"to"}));
    const Task after = held(QStringLiteral("t"));
    EXPECT_EQ(after->parentLinkIds, QStringList{QStringLiteral("to")});
    EXPECT_EQ(after->parentLinks.first().parentTitle, QStringLiteral("Task to")) << "the local title fills the gap";
    EXPECT_GT(after->updatedAt, moving->updatedAt) << "the server's update time";
    // Both lists were read again from the server.
    EXPECT_EQ(childIds(QStringLiteral("from")), (QStringList{"a", "b"}));
    EXPECT_TRUE(childIds(QStringLiteral("to")).contains(QStringLiteral("t")));
    EXPECT_EQ(indicator(QStringLiteral("t")), (SaveState{SaveStatus::saved, std::nullopt}));
    EXPECT_TRUE(notices.isEmpty());
}

// The indicator follows the move's own answer: the lists read again after it are not part of the save.
TEST_F(TaskMovesTest, AMoveShowsSavedOnceAnsweredWhileTheListsAreStillRead)
{
    seed(QStringLiteral("from"));
    seed(QStringLiteral("to"));
    seed(QStringLiteral("t"), {QStringLiteral("from")});
    ASSERT_TRUE(test::waitForTask(store->loadSubtasks(QStringLiteral("from"))));
    ASSERT_TRUE(test::waitForTask(store->loadSubtasks(QStringLiteral("to"))));
    backend().holdAnswers("GET", QStringLiteral("/api/v1/tasks"));

    QCoro::Task<bool> pending =
        store->moves().moveHierarchy(QStringLiteral("t"), QStringLiteral("from"), QStringLiteral("to"));
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() > 0; })) << "the move was answered";
    EXPECT_EQ(moves(QStringLiteral("t")).size(), 1);
    EXPECT_FALSE(pending.isReady());
    EXPECT_EQ(indicator(QStringLiteral("t")), (SaveState{SaveStatus::saved, std::nullopt}));

    backend().stopHolding();
    EXPECT_TRUE(test::waitForTask(std::move(pending)));
    EXPECT_EQ(indicator(QStringLiteral("t")), (SaveState{SaveStatus::saved, std::nullopt}));
    EXPECT_TRUE(childIds(QStringLiteral("to")).contains(QStringLiteral("t")));
}

TEST_F(TaskMovesTest, AFailedMovePutsTheHierarchyBackAndShowsCouldNotMoveTask)
{
    struct Case
    {
        const char* name;
        devbackend::ScriptedAnswer answer;
        bool silent;
    };
    const QList<Case> cases{
        {"a server error",
         devbackend::ScriptedAnswer::json(
             500, Json{{"error", {{"code", "boom"}, {"message", "Server fell over"}, {"details", Json::object()}}}}),
         false},
        {"a success without the task", devbackend::ScriptedAnswer::json(200, Json{{"data", nullptr}}), false},
        {"a silent move", devbackend::ScriptedAnswer::json(503, Json::object()), true},
    };
    seed(QStringLiteral("from"));
    seed(QStringLiteral("to"));
    seed(QStringLiteral("sibling"), {QStringLiteral("from")});
    for (int n = 1; n <= cases.size(); ++n)
        seed(QStringLiteral("t%1").arg(n), {QStringLiteral("from")});
    // The list read gives the store its map of resolved parents.
    ASSERT_TRUE(test::waitForTask(store->list().loadTasks(true, true)));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("t%1").arg(++n);
        Task task = held(id);
        task.edit().parentLinks = {taskMovesTestLink(QStringLiteral("from"), QStringLiteral("From"),
                                                     QStringLiteral("review"))};
        store->put({task});
        store->setSubtasks(QStringLiteral("from"), {held(QStringLiteral("sibling")), task});
        store->setSubtasks(QStringLiteral("to"), {});
        const QHash<QString, QStringList> parentMap = store->state().parentMissionsByTask;
        ASSERT_EQ(parentMap.value(id), QStringList{QStringLiteral("from")});
        notices.clear();
        breakMoves(id, c.answer);

        EXPECT_FALSE(test::waitForTask(
            store->moves().moveHierarchy(id, QStringLiteral("from"), QStringLiteral("to"), {.silent = c.silent})));
        EXPECT_EQ(held(id)->parentLinkIds, QStringList{QStringLiteral("from")});
        EXPECT_EQ(held(id)->parentLinks, task->parentLinks) << "the stage of the link too";
        EXPECT_EQ(store->state().parentMissionsByTask, parentMap);
        EXPECT_EQ(childIds(QStringLiteral("from")), (QStringList{QStringLiteral("sibling"), id}));
        EXPECT_EQ(childIds(QStringLiteral("to")), QStringList{});
        EXPECT_EQ(indicator(id), (SaveState{SaveStatus::error, QStringLiteral("Could not move task")}));
        EXPECT_EQ(notices, c.silent ? QStringList{} : QStringList{QStringLiteral("Could not move task")});
    }
}

TEST_F(TaskMovesTest, AnEditMadeWhileAMoveIsOnItsWayOutlivesItsAnswerAndItsUndo)
{
    seed(QStringLiteral("from"));
    seed(QStringLiteral("to"));
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the move fails" : "the move lands");
        const QString id = fails ? QStringLiteral("failing") : QStringLiteral("landing");
        seed(id, {QStringLiteral("from")});
        store->setSubtasks(QStringLiteral("from"), {held(id)});
        if (fails)
            breakMoves(id, devbackend::ScriptedAnswer::json(500, Json::object()));

        QCoro::Task<bool> pending = store->moves().moveHierarchy(id, QStringLiteral("from"), QStringLiteral("to"));
        ASSERT_FALSE(pending.isReady());
        store->edits().setTaskTitleLocal(id, QStringLiteral("Renamed meanwhile"));
        EXPECT_EQ(test::waitForTask(std::move(pending)), !fails);

        EXPECT_EQ(held(id)->title, QStringLiteral("Renamed meanwhile"));
        EXPECT_EQ(held(id)->parentLinkIds, fails ? QStringList{QStringLiteral("from")} : QStringList{QStringLiteral("to")});
        const QString parent = fails ? QStringLiteral("from") : QStringLiteral("to");
        const QList<Task> children = store->state().subtasksByParent.value(parent);
        ASSERT_EQ(children.size(), 1);
        EXPECT_EQ(children.first()->title, QStringLiteral("Renamed meanwhile")) << "the copy in the child list too";
    }
}

TEST_F(TaskMovesTest, AParentWithoutLoadedChildrenShowsTheMovedTaskAsItsOnlyChildOnlyWhenItHasNone)
{
    struct Case
    {
        const char* name;
        Json parent;
        bool listMade;
    };
    const QList<Case> cases{
        {"a count of 0", Json{{"subtask_count", 0}}, true},
        {"no count", Json::object(), true},
        {"children not loaded", Json{{"subtask_count", 3}}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString parent = QStringLiteral("p%1").arg(++n);
        const QString id = QStringLiteral("t%1").arg(n);
        seed(parent, {}, c.parent);
        seed(id);
        // The answer comes later: what shows before it is what the move showed at once.
        devbackend::ScriptedAnswer late = devbackend::ScriptedAnswer::json(500, Json::object());
        late.delayMs = 1000;
        breakMoves(id, late);
        QCoro::Task<bool> pending = store->moves().moveHierarchy(id, std::nullopt, parent);
        ASSERT_FALSE(pending.isReady());
        EXPECT_EQ(store->state().subtasksByParent.contains(parent), c.listMade);
        if (c.listMade)
            EXPECT_EQ(childIds(parent), QStringList{id});
        EXPECT_EQ(held(id)->parentLinkIds, QStringList{parent});
        ASSERT_TRUE(test::pumpUntil([&] { return !moves(id).isEmpty(); })) << "the move reached the server";
        process.clock().advanceMs(1000);
        EXPECT_FALSE(test::waitForTask(std::move(pending)));
        EXPECT_FALSE(store->state().subtasksByParent.contains(parent)) << "the undo takes the made list away";
    }
}

TEST_F(TaskMovesTest, AddingAParentKeepsTheFirstAndRemovingTheOnlyOneLeavesNone)
{
    seed(QStringLiteral("first"));
    seed(QStringLiteral("second"));
    seed(QStringLiteral("t"), {QStringLiteral("first")});

    EXPECT_TRUE(test::waitForTask(
        store->moves().moveHierarchy(QStringLiteral("t"), std::nullopt, QStringLiteral("second"), {.add = true})));
    EXPECT_EQ(held(QStringLiteral("t"))->parentLinkIds, (QStringList{"first", "second"}));
    EXPECT_EQ(store->state().parentMissionsByTask.value(QStringLiteral("t")), (QStringList{"first", "second"}));
    EXPECT_EQ(taskMovesTestBody(moves(QStringLiteral("t")).last())["mode"], "add");

    EXPECT_TRUE(
        test::waitForTask(store->moves().moveHierarchy(QStringLiteral("t"), QStringLiteral("first"), std::nullopt)));
    EXPECT_TRUE(
        test::waitForTask(store->moves().moveHierarchy(QStringLiteral("t"), QStringLiteral("second"), std::nullopt)));
    EXPECT_TRUE(held(QStringLiteral("t"))->parentLinkIds.isEmpty());
    EXPECT_TRUE(held(QStringLiteral("t"))->parentLinks.isEmpty());
    EXPECT_FALSE(store->state().parentMissionsByTask.contains(QStringLiteral("t")));
    EXPECT_EQ(devbackend::standInTaskRow(backend().store(), QStringLiteral("t")).value()["parent_ids"], Json::array());
}

TEST_F(TaskMovesTest, ReorderingTopLevelSiblingsWritesEachChangedPositionInOrderAndRollsBackOnlyARefusedOne)
{
    // Equal positions leave no room: the siblings are renumbered.
    seed(QStringLiteral("a"), {}, Json{{"position", 1}});
    seed(QStringLiteral("b"), {}, Json{{"position", 1}});
    seed(QStringLiteral("c"), {}, Json{{"position", 1}});
    const QList<Task> siblings{held(QStringLiteral("a")), held(QStringLiteral("b")), held(QStringLiteral("c"))};
    backend().overrideRoute("PUT", QStringLiteral("/api/v1/tasks/b"),
                            devbackend::ScriptedAnswer::json(500, Json::object()));

    QCoro::Task<bool> pending =
        store->moves().reorderOccurrence(QStringLiteral("c"), QStringLiteral("a"), std::nullopt, siblings);
    // c, a, b: c keeps 1, a and b move to 2 and 3, shown before anything is answered.
    EXPECT_EQ(held(QStringLiteral("a"))->position, 2.0);
    EXPECT_EQ(held(QStringLiteral("b"))->position, 3.0);
    EXPECT_TRUE(test::waitForTask(std::move(pending)));

    EXPECT_TRUE(puts(QStringLiteral("c")).isEmpty());
    ASSERT_EQ(puts(QStringLiteral("a")).size(), 1);
    EXPECT_EQ(taskMovesTestBody(puts(QStringLiteral("a")).first()), (Json{{"position", 2.0}}));
    ASSERT_EQ(puts(QStringLiteral("b")).size(), 1);
    EXPECT_EQ(taskMovesTestBody(puts(QStringLiteral("b")).first()), (Json{{"position", 3.0}}));
    const QList<devbackend::HttpRequest> log = backend().requestLog();
    const auto at = [&log](const QString& path) {
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (log.at(i).method == "PUT" && log.at(i).path == path)
                return i;
        }
        return qsizetype(-1);
    };
    EXPECT_LT(at(QStringLiteral("/api/v1/tasks/a")), at(QStringLiteral("/api/v1/tasks/b"))) << "in the list's order";

    EXPECT_EQ(held(QStringLiteral("a"))->position, 2.0);
    EXPECT_EQ(held(QStringLiteral("b"))->position, 1.0) << "the refused write puts its old position back";
    EXPECT_TRUE(moves(QStringLiteral("c")).isEmpty());
}

TEST_F(TaskMovesTest, ARefusedPositionWriteOfATaskThatHadNoPositionLeavesItWithoutOne)
{
    seed(QStringLiteral("a"));
    seed(QStringLiteral("b"));
    const QList<Task> siblings{held(QStringLiteral("a")), held(QStringLiteral("b"))};
    backend().overrideRoute("PUT", QStringLiteral("/api/v1/tasks/a"),
                            devbackend::ScriptedAnswer::json(500, Json::object()));

    EXPECT_TRUE(test::waitForTask(
        store->moves().reorderOccurrence(QStringLiteral("b"), QStringLiteral("a"), std::nullopt, siblings)));
    ASSERT_EQ(puts(QStringLiteral("a")).size(), 1);
    ASSERT_EQ(puts(QStringLiteral("b")).size(), 1);
    EXPECT_EQ(held(QStringLiteral("a"))->position, std::nullopt);
    EXPECT_EQ(held(QStringLiteral("b"))->position, 1.0);
}

TEST_F(TaskMovesTest, ReorderingUnderAParentIsOneMoveWithinIt)
{
    seed(QStringLiteral("p"));
    seed(QStringLiteral("a"), {QStringLiteral("p")}, Json{{"position", 1}});
    seed(QStringLiteral("b"), {QStringLiteral("p")}, Json{{"position", 2}});
    ASSERT_TRUE(test::waitForTask(store->loadSubtasks(QStringLiteral("p"))));

    EXPECT_TRUE(test::waitForTask(
        store->moves().reorderOccurrence(QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("p"),
                                         store->state().subtasksByParent.value(QStringLiteral("p")))));
    ASSERT_EQ(moves(QStringLiteral("b")).size(), 1);
    EXPECT_EQ(taskMovesTestBody(moves(QStringLiteral("b")).first()),
              (Json{{"source_parent_id", "p"}, {"target_parent_id", "p"}, {"mode", "move"}, {"before_task_id", "a"}}));
    EXPECT_TRUE(puts(QStringLiteral("a")).isEmpty());
    EXPECT_TRUE(puts(QStringLiteral("b")).isEmpty());
    EXPECT_EQ(held(QStringLiteral("b"))->parentLinkIds, QStringList{QStringLiteral("p")});
}

TEST_F(TaskMovesTest, ADropOntoAGroupWritesThroughTheStoreAndAnswersWhatItKept)
{
    seed(QStringLiteral("proj"), {}, Json{{"planning_role", "project"}});
    const Task task = seed(QStringLiteral("t"));
    TaskStoreGroupWrites writes(*store, [this] { return std::optional<QString>(adaId()); });

    TaskGroup project;
    project.groupBy = TaskGroupBy::project;
    project.key = QStringLiteral("proj");
    project.meta.projectId = QStringLiteral("proj");
    EXPECT_TRUE(test::waitForTask(applyGroupToTask(task, project, writes)));
    EXPECT_EQ(held(QStringLiteral("t"))->parentLinkIds, QStringList{QStringLiteral("proj")});
    ASSERT_EQ(moves(QStringLiteral("t")).size(), 1);

    // A refused priority write answers false, not a silent success.
    backend().overrideRoute("PUT", QStringLiteral("/api/v1/tasks/t"), devbackend::ScriptedAnswer::json(500, Json::object()));
    TaskGroup urgent;
    urgent.groupBy = TaskGroupBy::priority;
    urgent.key = QStringLiteral("urgent");
    urgent.meta.priority = TaskPriority::urgent;
    EXPECT_FALSE(test::waitForTask(applyGroupToTask(held(QStringLiteral("t")), urgent, writes)));
    EXPECT_EQ(held(QStringLiteral("t"))->priority, TaskPriority::medium);
}

// The catch-all "no project" group takes a task out of all its parents, on the server too: the
// answer the store settles on has none.
TEST_F(TaskMovesTest, ADropOntoNoProjectLeavesTheTaskAtTheTopLevel)
{
    seed(QStringLiteral("proj"), {}, Json{{"planning_role", "project"}});
    seed(QStringLiteral("other"));
    const Task task = seed(QStringLiteral("t"), {QStringLiteral("proj"), QStringLiteral("other")});
    store->setSubtasks(QStringLiteral("proj"), {task});
    TaskStoreGroupWrites writes(*store, [this] { return std::optional<QString>(adaId()); });

    TaskGroup none;
    none.groupBy = TaskGroupBy::project;
    none.key = kTaskCatchAllGroupKey;
    EXPECT_TRUE(test::waitForTask(applyGroupToTask(task, none, writes)));
    ASSERT_EQ(moves(QStringLiteral("t")).size(), 1);
    EXPECT_EQ(taskMovesTestBody(moves(QStringLiteral("t")).last())["mode"], "move");
    EXPECT_TRUE(held(QStringLiteral("t"))->parentLinkIds.isEmpty());
    EXPECT_FALSE(store->state().parentMissionsByTask.contains(QStringLiteral("t")));
    EXPECT_TRUE(childIds(QStringLiteral("proj")).isEmpty());
    EXPECT_EQ(devbackend::standInTaskRow(backend().store(), QStringLiteral("t")).value()["parent_ids"], Json::array());
}

TEST(TaskChildListsTest, OnlyListsAlreadyThereChangeAndEachParentPlacesTheTaskItsOwnWay)
{
    const Task t = taskMovesTestTask(QStringLiteral("t"));
    const Task a = taskMovesTestTask(QStringLiteral("a"));
    const Task b = taskMovesTestTask(QStringLiteral("b"));
    QMap<QString, QList<Task>> lists{{QStringLiteral("left"), {a, t, b}},
                                     {QStringLiteral("kept"), {a, b, t}},
                                     {QStringLiteral("target"), {a, b}}};
    struct Case
    {
        const char* name;
        std::optional<QString> before;
        QStringList target;
    };
    const QList<Case> cases{
        {"before a sibling", QStringLiteral("b"), {"a", "t", "b"}},
        {"before a sibling not in the list", QStringLiteral("elsewhere"), {"a", "b", "t"}},
        {"at the end", std::nullopt, {"a", "b", "t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QMap<QString, QList<Task>> out =
            reconcileTaskChildLists(lists, t, {QStringLiteral("kept"), QStringLiteral("target"), QStringLiteral("unloaded")},
                                    c.before, QStringLiteral("target"));
        EXPECT_EQ(taskMovesTestIds(out.value(QStringLiteral("target"))), c.target);
        EXPECT_EQ(taskMovesTestIds(out.value(QStringLiteral("left"))), (QStringList{"a", "b"}));
        EXPECT_EQ(taskMovesTestIds(out.value(QStringLiteral("kept"))), (QStringList{"a", "b", "t"}));
        EXPECT_FALSE(out.contains(QStringLiteral("unloaded")));
    }
    // A parent it stays under keeps it where it was, the index clamped to the shorter list.
    const QMap<QString, QList<Task>> kept = reconcileTaskChildLists(
        {{QStringLiteral("kept"), {t, a, b}}}, t, {QStringLiteral("kept")}, std::nullopt, QStringLiteral("other"));
    EXPECT_EQ(taskMovesTestIds(kept.value(QStringLiteral("kept"))), (QStringList{"t", "a", "b"}));
}

TEST(TaskParentLinksTest, MergedLinksTakeTheServersTextsFilledFromTheLocalOnesWithoutStages)
{
    TaskParentLink server = taskMovesTestLink(QStringLiteral("p1"), QStringLiteral("Server title"));
    TaskParentLink bare = taskMovesTestLink(QStringLiteral("p2"), std::nullopt);
    TaskParentLink local1 = taskMovesTestLink(QStringLiteral("p1"), QStringLiteral("Local title"), QStringLiteral("review"));
    local1.parentPlanningRole = TaskPlanningRole::project;
    const TaskParentLink local2 = taskMovesTestLink(QStringLiteral("p2"), QStringLiteral("Local two"));

    const QList<TaskParentLink> merged = mergeParentLinks({QStringLiteral("p2"), QStringLiteral("p1"), QStringLiteral("p3")},
                                                          {server, bare}, {local1, local2});
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged.at(0).parentId, QStringLiteral("p2"));
    EXPECT_EQ(merged.at(0).parentTitle, QStringLiteral("Local two"));
    EXPECT_EQ(merged.at(1).parentTitle, QStringLiteral("Server title"));
    EXPECT_EQ(merged.at(1).parentPlanningRole, TaskPlanningRole::project);
    EXPECT_FALSE(merged.at(1).stage);
    EXPECT_EQ(merged.at(2), taskMovesTestLink(QStringLiteral("p3"), std::nullopt));
}

TEST(TaskMoveCycleTest, TheResolvedParentsWinOverTheTasksOwnLinks)
{
    const QList<Task> tasks{taskMovesTestTask(QStringLiteral("root")),
                            taskMovesTestTask(QStringLiteral("child"), {QStringLiteral("root")}),
                            taskMovesTestTask(QStringLiteral("grandchild"), {QStringLiteral("child")})};
    EXPECT_TRUE(taskMoveWouldCycle(tasks, {}, QStringLiteral("root"), QStringLiteral("grandchild")));
    EXPECT_TRUE(taskMoveWouldCycle(tasks, {}, QStringLiteral("root"), QStringLiteral("root")));
    EXPECT_FALSE(taskMoveWouldCycle(tasks, {}, QStringLiteral("grandchild"), QStringLiteral("root")));
    // The list says the grandchild now sits elsewhere: no loop through it.
    EXPECT_FALSE(taskMoveWouldCycle(tasks, {{QStringLiteral("grandchild"), {QStringLiteral("other")}}},
                                    QStringLiteral("root"), QStringLiteral("grandchild")));
    // A loop already in the data ends the walk.
    const QList<Task> looped{taskMovesTestTask(QStringLiteral("x"), {QStringLiteral("y")}),
                             taskMovesTestTask(QStringLiteral("y"), {QStringLiteral("x")})};
    EXPECT_FALSE(taskMoveWouldCycle(looped, {}, QStringLiteral("x"), QStringLiteral("z")));
}

// The walk follows the resolved parents of tasks the list does not hold (loaded children) and
// the own links of many listed tasks without an entry, through shared ancestors.
TEST(TaskMoveCycleTest, LoopsAreFoundThroughChildListsAndLongChainsOfOwnLinks)
{
    const QList<Task> roots{taskMovesTestTask(QStringLiteral("root"))};
    const QHash<QString, QStringList> resolved{{QStringLiteral("child"), {QStringLiteral("root")}},
                                               {QStringLiteral("grandchild"), {QStringLiteral("child")}}};
    EXPECT_TRUE(taskMoveWouldCycle(roots, resolved, QStringLiteral("root"), QStringLiteral("grandchild")));
    EXPECT_TRUE(taskMoveWouldCycle(roots, resolved, QStringLiteral("child"), QStringLiteral("grandchild")));
    EXPECT_FALSE(taskMoveWouldCycle(roots, resolved, QStringLiteral("grandchild"), QStringLiteral("child")));

    // A diamond above a chain of 20, every link the task's own: past the first few look-ups.
    QList<Task> chain{taskMovesTestTask(QStringLiteral("top")),
                      taskMovesTestTask(QStringLiteral("left"), {QStringLiteral("top")}),
                      taskMovesTestTask(QStringLiteral("right"), {QStringLiteral("top")}),
                      taskMovesTestTask(QStringLiteral("c0"), {QStringLiteral("left"), QStringLiteral("right")})};
    for (int n = 1; n < 20; ++n)
        chain.append(taskMovesTestTask(QStringLiteral("c%1").arg(n), {QStringLiteral("c%1").arg(n - 1)}));
    for (const char* ancestor : {"top", "left", "right", "c0", "c10"}) {
        SCOPED_TRACE(ancestor);
        EXPECT_TRUE(taskMoveWouldCycle(chain, {}, QString::fromLatin1(ancestor), QStringLiteral("c19")));
    }
    EXPECT_FALSE(taskMoveWouldCycle(chain, {}, QStringLiteral("c19"), QStringLiteral("top")));
    EXPECT_FALSE(taskMoveWouldCycle(chain, {}, QStringLiteral("elsewhere"), QStringLiteral("c19")));

    // A loop in the data, reached on the way up, ends the walk with or without a branch.
    const QHash<QString, QStringList> looped{{QStringLiteral("a"), {QStringLiteral("b")}},
                                             {QStringLiteral("b"), {QStringLiteral("a")}},
                                             {QStringLiteral("fork"), {QStringLiteral("a"), QStringLiteral("b")}}};
    EXPECT_FALSE(taskMoveWouldCycle({}, looped, QStringLiteral("t"), QStringLiteral("a")));
    EXPECT_FALSE(taskMoveWouldCycle({}, looped, QStringLiteral("t"), QStringLiteral("fork")));
    EXPECT_TRUE(taskMoveWouldCycle({}, looped, QStringLiteral("b"), QStringLiteral("fork")));
}

} // namespace tolvik
