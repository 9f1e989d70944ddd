#include "services/tasks/offline_task_sync_service.h"

#include "database/cache/app_databases_path.h"
#include "database/tasks/task_cache_helper.h"
#include "dev_backend.h"
#include "http_message.h"
#include "services/tasks/task_service.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <memory>

namespace tolvik {

namespace {

Json offlineSyncTestBody(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

QStringList offlineSyncTestRowIds(const QList<TaskQueueRow>& rows)
{
    QStringList ids;
    for (const TaskQueueRow& row : rows)
        ids << row.id;
    return ids;
}

} // namespace

// Ada's queue in a cache file of its own; her session speaks to the stand-in over loopback.
class OfflineTaskSyncServiceTest : public ::testing::Test
{
protected:
    OfflineTaskSyncServiceTest()
    {
        setAppDatabasesPathForTesting(folder.filePath(QStringLiteral("databases")));
        cache = std::make_unique<TaskCacheHelper>(adaId(), process.clock());
        service = makeService();
    }
    ~OfflineTaskSyncServiceTest() override
    {
        service.reset();
        cache.reset();
        setAppDatabasesPathForTesting(QString());
    }

    std::unique_ptr<OfflineTaskSyncService> makeService()
    {
        return std::make_unique<OfflineTaskSyncService>(*cache, tasks, [this]() -> QCoro::Task<void> {
            ++refreshes;
            if (holdRefresh)
                co_await holdRefresh->task();
        });
    }

    devbackend::Store& store() { return process.backend()->store(); }
    QList<devbackend::HttpRequest> sent(const QString& path, const QByteArray& method = {})
    {
        return process.backend()->requestsTo(path, method);
    }
    static QString taskPath(const QString& id) { return QStringLiteral("/api/v1/tasks/") + id; }
    QString seed(const QString& id, Json more = Json::object())
    {
        Json row = Json{{"id", id.toStdString()}, {"title", QString(QStringLiteral("Task ") + id).toStdString()},
                        {"created_by", adaId().toStdString()}, {"status", "todo"}};
        row.update(more);
        devbackend::standInPutTask(store(), row);
        return id;
    }
    Json storedRow(const QString& id) { return devbackend::standInTaskRow(store(), id).value_or(Json()); }
    QString adaId() const { return ada.account().userId; }

