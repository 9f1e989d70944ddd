#include "providers/tasks/store/task_notifier.h"

#include "database/cache/app_databases_path.h"
#include "database/tasks/task_cache_helper.h"
#include "dev_backend.h"
#include "http_message.h"
#include "models/tasks/records/task_api_row.h"
#include "services/account/account_cleanup.h"
#include "services/tasks/task_service.h"
#include "support/fixtures/task_store_deps.h"
#include "support/pump_until.h"
#include "support/fixtures/scratch_databases_folder.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

QStringList taskTrashTestIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

Task taskTrashTestTask(const QString& id, const QStringList& parents = {})
{
    Task task;
    task.edit().id = id;
    task.edit().title = id;
    task.edit().parentLinkIds = parents;
    return task;
}

} // namespace

TEST(TaskSubtreeSnapshotTest, ReinsertingPutsEachTaskAtItsIndexOnceAndAtTheEndWhenTheListShrank)
{
    const Task a = taskTrashTestTask(QStringLiteral("a"));
    const Task b = taskTrashTestTask(QStringLiteral("b"));
    const Task c = taskTrashTestTask(QStringLiteral("c"));
    const Task x = taskTrashTestTask(QStringLiteral("x"));
    struct Case
    {
        const char* what;
        QList<Task> list;
        QMap<qsizetype, Task> positions;
        QStringList expected;
    };
    const QList<Case> cases{
        {"in place, rising order", {b}, {{0, a}, {2, c}}, {"a", "b", "c"}},
        {"held again meanwhile: not doubled", {a, b}, {{0, a}, {2, c}}, {"a", "b", "c"}},
        {"the list became shorter", {}, {{3, x}}, {"x"}},
        {"nothing to put back", {a}, {}, {"a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taskTrashTestIds(taskListWithReinserted(c.list, c.positions)), c.expected) << c.what;
}

// Ada deletes, undoes and restores her tasks through a store over the stand-in.
class TaskTrashTest : public ::testing::Test
{
protected:
    TaskTrashTest()
    {
        acme = backend().createTeam(QStringLiteral("Acme"), QStringLiteral("company"), adaId());
        store = makeStore();
    }

    ~TaskTrashTest() override
    {
        stopNotices();
        stopAnnouncements();
        store.reset();
    }

    std::unique_ptr<TaskNotifier> makeStore(bool withCache = true)
    {
        TaskNotifierDeps deps = test::taskStoreTestDeps(process, ada, slots);
        if (!withCache)
            deps.cache = nullptr;
        deps.workspaceId = [this] { return workspace; };
        deps.isOnline = [this] { return online; };
        auto made = std::make_unique<TaskNotifier>(std::move(deps));
        stopNotices = made->edits().listenNotices([this](const TaskNotice& notice) { notices.append(notice); });
        stopAnnouncements = made->edits().listenAnnouncements([this](const QString& text) { announced.append(text); });
        return made;
    }

    QString adaId() const { return ada.account().userId; }
    devbackend::DevBackend& backend() { return process.backend().backend(); }
    devbackend::Store& backendStore() { return backend().store(); }
    QList<devbackend::HttpRequest> requests(const QString& path, const QByteArray& method)
    {
        return backend().requestsTo(QStringLiteral("/api/v1/tasks/") + path, method);
    }
    bool trashedOnServer(const QString& id)
    {
        const std::optional<Json> row = devbackend::standInTaskRow(backendStore(), id);
        return row && row->contains("deleted_at") && !(*row)["deleted_at"].is_null();
    }
    void seedOnServer(const QString& id, Json more = Json::object())
    {
        Json row = Json{{"id", id.toStdString()}, {"title", id.toStdString()}, {"created_by", adaId().toStdString()}};
        row.update(more);
        devbackend::standInPutTask(backendStore(), row);
    }
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const TaskNotice& notice : notices)
            texts.append(notice.text);
        return texts;
    }
    QList<TaskQueueRow> queuedRows()
    {
        return test::waitForTask(ada.session().taskCache().getPendingOfflineTasksFor());
    }

    // "top" holds s1, p, s2; p holds c1 and c2 (c2 also sits under "other"); c1 holds g.
    // Deleting p takes p, c1 and g: c2 has a parent outside.
    void seedFamily()
    {
        seedOnServer(QStringLiteral("p"), Json{{"parent_ids", Json::array({"top"})}});
        const Task top = taskTrashTestTask(QStringLiteral("top"));
        const Task s1 = taskTrashTestTask(QStringLiteral("s1"), {QStringLiteral("top")});
        const Task p = taskTrashTestTask(QStringLiteral("p"), {QStringLiteral("top")});
        const Task s2 = taskTrashTestTask(QStringLiteral("s2"), {QStringLiteral("top")});
        const Task c1 = taskTrashTestTask(QStringLiteral("c1"), {QStringLiteral("p")});
        const Task c2 = taskTrashTestTask(QStringLiteral("c2"), {QStringLiteral("p"), QStringLiteral("other")});
        const Task g = taskTrashTestTask(QStringLiteral("g"), {QStringLiteral("c1")});
        const Task other = taskTrashTestTask(QStringLiteral("other"));
        store->put({top, s1, p, s2, c1, c2, g, other});
        store->setSubtasks(QStringLiteral("top"), {s1, p, s2});
        store->setSubtasks(QStringLiteral("p"), {c1, c2});
        store->setSubtasks(QStringLiteral("c1"), {g});
        store->setSubtasks(QStringLiteral("other"), {c2});
    }
    QMap<QString, QStringList> childIds() const
    {
        QMap<QString, QStringList> ids;
        const QMap<QString, QList<Task>>& children = store->state().subtasksByParent;
        for (auto it = children.cbegin(); it != children.cend(); ++it)
            ids.insert(it.key(), taskTrashTestIds(it.value()));
        return ids;
    }
    const QStringList kAllIds{"top", "s1", "p", "s2", "c1", "c2", "g", "other"};
    const QMap<QString, QStringList> kAllChildren{
        {"top", {"s1", "p", "s2"}}, {"p", {"c1", "c2"}}, {"c1", {"g"}}, {"other", {"c2"}}};

    test::ScratchDatabasesFolder folder;
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TaskService& service = TaskService::of(ada.session());
    AccountSlots slots;
    QString acme;
    std::optional<QString> workspace;
    bool online = true;
    QList<TaskNotice> notices;
    QStringList announced;
    std::function<void()> stopNotices = [] {};
    std::function<void()> stopAnnouncements = [] {};
    std::unique_ptr<TaskNotifier> store;
};

TEST_F(TaskTrashTest, DeletingAParentTakesItsHeldSubtreeOutEverywhereAndUndoPutsEachBackInPlace)
{
    seedFamily();
    store->selectTask(store->state().taskById(QStringLiteral("g")));

    ASSERT_TRUE(test::waitForTask(store->trash().deleteTask(QStringLiteral("p"))));
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), (QStringList{"top", "s1", "s2", "c2", "other"}));
    EXPECT_EQ(childIds(), (QMap<QString, QStringList>{{"top", {"s1", "s2"}}, {"other", {"c2"}}}));
    EXPECT_FALSE(store->state().selectedTask) << "the selection was inside the subtree";
    EXPECT_EQ(requests(QStringLiteral("p"), "DELETE").size(), 1);
    EXPECT_TRUE(trashedOnServer(QStringLiteral("p")));
    EXPECT_TRUE(queuedRows().isEmpty()) << "the journal row goes once the delete landed";
    ASSERT_EQ(noticeTexts(), QStringList{QStringLiteral("Task deleted")});
    EXPECT_EQ(notices[0].durationMs, 10000);
    ASSERT_TRUE(notices[0].undo);
    EXPECT_TRUE(notices[0].retryOnRefusal);

    // The message's own undo.
    EXPECT_EQ(test::waitForTask(notices[0].undo()), std::nullopt);
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), kAllIds);
    EXPECT_EQ(childIds(), kAllChildren);
    EXPECT_EQ(requests(QStringLiteral("p") + QStringLiteral("/restore"), "POST").size(), 1);
    EXPECT_FALSE(trashedOnServer(QStringLiteral("p")));
    EXPECT_FALSE(store->trash().hasPendingDeletion(QStringLiteral("p")));
    EXPECT_EQ(test::waitForTask(store->trash().undoDeleteTask(QStringLiteral("p"))), std::nullopt)
        << "nothing left to undo";
    EXPECT_EQ(requests(QStringLiteral("p") + QStringLiteral("/restore"), "POST").size(), 1);
}

