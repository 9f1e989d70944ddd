#include "providers/tasks/store/task_notifier.h"

#include "database/cache/app_databases_path.h"
#include "database/tasks/task_cache_helper.h"
#include "dev_backend.h"
#include "http_message.h"
#include "services/tasks/offline_task_sync_service.h"
#include "services/tasks/task_service.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {

// Ada's store with a task cache and replay of its own, over the stand-in; Ada works in her
// personal space.
class TaskStoreDrainTest : public ::testing::Test
{
protected:
    TaskStoreDrainTest()
    {
        setAppDatabasesPathForTesting(folder.filePath(QStringLiteral("databases")));
        open();
    }
    ~TaskStoreDrainTest() override
    {
        close();
        setAppDatabasesPathForTesting(QString());
    }

    // The app starting over the same files.
    void open()
    {
        cache = std::make_unique<TaskCacheHelper>(adaId(), process.clock());
        replay = std::make_unique<OfflineTaskSyncService>(*cache, service, []() -> QCoro::Task<void> { co_return; });
        TaskNotifierDeps deps;
        deps.clock = &process.clock();
        deps.scheduler = &process.clock();
        deps.slots = &process.context().slots;
        deps.service = &service;
        deps.cache = cache.get();
        deps.offline = replay.get();
        deps.workspaceId = [] { return std::optional<QString>(); };
        deps.signedInUserId = [this] { return std::optional<QString>(adaId()); };
        tasks = std::make_unique<TaskNotifier>(std::move(deps));
    }
    void close()
    {
        tasks.reset();
        replay.reset();
        cache.reset();
    }

    QString adaId() const { return ada.account().userId; }
    devbackend::Store& store() { return process.backend()->store(); }
    QList<devbackend::HttpRequest> puts(const QString& id)
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/") + id, "PUT");
    }
    void seed(const QString& id, Json more = Json::object())
    {
        Json row = Json{{"id", id.toStdString()}, {"title", "Draft"}, {"created_by", adaId().toStdString()},
                        {"status", "todo"}};
        row.update(more);
        devbackend::standInPutTask(store(), row);
    }
    void queueUpdate(const QString& id, Json patch, std::optional<QString> etag = std::nullopt)
    {
        test::waitForTask(cache->queueOfflineMutation(id, QString::fromLatin1(task_queue_ops::update),
                                                      std::move(patch), std::move(etag)));
    }
    std::optional<TaskSyncFailure> failureOf(const QString& id)
    {
        const auto found = tasks->state().taskSyncFailures.constFind(id);
        return found == tasks->state().taskSyncFailures.constEnd() ? std::nullopt
                                                                   : std::optional<TaskSyncFailure>(*found);
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TaskService& service = TaskService::of(ada.session());
    QTemporaryDir folder;
    std::unique_ptr<TaskCacheHelper> cache;
    std::unique_ptr<OfflineTaskSyncService> replay;
    std::unique_ptr<TaskNotifier> tasks;
};

TEST_F(TaskStoreDrainTest, TheFirstDrainSendsAnEarlierRunsJournaledEditOnceAndReadsTheListAgain)
{
    seed(QStringLiteral("t1"));
    const QString madeAgainst = devbackend::standInTaskEtag(store(), QStringLiteral("t1"));
    TaskJournaledWrite write;
    write.taskId = QStringLiteral("t1");
    write.payload = Json{{"title", "Kept"}};
    write.idempotencyKey = QStringLiteral("k-journal");
    write.etag = madeAgainst;
    test::waitForTask(cache->journalWrite(write));
    // Killed before the write settled: the row stays, and the next start finds it.
    close();
    open();

    test::waitForTask(tasks->offlineWrites().drainOfflineQueue());
    const QList<devbackend::HttpRequest> sent = puts(QStringLiteral("t1"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), "k-journal");
    EXPECT_EQ(devbackend::standInTaskRow(store(), QStringLiteral("t1")).value()["title"], "Kept");
    ASSERT_TRUE(tasks->state().taskById(QStringLiteral("t1")));
    EXPECT_EQ((*tasks->state().taskById(QStringLiteral("t1")))->title, QStringLiteral("Kept"))
        << "something was sent: the list is read again";

    test::waitForTask(tasks->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(puts(QStringLiteral("t1")).size(), 1) << "sent once";
}

TEST_F(TaskStoreDrainTest, RowsTheReplayCouldNotSendBecomeTheTasksSyncFailures)
{
    // Made against a version someone else has since replaced: 412.
    seed(QStringLiteral("stale"));
    queueUpdate(QStringLiteral("stale"), Json{{"id", "stale"}, {"title", "Mine"}},
                devbackend::standInTaskEtag(store(), QStringLiteral("stale")));
    seed(QStringLiteral("stale"), Json{{"title", "Theirs"}});
    // Refused by the server.
    seed(QStringLiteral("m"), Json{{"source", {{"vendor", "linear"}}}});
    devbackend::standInRefuseMirroredTaskWrites(store(), devbackend::StandInMirrorRefusal::mirrored);
    queueUpdate(QStringLiteral("m"), Json{{"id", "m"}, {"title", "x"}});

    test::waitForTask(tasks->offlineWrites().drainOfflineQueue());
    const std::optional<TaskSyncFailure> conflict = failureOf(QStringLiteral("stale"));
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->kind, TaskSyncFailureKind::update);
    EXPECT_EQ(conflict->message, QString::fromUtf8(task_write_messages::conflict));
    EXPECT_EQ(conflict->fields, (TaskPatchMap{{QStringLiteral("title"), Json("Mine")}}));
    const std::optional<TaskSyncFailure> refused = failureOf(QStringLiteral("m"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, TaskSyncFailureKind::failed);
    EXPECT_EQ(refused->message, QStringLiteral("This task is mirrored from its tracker"));
    EXPECT_FALSE(tasks->offlineWrites().canDiscardSyncFailure(QStringLiteral("m")));
}

TEST_F(TaskStoreDrainTest, ARowOutOfAttemptsIsAFailureTheUserMayDiscard)
{
    seed(QStringLiteral("t1"));
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}});
    failing.times = 0;
    process.backend()->overrideRoute("PUT", QStringLiteral("/api/v1/tasks/t1"), failing);
    queueUpdate(QStringLiteral("t1"), Json{{"id", "t1"}, {"title", "Again"}});

    for (int attempt = 0; attempt < OfflineTaskSyncService::kMaxAttempts; ++attempt)
        test::waitForTask(tasks->offlineWrites().drainOfflineQueue());
    const std::optional<TaskSyncFailure> parked = failureOf(QStringLiteral("t1"));
    ASSERT_TRUE(parked);
    EXPECT_EQ(parked->kind, TaskSyncFailureKind::failed);
    EXPECT_EQ(parked->message, QString::fromUtf8(OfflineTaskSyncService::kParkedMessage));
    ASSERT_TRUE(tasks->offlineWrites().canDiscardSyncFailure(QStringLiteral("t1")));

    EXPECT_TRUE(test::waitForTask(tasks->offlineWrites().discardSyncFailure(QStringLiteral("t1"))));
    EXPECT_FALSE(failureOf(QStringLiteral("t1")));
    EXPECT_TRUE(test::waitForTask(cache->getPendingOfflineTasksFor()).isEmpty());
    EXPECT_FALSE(test::waitForTask(tasks->offlineWrites().discardSyncFailure(QStringLiteral("t1")))) << "nothing left to discard";
}

} // namespace tolvik