    Json createPayload(const QString& id, const QString& title)
    {
        return Json{{"id", id.toStdString()},   {"title", title.toStdString()}, {"description", ""},
                    {"created_by", adaId().toStdString()}, {"status", "todo"}, {"priority", "high"},
                    {"knowledge_reward", 10}};
    }
    void queueCreate(const QString& id, const QString& title)
    {
        test::waitForTask(cache->queueOfflineTask(id, createPayload(id, title)));
    }
    void queueUpdate(const QString& id, Json patch, std::optional<QString> owner = std::nullopt,
                     std::optional<QString> etag = std::nullopt)
    {
        test::waitForTask(queueOf(owner).queueOfflineMutation(id, QString::fromLatin1(task_queue_ops::update),
                                                              std::move(patch), std::move(etag)));
    }
    void queueDelete(const QString& id)
    {
        test::waitForTask(
            cache->queueOfflineMutation(id, QString::fromLatin1(task_queue_ops::delete_), Json{{"id", id.toStdString()}}));
    }
    QList<TaskQueueRow> pending(const std::optional<QString>& owner = std::nullopt)
    {
        return test::waitForTask(queueOf(owner).getPendingOfflineTasksFor());
    }
    // Ada's queue, or another owner's in the same file (an empty owner: rows of no owner).
    TaskCacheHelper& queueOf(const std::optional<QString>& owner)
    {
        if (!owner)
            return *cache;
        std::unique_ptr<TaskCacheHelper>& made = others[*owner];
        if (!made)
            made = std::make_unique<TaskCacheHelper>(*owner, process.clock());
        return *made;
    }
    OfflineReplayReport replay() { return test::waitForTask(service->syncPendingTasks(adaId())); }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TaskService& tasks = TaskService::of(ada.session());
    QTemporaryDir folder;
    std::unique_ptr<TaskCacheHelper> cache;
    std::map<QString, std::unique_ptr<TaskCacheHelper>> others;
    std::unique_ptr<OfflineTaskSyncService> service;
    int refreshes = 0;
    std::optional<Completer<>> holdRefresh;
};

TEST_F(OfflineTaskSyncServiceTest, ACreateThatCannotBeSentHoldsBackTheEditAndDeleteOfItsTask)
{
    seed(QStringLiteral("t-other"));
    queueCreate(QStringLiteral("n1"), QStringLiteral("Fresh"));
    queueUpdate(QStringLiteral("n1"), Json{{"title", "Fresher"}, {"id", "n1"}});
    queueUpdate(QStringLiteral("t-other"), Json{{"title", "Edited"}, {"id", "t-other"}});
    queueDelete(QStringLiteral("n1"));

    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}});
    failing.times = 0;
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/tasks/"), failing);
    const OfflineReplayReport first = replay();
    EXPECT_EQ(first.sent, 1) << "only the other task's edit went";
    EXPECT_FALSE(first.unreachable);
    EXPECT_TRUE(first.issues.isEmpty());
    EXPECT_FALSE(first.skipped);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(storedRow(QStringLiteral("t-other"))["title"], "Edited");
    EXPECT_TRUE(sent(taskPath(QStringLiteral("n1"))).isEmpty()) << "nothing was sent for a task the server lacks";

    const QList<TaskQueueRow> left = pending();
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(left[0].id, QStringLiteral("n1"));
    EXPECT_EQ(left[0].retryCount, 1) << "the create counted its failed attempt";
    EXPECT_EQ(left[1].operation, QStringLiteral("update"));
    EXPECT_EQ(left[1].retryCount, 0) << "a held edit keeps its count";
    EXPECT_EQ(left[2].operation, QStringLiteral("delete"));
    EXPECT_EQ(left[2].retryCount, 0);

    process.backend()->clearOverrides();
    const OfflineReplayReport second = replay();
    EXPECT_EQ(second.sent, 3);
    EXPECT_TRUE(pending().isEmpty());
    const Json created = storedRow(QStringLiteral("n1"));
    EXPECT_EQ(created["title"], "Fresher") << "the create went before its edit";
    EXPECT_TRUE(created.contains("deleted_at")) << "and the delete last";
    EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/"), "POST").last().header("Idempotency-Key"), "n1");
}

TEST_F(OfflineTaskSyncServiceTest, AnUpdateMadeAgainstAnOldVersionBecomesTheTasksConflictWithItsFields)
{
    seed(QStringLiteral("t1"));
    const QString madeAgainst = devbackend::standInTaskEtag(store(), QStringLiteral("t1"));
    queueUpdate(QStringLiteral("t1"), Json{{"id", "t1"}, {"title", "Mine"}, {"priority", "urgent"}}, std::nullopt, madeAgainst);
    devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"title", "Theirs"}, {"created_by", adaId().toStdString()}});

    const OfflineReplayReport report = replay();
    EXPECT_EQ(report.sent, 0) << "a conflict is not a sent row";
    ASSERT_EQ(report.issues.size(), 1);
    const OfflineReplayIssue& issue = report.issues.first();
    EXPECT_EQ(issue.kind, OfflineReplayIssueKind::conflict);
    EXPECT_FALSE(issue.canDiscard());
    EXPECT_EQ(issue.failure.taskId, QStringLiteral("t1"));
    EXPECT_EQ(issue.failure.kind, TaskSyncFailureKind::update);
    EXPECT_EQ(issue.failure.message, QString::fromUtf8(task_write_messages::conflict));
    EXPECT_EQ(issue.failure.fields,
              (TaskPatchMap{{QStringLiteral("title"), Json("Mine")}, {QStringLiteral("priority"), Json("urgent")}}));
    EXPECT_TRUE(pending().isEmpty()) << "the row is settled by the report";
    EXPECT_EQ(storedRow(QStringLiteral("t1"))["title"], "Theirs");

    const devbackend::HttpRequest put = sent(taskPath(QStringLiteral("t1")), "PUT").last();
    EXPECT_EQ(put.header("If-Match"), madeAgainst.toUtf8());
    const Json body = offlineSyncTestBody(put);
    EXPECT_EQ(body["title"], "Mine");
    EXPECT_FALSE(body.contains(kQueuedEtagKey)) << "the private key stays home";
    EXPECT_FALSE(body.contains("id"));
}