// A list read that lands while a delete is on its way was made before the delete: it must not
// bring the deleted task back, not while the delete waits nor after it landed.
TEST_F(TaskTrashTest, AListReadLandingWhileADeleteIsOnItsWayDoesNotBringTheTaskBack)
{
    seedOnServer(QStringLiteral("kept"));
    seedOnServer(QStringLiteral("gone"));
    ASSERT_TRUE(test::waitForTask(store->list().loadTasks(true, true)));
    ASSERT_TRUE(store->state().taskById(QStringLiteral("gone")));

    backend().holdAnswers("DELETE", QStringLiteral("/api/v1/tasks/gone"));
    QCoro::Task<bool> deleting = store->trash().deleteTask(QStringLiteral("gone"), true);
    ASSERT_TRUE(test::pumpUntil([this] { return backend().heldCount() == 1; }, 5000));
    EXPECT_FALSE(store->state().taskById(QStringLiteral("gone")));

    // The server still holds the task: the read lists it.
    ASSERT_TRUE(test::waitForTask(store->list().loadTasks(true, true)));
    EXPECT_TRUE(store->state().taskById(QStringLiteral("kept")));
    EXPECT_FALSE(store->state().taskById(QStringLiteral("gone"))) << "brought back while its delete waits";

    backend().stopHolding();
    EXPECT_TRUE(test::waitForTask(std::move(deleting)));
    EXPECT_FALSE(store->state().taskById(QStringLiteral("gone")));
    EXPECT_TRUE(trashedOnServer(QStringLiteral("gone")));
}