TEST_F(OfflineTaskSyncServiceTest, RefusedRowsAreDroppedAndToldWithTheServersText)
{
    seed(QStringLiteral("m"), Json{{"source", {{"vendor", "linear"}}}});
    devbackend::standInRefuseMirroredTaskWrites(store(), devbackend::StandInMirrorRefusal::mirrored);
    queueUpdate(QStringLiteral("m"), Json{{"id", "m"}, {"title", "x"}});
    queueUpdate(QStringLiteral("gone"), Json{{"id", "gone"}, {"title", "x"}});
    seed(QStringLiteral("ok"));
    queueUpdate(QStringLiteral("ok"), Json{{"id", "ok"}, {"title", "Fine"}});

    const OfflineReplayReport report = replay();
    EXPECT_EQ(report.sent, 1);
    ASSERT_EQ(report.issues.size(), 2);
    struct Told
    {
        const char* taskId;
        OfflineReplayIssueKind kind;
        QString message;
        TaskPatchMap fields;
    };
    // A missing task was deleted elsewhere: its edit's fields stay for the user to copy.
    const Told told[] = {
        {"m", OfflineReplayIssueKind::refused, QStringLiteral("This task is mirrored from its tracker"), {}},
        {"gone", OfflineReplayIssueKind::gone, OfflineTaskSyncService::goneText(QStringLiteral("task")),
         TaskPatchMap{{QStringLiteral("title"), Json("x")}}},
    };
    for (qsizetype i = 0; i < 2; ++i) {
        SCOPED_TRACE(told[i].taskId);
        const OfflineReplayIssue& issue = report.issues[i];
        EXPECT_EQ(issue.kind, told[i].kind);
        EXPECT_EQ(issue.failure.taskId, QString::fromUtf8(told[i].taskId));
        EXPECT_EQ(issue.failure.kind, TaskSyncFailureKind::failed);
        EXPECT_EQ(issue.failure.message, told[i].message);
        EXPECT_EQ(issue.failure.fields, told[i].fields);
    }
    EXPECT_TRUE(pending().isEmpty());
}

TEST_F(OfflineTaskSyncServiceTest, ASendWithoutAnAnswerStopsTheReplayThereWithoutCountingAnAttempt)
{
    seed(QStringLiteral("t-other"));
    queueCreate(QStringLiteral("n1"), QStringLiteral("Fresh"));
    queueUpdate(QStringLiteral("t-other"), Json{{"title", "Edited"}, {"id", "t-other"}});
    devbackend::ScriptedAnswer cut;
    cut.dropConnection = true;
    cut.times = 0;
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/tasks/"), cut);

    for (int round = 0; round < OfflineTaskSyncService::kMaxAttempts + 1; ++round) {
        SCOPED_TRACE(round);
        const OfflineReplayReport report = replay();
        EXPECT_TRUE(report.unreachable);
        EXPECT_EQ(report.sent, 0) << "nothing goes out ahead of the row that got no answer";
        EXPECT_TRUE(report.issues.isEmpty()) << "the backend being away is no row's failure";
        EXPECT_EQ(report.waitingTaskIds, (QSet<QString>{QStringLiteral("n1"), QStringLiteral("t-other")}));
    }
    const QList<TaskQueueRow> left = pending();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].retryCount, 0);
    EXPECT_EQ(left[1].retryCount, 0);
    EXPECT_TRUE(sent(taskPath(QStringLiteral("t-other"))).isEmpty());

    process.backend()->clearOverrides();
    const OfflineReplayReport back = replay();
    EXPECT_FALSE(back.unreachable);
    EXPECT_EQ(back.sent, 2);
    EXPECT_EQ(back.sentTaskIds, (QSet<QString>{QStringLiteral("n1"), QStringLiteral("t-other")}));
    EXPECT_TRUE(back.waitingTaskIds.isEmpty());
    EXPECT_EQ(storedRow(QStringLiteral("t-other"))["title"], "Edited");
}