TEST_F(TaskTrashTest, ARefusedDeletePutsTheSubtreeBackAndShowsTheServerText)
{
    seedFamily();
    seedOnServer(QStringLiteral("p"), Json{{"parent_ids", Json::array({"top"})},
                                           {"source", {{"vendor", "linear"}, {"reference", "ENG-1"}}}});
    devbackend::standInRefuseMirroredTaskWrites(backendStore(), devbackend::StandInMirrorRefusal::forbidden);
    store->selectTask(store->state().taskById(QStringLiteral("c1")));

    EXPECT_FALSE(test::waitForTask(store->trash().deleteTask(QStringLiteral("p"))));
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), kAllIds);
    EXPECT_EQ(childIds(), kAllChildren);
    ASSERT_TRUE(store->state().selectedTask);
    EXPECT_EQ((*store->state().selectedTask)->id, QStringLiteral("c1")) << "selected again";
    ASSERT_EQ(notices.size(), 1);
    EXPECT_FALSE(notices[0].undo);
    const QString refusal = notices[0].text;
    EXPECT_NE(refusal, QStringLiteral("Failed to delete task")) << "the server's own text";
    EXPECT_EQ(store->state().taskSaveStatuses.value(QStringLiteral("p")), (SaveState{SaveStatus::error, refusal}));
    EXPECT_FALSE(trashedOnServer(QStringLiteral("p")));
    EXPECT_FALSE(store->trash().hasPendingDeletion(QStringLiteral("p")));
}

TEST_F(TaskTrashTest, AFailedDeleteIsRecordedAndSentAgainOnlyByTheUsersRetry)
{
    seedFamily();
    backend().overrideRoute("DELETE", QStringLiteral("/api/v1/tasks/p"),
                            devbackend::ScriptedAnswer::json(
                                500, Json{{"error", {{"code", "boom"}, {"message", "Server fell over"}, {"details", Json::object()}}}}));

    EXPECT_FALSE(test::waitForTask(store->trash().deleteTask(QStringLiteral("p"))));
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), kAllIds);
    EXPECT_EQ(childIds(), kAllChildren);
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Failed to delete task")});
    ASSERT_TRUE(store->state().taskSyncFailures.contains(QStringLiteral("p")));
    EXPECT_EQ(store->state().taskSyncFailures[QStringLiteral("p")].kind, TaskSyncFailureKind::delete_);
    EXPECT_TRUE(queuedRows().isEmpty()) << "an answered failure settles the journal row";
    process.clock().advanceMs(20000);
    EXPECT_EQ(requests(QStringLiteral("p"), "DELETE").size(), 1) << "no automatic retry";

    store->edits().retrySyncFailure(QStringLiteral("p"));
    ASSERT_TRUE(test::pumpUntil([&] { return trashedOnServer(QStringLiteral("p")); }));
    ASSERT_TRUE(test::pumpUntil([&] { return noticeTexts().contains(QStringLiteral("Task deleted")); }));
    EXPECT_FALSE(store->state().taskSyncFailures.contains(QStringLiteral("p")));
    EXPECT_FALSE(store->state().taskById(QStringLiteral("c1")));
}

TEST_F(TaskTrashTest, AnOfflineDeleteUndoneBeforeReconnectingTakesTheQueuedRowBackAndSendsNothing)
{
    seedFamily();
    online = false;
    ASSERT_TRUE(test::waitForTask(store->trash().deleteTask(QStringLiteral("p"))));
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), (QStringList{"top", "s1", "s2", "c2", "other"}));
    const QList<TaskQueueRow> queued = queuedRows();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].operation, QStringLiteral("delete"));
    EXPECT_EQ(queued[0].payload, (Json{{"id", "p"}}));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Task deleted")});

    EXPECT_EQ(test::waitForTask(store->trash().undoDeleteTask(QStringLiteral("p"))), std::nullopt);
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), kAllIds);
    EXPECT_EQ(childIds(), kAllChildren);
    EXPECT_TRUE(queuedRows().isEmpty());

    online = true;
    store->onConnectivityChanged(true);
    test::waitForTask(store->offlineWrites().drainOfflineQueue());
    EXPECT_TRUE(requests(QStringLiteral("p"), "DELETE").isEmpty());
    EXPECT_TRUE(requests(QStringLiteral("p/restore"), "POST").isEmpty());
    EXPECT_FALSE(trashedOnServer(QStringLiteral("p")));
}

TEST_F(TaskTrashTest, AnOfflineDeleteThatCannotBeQueuedPutsTheSubtreeBackInsteadOfClaimingSuccess)
{
    stopNotices();
    stopAnnouncements();
    store = makeStore(false);
    seedFamily();
    online = false;
    EXPECT_FALSE(test::waitForTask(store->trash().deleteTask(QStringLiteral("p"))));
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), kAllIds);
    EXPECT_EQ(childIds(), kAllChildren);
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Failed to delete task")});
    EXPECT_FALSE(store->trash().hasPendingDeletion(QStringLiteral("p")));
}

TEST_F(TaskTrashTest, AnUndoWhoseRestoreFailsTakesTheSubtreeOutAgainAndCanBeRetried)
{
    seedFamily();
    ASSERT_TRUE(test::waitForTask(store->trash().deleteTask(QStringLiteral("p"))));
    backend().overrideRoute("POST", QStringLiteral("/api/v1/tasks/p/restore"),
                            devbackend::ScriptedAnswer::json(
                                500, Json{{"error", {{"code", "boom"}, {"message", "Server fell over"}, {"details", Json::object()}}}}));

    EXPECT_EQ(test::waitForTask(store->trash().undoDeleteTask(QStringLiteral("p"))),
              std::optional<QString>(QStringLiteral("Failed to restore task")));
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), (QStringList{"top", "s1", "s2", "c2", "other"}));
    EXPECT_EQ(childIds(), (QMap<QString, QStringList>{{"top", {"s1", "s2"}}, {"other", {"c2"}}}));
    EXPECT_TRUE(store->trash().hasPendingDeletion(QStringLiteral("p")));
    EXPECT_TRUE(trashedOnServer(QStringLiteral("p")));

    // "Retry" runs the same undo again.
    EXPECT_EQ(test::waitForTask(notices.first().undo()), std::nullopt);
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), kAllIds);
    EXPECT_EQ(childIds(), kAllChildren);
    EXPECT_FALSE(trashedOnServer(QStringLiteral("p")));
}

TEST_F(TaskTrashTest, ASwitchOfWorkspaceDropsPendingDeletionsSoALaterUndoDoesNothing)
{
    seedFamily();
    ASSERT_TRUE(test::waitForTask(store->trash().deleteTask(QStringLiteral("p"))));
    ASSERT_TRUE(store->trash().hasPendingDeletion(QStringLiteral("p")));

    workspace = acme;
    store->onWorkspaceChanged();
    store->put({taskTrashTestTask(QStringLiteral("acme-1"))});
    EXPECT_FALSE(store->trash().hasPendingDeletion(QStringLiteral("p")));
    EXPECT_EQ(test::waitForTask(store->trash().undoDeleteTask(QStringLiteral("p"))), std::nullopt);
    EXPECT_FALSE(store->state().taskById(QStringLiteral("p"))) << "the old workspace's subtree stays out";
    EXPECT_FALSE(store->state().taskById(QStringLiteral("c1")));
    EXPECT_TRUE(requests(QStringLiteral("p/restore"), "POST").isEmpty());
    EXPECT_TRUE(trashedOnServer(QStringLiteral("p")));
}