TEST_F(OfflineTaskSyncServiceTest, LaterEditsOfOneTaskAreMadeAgainstTheVersionTheEarlierOneLeft)
{
    seed(QStringLiteral("t1"));
    const QString madeAgainst = devbackend::standInTaskEtag(process.backend()->store(), QStringLiteral("t1"));
    // An edit sent without an answer, then another made offline on top of it: both against the
    // version the device last saw.
    TaskJournaledWrite first;
    first.taskId = QStringLiteral("t1");
    first.payload = Json{{"title", "First"}};
    first.idempotencyKey = QStringLiteral("k-first");
    first.etag = madeAgainst;
    const QString firstRow = test::waitForTask(cache->journalWrite(first));
    cache->releaseJournaledWrite(firstRow);
    test::waitForTask(cache->queueOfflineMutation(QStringLiteral("t1"), QStringLiteral("update"),
                                                  Json{{"id", "t1"}, {"description", "Second"}}, madeAgainst));

    const OfflineReplayReport report = replay();
    EXPECT_EQ(report.sent, 2) << "the second is not refused as stale for the first";
    EXPECT_TRUE(report.issues.isEmpty());
    EXPECT_EQ(storedRow(QStringLiteral("t1"))["title"], "First");
    EXPECT_EQ(storedRow(QStringLiteral("t1"))["description"], "Second");
}

// A task made offline and then named and described offline: its edits were made on the copy made
// here, which the server never had. Once the create lands they go out on the version it made, and
// so do those a later replay sends.
TEST_F(OfflineTaskSyncServiceTest, EditsOfATaskMadeOfflineGoOutOnTheVersionItsCreateMade)
{
    const auto edit = [](const QString& id, const char* field, const char* value) {
        return Json{{"id", id.toStdString()}, {field, value}, {kQueuedMadeFromKey, "2027-01-01T10:00:00.000Z"}};
    };
    // In one replay.
    const QString first = QStringLiteral("n1");
    queueCreate(first, QStringLiteral("Made offline"));
    queueUpdate(first, edit(first, "title", "Named offline"));
    queueUpdate(first, edit(first, "description", "Described offline"));
    OfflineReplayReport report = replay();
    EXPECT_TRUE(report.issues.isEmpty()) << "an edit of the new task was refused as stale";
    EXPECT_EQ(storedRow(first)["title"], "Named offline");
    EXPECT_EQ(storedRow(first)["description"], "Described offline");

    // The create lands, its edits get no answer: the next replay sends them.
    const QString second = QStringLiteral("n2");
    queueCreate(second, QStringLiteral("Made offline too"));
    queueUpdate(second, edit(second, "title", "Named later"));
    devbackend::ScriptedAnswer away;
    away.dropConnection = true;
    away.times = 0;
    process.backend()->overrideRoute("PUT", taskPath(second), away);
    report = replay();
    EXPECT_EQ(report.sent, 1);
    EXPECT_TRUE(report.unreachable);
    process.backend()->clearOverrides();
    report = replay();
    EXPECT_EQ(report.sent, 1);
    EXPECT_TRUE(report.issues.isEmpty()) << "the later replay's edit was refused as stale";
    EXPECT_EQ(storedRow(second)["title"], "Named later");
    EXPECT_TRUE(pending().isEmpty());
}