TEST_F(TaskTrashTest, RestoringATrashedParentTakesTheChildrenWhoseEveryParentComesBack)
{
    seedOnServer(QStringLiteral("P"));
    seedOnServer(QStringLiteral("Q"));
    seedOnServer(QStringLiteral("C"), Json{{"parent_ids", Json::array({"P"})}});
    seedOnServer(QStringLiteral("D"), Json{{"parent_ids", Json::array({"P", "Q"})}});
    for (const char* id : {"D", "C", "Q", "P"})
        ASSERT_TRUE(test::waitForTask(service.deleteTask(QString::fromLatin1(id))));
    test::waitForTask(store->trash().loadTrashedTasks());
    const QStringList trash = taskTrashTestIds(store->state().trashedTasks);
    ASSERT_EQ(trash.size(), 4);

    ASSERT_TRUE(test::waitForTask(store->trash().restoreTask(QStringLiteral("P"))));
    QStringList left = trash;
    left.removeAll(QStringLiteral("P"));
    left.removeAll(QStringLiteral("C"));
    EXPECT_EQ(taskTrashTestIds(store->state().trashedTasks), left) << "D also sits under Q, which stays trashed";
    EXPECT_EQ(taskTrashTestIds(store->state().tasks), QStringList{QStringLiteral("P")}) << "only the root comes back";
    EXPECT_EQ(requests(QStringLiteral("P/restore"), "POST").size(), 1);
    EXPECT_EQ(announced, QStringList{QStringLiteral("Task restored")});
}

TEST_F(TaskTrashTest, ARefusedRestorePutsTheTasksBackIntoTheTrashInPlaceAndSaysWhy)
{
    struct Case
    {
        const char* what;
        devbackend::StandInMirrorRefusal refusal;
        bool defaultText;
    };
    const QList<Case> cases{
        {"refused by the tracker", devbackend::StandInMirrorRefusal::forbidden, false},
        {"tracker unreachable", devbackend::StandInMirrorRefusal::unavailable, false},
        {"not restored", devbackend::StandInMirrorRefusal::none, true},
    };
    const Json mirrored{{"source", {{"vendor", "linear"}, {"reference", "ENG-2"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devbackend::standInRefuseMirroredTaskWrites(backendStore(), devbackend::StandInMirrorRefusal::none);
        seedOnServer(QStringLiteral("A"));
        seedOnServer(QStringLiteral("M"), mirrored);
        seedOnServer(QStringLiteral("B"));
        for (const char* id : {"B", "M", "A"})
            test::waitForTask(service.deleteTask(QString::fromLatin1(id)));
        test::waitForTask(store->trash().loadTrashedTasks());
        const QStringList before = taskTrashTestIds(store->state().trashedTasks);
        ASSERT_EQ(before.size(), 3);
        devbackend::standInRefuseMirroredTaskWrites(backendStore(), c.refusal);
        if (c.defaultText)
            backend().overrideRoute("POST", QStringLiteral("/api/v1/tasks/M/restore"),
                                    devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "boom"},
                                                                                          {"message", "Down"},
                                                                                          {"details", Json::object()}}}}));
        notices.clear();

        EXPECT_FALSE(test::waitForTask(store->trash().restoreTask(QStringLiteral("M"))));
        EXPECT_EQ(taskTrashTestIds(store->state().trashedTasks), before);
        ASSERT_EQ(notices.size(), 1);
        if (c.defaultText)
            EXPECT_EQ(notices[0].text, QStringLiteral("Failed to restore task"));
        else
            EXPECT_NE(notices[0].text, QStringLiteral("Failed to restore task"));
        EXPECT_FALSE(store->state().taskById(QStringLiteral("M")) && !store->state().taskById(QStringLiteral("M")).value()->deletedAt);
        EXPECT_TRUE(announced.isEmpty());
    }
}

TEST_F(TaskTrashTest, AFailedTrashReadKeepsTheLastListAndSaysWhyUntilAReadSucceeds)
{
    seedOnServer(QStringLiteral("T"));
    ASSERT_TRUE(test::waitForTask(service.deleteTask(QStringLiteral("T"))));
    test::waitForTask(store->trash().loadTrashedTasks());
    ASSERT_EQ(taskTrashTestIds(store->state().trashedTasks), QStringList{QStringLiteral("T")});
    EXPECT_FALSE(store->state().trashReadError);

    backend().overrideRoute("GET", QStringLiteral("/api/v1/tasks/"),
                            devbackend::ScriptedAnswer::json(
                                500, Json{{"error", {{"code", "boom"}, {"message", "Server fell over"}, {"details", Json::object()}}}}));
    test::waitForTask(store->trash().loadTrashedTasks());
    EXPECT_EQ(taskTrashTestIds(store->state().trashedTasks), QStringList{QStringLiteral("T")});
    EXPECT_FALSE(store->state().isTrashLoading);
    ASSERT_TRUE(store->state().trashReadError);
    EXPECT_FALSE(store->state().trashReadError->isEmpty());

    test::waitForTask(store->trash().loadTrashedTasks());
    EXPECT_EQ(taskTrashTestIds(store->state().trashedTasks), QStringList{QStringLiteral("T")});
    EXPECT_FALSE(store->state().trashReadError);
}

} // namespace tolvik