TEST_F(OfflineTaskSyncServiceTest, ARowOutOfAttemptsStaysUnsentAndIsToldWithADiscardAction)
{
    queueCreate(QStringLiteral("n1"), QStringLiteral("Never"));
    queueUpdate(QStringLiteral("n1"), Json{{"id", "n1"}, {"title", "Edit"}});
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(422, Json{{"detail", "No"}});
    refused.times = 0;
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/tasks/"), refused);

    for (int attempt = 1; attempt < OfflineTaskSyncService::kMaxAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        const OfflineReplayReport report = replay();
        EXPECT_EQ(report.sent, 0);
        EXPECT_TRUE(report.issues.isEmpty());
    }
    // The fifth failure uses up the row's attempts: told now, and every replay after.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int postsBefore = sent(QStringLiteral("/api/v1/tasks/"), "POST").size();
        const OfflineReplayReport report = replay();
        EXPECT_EQ(sent(QStringLiteral("/api/v1/tasks/"), "POST").size(), postsBefore + (round == 0 ? 1 : 0));
        ASSERT_EQ(report.issues.size(), 1);
        const OfflineReplayIssue& issue = report.issues.first();
        EXPECT_EQ(issue.kind, OfflineReplayIssueKind::parked);
        EXPECT_TRUE(issue.canDiscard());
        EXPECT_EQ(issue.rowId, QStringLiteral("n1"));
        EXPECT_EQ(issue.failure.taskId, QStringLiteral("n1"));
        EXPECT_EQ(issue.failure.kind, TaskSyncFailureKind::failed);
        EXPECT_EQ(issue.failure.message, QString::fromUtf8(OfflineTaskSyncService::kParkedMessage));
        EXPECT_EQ(pending().size(), 2) << "the create stays and keeps holding its edit back";
        EXPECT_EQ(pending()[1].retryCount, 0);
    }
    EXPECT_TRUE(sent(taskPath(QStringLiteral("n1"))).isEmpty());

    const QString editRow = pending()[1].id;
    test::waitForTask(service->discardQueuedRow(QStringLiteral("n1")));
    EXPECT_EQ(offlineSyncTestRowIds(pending()), QStringList{editRow}) << "the discard removes the parked row only";
}

TEST_F(OfflineTaskSyncServiceTest, AKeptWriteThatKeepsFailingHoldsBackItsEntityThenIsDroppedAndToldOnce)
{
    service = std::make_unique<OfflineTaskSyncService>(*cache, tasks, []() -> QCoro::Task<void> { co_return; },
                                                       ada.session().credentials().currentToken);
    seed(QStringLiteral("t1"));
    // Rows as a send without an answer leaves them: journaled, then let go to the replay.
    const auto keep = [this](const char* entity, const char* method, const QString& path, Json body, const char* key) {
        TaskJournaledWrite write;
        write.operation = QString::fromLatin1(task_queue_ops::request);
        write.taskId = QString::fromLatin1(entity);
        write.idempotencyKey = QString::fromLatin1(key);
        write.payload = Json{{"base", "/api/v1"}, {"method", method}, {"path", path.toStdString()},
                             {"query", nullptr}, {"body", std::move(body)}};
        cache->releaseJournaledWrite(test::waitForTask(cache->journalWrite(std::move(write))));
    };
    keep("cycle:c1", "PATCH", QStringLiteral("/cycles/c1"), Json{{"name", "First"}}, "k1");
    keep("cycle:c1", "PATCH", QStringLiteral("/cycles/c1"), Json{{"name", "Second"}}, "k2");
    keep("task:t1", "PUT", QStringLiteral("/tasks/t1"), Json{{"title", "Elsewhere"}}, "k3");
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    down.times = OfflineTaskSyncService::kMaxAttempts;
    process.backend()->overrideRoute("PATCH", QStringLiteral("/api/v1/cycles/c1"), down);

    const OfflineReplayReport first = replay();
    EXPECT_TRUE(first.sentEntities.contains(QStringLiteral("task:t1"))) << "another entity is not held back";
    EXPECT_EQ(storedRow(QStringLiteral("t1"))["title"], "Elsewhere");
    EXPECT_EQ(sent(taskPath(QStringLiteral("t1")), "PUT")[0].header("Idempotency-Key"), "k3");
    for (int attempt = 2; attempt < OfflineTaskSyncService::kMaxAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_TRUE(replay().issues.isEmpty());
    }
    const OfflineReplayReport lastTry = replay();
    ASSERT_EQ(lastTry.issues.size(), 1);
    EXPECT_EQ(lastTry.issues[0].failure.message, QString::fromUtf8(OfflineTaskSyncService::kKeptGivenUpMessage));
    EXPECT_TRUE(lastTry.waitingEntities.contains(QStringLiteral("cycle:c1")));
    const QList<devbackend::HttpRequest> tried = sent(QStringLiteral("/api/v1/cycles/c1"), "PATCH");
    ASSERT_EQ(tried.size(), OfflineTaskSyncService::kMaxAttempts) << "the later row waited behind it";
    for (const devbackend::HttpRequest& request : tried)
        EXPECT_EQ(offlineSyncTestBody(request)["name"], "First");

    // Its turn now: the stand-in has no such cycle, so it is told as gone with the name it carried.
    const OfflineReplayReport next = replay();
    ASSERT_EQ(next.issues.size(), 1);
    EXPECT_EQ(next.issues[0].kind, OfflineReplayIssueKind::gone);
    EXPECT_EQ(next.issues[0].failure.message, OfflineTaskSyncService::keptGoneText(QStringLiteral("cycle:c1")));
    EXPECT_EQ(next.issues[0].failure.fields, (TaskPatchMap{{QStringLiteral("name"), Json("Second")}}));
    // Each kept kind names what went; a stage move, its task.
    const std::pair<const char*, const char*> named[] = {
        {"cycle:c1", "cycle"}, {"goal:g1", "goal"}, {"library:moves", "library item"}, {"stage:t1", "task"}, {"other:x", "item"}};
    for (const auto& [entity, noun] : named)
        EXPECT_EQ(OfflineTaskSyncService::keptGoneText(QString::fromLatin1(entity)),
                  OfflineTaskSyncService::goneText(QString::fromLatin1(noun)))
            << entity;
    EXPECT_EQ(offlineSyncTestBody(sent(QStringLiteral("/api/v1/cycles/c1"), "PATCH").last())["name"], "Second");
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_TRUE(replay().issues.isEmpty()) << "told once";
}

TEST_F(OfflineTaskSyncServiceTest, OnlyTheOwnersRowsAreSent)
{
    seed(QStringLiteral("t1"));
    queueUpdate(QStringLiteral("t1"), Json{{"id", "t1"}, {"title", "Bob's"}}, QStringLiteral("bob-id"));
    // A row queued before owners were recorded belongs to nobody we can tell.
    test::waitForTask(queueOf(QString()).queueOfflineMutation(QStringLiteral("t1"), QString::fromLatin1(task_queue_ops::update),
                                                              Json{{"id", "t1"}, {"title", "Whose?"}}));
    EXPECT_EQ(replay().sent, 0);
    EXPECT_TRUE(sent(taskPath(QStringLiteral("t1")), "PUT").isEmpty());
    EXPECT_EQ(pending(QStringLiteral("bob-id")).size(), 1) << "another owner's row waits for its owner";

    const OfflineReplayReport nobody = test::waitForTask(service->syncPendingTasks(std::nullopt));
    EXPECT_TRUE(nobody.skipped);
    EXPECT_EQ(nobody.sent, 0);
    EXPECT_EQ(refreshes, 1) << "no user, no session refresh";
}

TEST_F(OfflineTaskSyncServiceTest, AReplayAskedForDuringAReplayDoesNothing)
{
    seed(QStringLiteral("t1"));
    queueUpdate(QStringLiteral("t1"), Json{{"id", "t1"}, {"title", "Once"}});
    holdRefresh.emplace();
    QCoro::Task<OfflineReplayReport> running = service->syncPendingTasks(adaId());
    ASSERT_TRUE(service->isSyncing());

    const OfflineReplayReport during = test::waitForTask(service->syncPendingTasks(adaId()));
    EXPECT_TRUE(during.skipped);
    EXPECT_EQ(during.sent, 0);
    EXPECT_EQ(refreshes, 1);

    holdRefresh->complete();
    EXPECT_EQ(test::waitForTask(std::move(running)).sent, 1);
    EXPECT_FALSE(service->isSyncing());
    EXPECT_EQ(sent(taskPath(QStringLiteral("t1")), "PUT").size(), 1);
    holdRefresh.reset();
    EXPECT_EQ(replay().sent, 0) << "the mark is cleared: the next replay runs and finds nothing";
    EXPECT_EQ(refreshes, 2);
}

TEST_F(OfflineTaskSyncServiceTest, AJournaledEditWhoseAnswerWasLostIsSentOnceAtTheNextStart)
{
    seed(QStringLiteral("t1"));
    const QString madeAgainst = devbackend::standInTaskEtag(store(), QStringLiteral("t1"));
    TaskJournaledWrite write;
    write.taskId = QStringLiteral("t1");
    write.payload = Json{{"title", "Kept"}};
    write.idempotencyKey = QStringLiteral("k-journal");
    write.etag = madeAgainst;
    test::waitForTask(cache->journalWrite(write));
    EXPECT_TRUE(pending().isEmpty()) << "a write under way in this run is not replayed beside its send";

    // The send lands, its answer never comes, and the app is gone before anything settles it.
    devbackend::ScriptedAnswer lost;
    lost.handleThenDrop = true;
    lost.times = 0;
    process.backend()->overrideRoute("PUT", taskPath(QStringLiteral("t1")), lost);
    EXPECT_THROW(test::waitForTask(tasks.updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Kept")}},
                                                    QStringLiteral("k-journal"), madeAgainst)),
                 BackendApiException);
    const QString landed = devbackend::standInTaskEtag(store(), QStringLiteral("t1"));
    ASSERT_NE(landed, madeAgainst);
    process.backend()->clearOverrides();
    service.reset();
    cache.reset();

    cache = std::make_unique<TaskCacheHelper>(adaId(), process.clock());
    service = makeService();
    ASSERT_EQ(pending().size(), 1);
    const OfflineReplayReport report = replay();
    EXPECT_EQ(report.sent, 1);
    EXPECT_TRUE(report.issues.isEmpty()) << "the first answer comes back, not a conflict";
    const devbackend::HttpRequest again = sent(taskPath(QStringLiteral("t1")), "PUT").last();
    EXPECT_EQ(again.header("Idempotency-Key"), "k-journal");
    EXPECT_EQ(again.header("If-Match"), madeAgainst.toUtf8());
    EXPECT_EQ(devbackend::standInTaskEtag(store(), QStringLiteral("t1")), landed) << "the stand-in holds one write";
    EXPECT_EQ(storedRow(QStringLiteral("t1"))["title"], "Kept");
    EXPECT_TRUE(pending().isEmpty());
}

TEST_F(OfflineTaskSyncServiceTest, AnUnreadableCreateCountsItsAttemptAndHoldsBackItsTasksEdits)
{
    seed(QStringLiteral("t-other"));
    queueCreate(QStringLiteral("n1"), QStringLiteral("Lost"));
    queueUpdate(QStringLiteral("n1"), Json{{"id", "n1"}, {"title", "Edit"}});
    queueUpdate(QStringLiteral("t-other"), Json{{"id", "t-other"}, {"title", "Edited"}});
    {
        SQLite::Database raw(appDatabaseFile(QString::fromLatin1(TaskCacheHelper::kFileName)).toStdString(),
                             SQLite::OPEN_READWRITE);
        raw.exec("UPDATE offline_task_queue SET json_data = '{not json' WHERE id = 'n1'");
    }

    const OfflineReplayReport report = replay();
    EXPECT_EQ(report.sent, 1) << "one unreadable row does not stop the others";
    EXPECT_TRUE(sent(taskPath(QStringLiteral("n1"))).isEmpty());
    const QList<TaskQueueRow> left = pending();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].id, QStringLiteral("n1"));
    EXPECT_EQ(left[0].retryCount, 1);
    EXPECT_EQ(left[1].retryCount, 0) << "its edit waits with it";
}

TEST_F(OfflineTaskSyncServiceTest, AQueuedCreateIsSentWithItsFieldsAndTheirDefaults)
{
    const Json full = Json{{"id", "c-full"},
                           {"title", "Full"},
                           {"description", "About"},
                           {"created_by", adaId().toStdString()},
                           {"status", "in_progress"},
                           {"priority", "low"},
                           {"knowledge_reward", 25},
                           {"estimated_hours", 3},
                           {"parent_ids", Json::array({"p1", 7})},
                           {"planning_role", "milestone"},
                           {"due_date", "2026-03-01T09:30:00Z"},
                           {"skill_tags", Json::array({"qt"})},
                           {"input_costs", {{"gold", 2}}},
                           {"team_id", nullptr}};
    const Json sparse = Json{{"id", "c-sparse"}, {"title", "Sparse"}, {"created_by", adaId().toStdString()},
                             {"status", "someday"}, {"planning_role", "dream"}};
    test::waitForTask(cache->queueOfflineTask(QStringLiteral("c-full"), full));
    test::waitForTask(cache->queueOfflineTask(QStringLiteral("c-sparse"), sparse));
    test::waitForTask(
        cache->queueOfflineTask(QStringLiteral("c-untitled"), Json{{"id", "c-untitled"}, {"created_by", adaId().toStdString()}}));

    const OfflineReplayReport report = replay();
    EXPECT_EQ(report.sent, 2);
    const QList<devbackend::HttpRequest> posts = sent(QStringLiteral("/api/v1/tasks/"), "POST");
    ASSERT_EQ(posts.size(), 2) << "a create without its title is not sent";

    const Json first = offlineSyncTestBody(posts[0]);
    EXPECT_EQ(first["description"], "About");
    EXPECT_EQ(first["status"], "in_progress");
    EXPECT_EQ(first["priority"], "low");
    EXPECT_EQ(first["knowledge_reward"], 25);
    EXPECT_EQ(first["estimated_hours"], 3.0);
    EXPECT_EQ(first["parent_ids"], Json::array({"p1", "7"}));
    EXPECT_EQ(first["planning_role"], "milestone");
    EXPECT_EQ(first["due_date"], "2026-03-01T09:30:00.000Z");
    EXPECT_EQ(first["skill_tags"], Json::array({"qt"}));
    EXPECT_EQ(first["input_costs"], (Json{{"gold", 2}}));
    EXPECT_FALSE(first.contains("team_id"));

    const Json second = offlineSyncTestBody(posts[1]);
    EXPECT_EQ(second["description"], "");
    EXPECT_EQ(second["status"], "backlog") << "an unknown status reads as backlog";
    EXPECT_EQ(second["priority"], "medium");
    EXPECT_EQ(second["knowledge_reward"], 10);
    EXPECT_FALSE(second.contains("planning_role"));
    EXPECT_EQ(posts[1].header("Idempotency-Key"), "c-sparse");

    const QList<TaskQueueRow> left = pending();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().id, QStringLiteral("c-untitled"));
    EXPECT_EQ(left.first().retryCount, 1);
}

TEST_F(OfflineTaskSyncServiceTest, TheSessionsServiceReplaysTheSessionsQueueAfterRefreshingTheSignIn)
{
    OfflineTaskSyncService& mine = OfflineTaskSyncService::of(ada.session());
    EXPECT_EQ(&OfflineTaskSyncService::of(ada.session()), &mine) << "one replay at a time per account";

    seed(QStringLiteral("t1"));
    TaskCacheHelper& sessionCache = ada.session().taskCache();
    test::waitForTask(sessionCache.queueOfflineMutation(QStringLiteral("t1"), QString::fromLatin1(task_queue_ops::update), Json{{"id", "t1"}, {"title", "Via the session"}}));
    process.backend()->clearRequestLog();
    EXPECT_EQ(test::waitForTask(mine.syncPendingTasks(adaId())).sent, 1);
    EXPECT_EQ(storedRow(QStringLiteral("t1"))["title"], "Via the session");
    const QList<devbackend::HttpRequest> log = process.backend()->requestLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().path.startsWith(QLatin1String("/auth/"))) << "the sign-in is refreshed before the sends";
    EXPECT_TRUE(test::waitForTask(sessionCache.getPendingOfflineTasksFor()).isEmpty());
}

} // namespace tolvik
