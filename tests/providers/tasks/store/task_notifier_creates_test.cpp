#include "providers/tasks/store/task_notifier.h"

#include "database/cache/app_databases_path.h"
#include "database/tasks/task_cache_helper.h"
#include "dev_backend.h"
#include "http_message.h"
#include "models/tasks/records/task_api_row.h"
#include "services/tasks/offline_task_sync_service.h"
#include "services/tasks/task_service.h"
#include "support/fixtures/task_store_deps.h"
#include "support/pump_until.h"
#include "support/fixtures/scratch_databases_folder.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <array>

namespace tolvik {
namespace {

// Lets whatever is already on its way arrive (a short, bounded pump).
void taskCreatesTestSettle()
{
    QDeadlineTimer deadline(80);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

Json taskCreatesTestBody(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

const QString kTaskCreatesPost = QStringLiteral("/api/v1/tasks/");

} // namespace

// Ada creates tasks and templates through a window's store over the stand-in.
class TaskCreatesTest : public ::testing::Test
{
protected:
    TaskCreatesTest()
    {
        acme = backend().createTeam(QStringLiteral("Acme"), QStringLiteral("company"), adaId());
        workspace = acme;
        TaskNotifierDeps deps = test::taskStoreTestDeps(process, ada, slots);
        deps.offline = &replay;
        deps.workspaceId = [this] { return workspace; };
        deps.isOnline = [this] { return online; };
        store = std::make_unique<TaskNotifier>(std::move(deps));
        TaskEditLinks links;
        links.signedInUser = [this] {
            User me;
            me.id = adaId();
            me.email = QStringLiteral("ada@example.com");
            me.displayName = QStringLiteral("Ada");
            me.avatarUrl = QStringLiteral("https://img.example/ada.png");
            return std::optional<User>(me);
        };
        store->edits().setEditLinks(links);
        TaskCreateLinks createLinks;
        createLinks.captureEvent = [this](const QString& event, const Json& properties) {
            events.append({event, properties});
        };
        store->creates().setCreateLinks(createLinks);
        stopNotices = store->edits().listenNotices([this](const TaskNotice& notice) { notices.append(notice.text); });
    }

    ~TaskCreatesTest() override
    {
        stopNotices();
        store.reset();
    }

    QString adaId() const { return ada.account().userId; }
    devbackend::DevBackend& backend() { return process.backend().backend(); }
    devbackend::Store& backendStore() { return backend().store(); }
    QList<devbackend::HttpRequest> posts() { return backend().requestsTo(kTaskCreatesPost, "POST"); }
    std::optional<Json> serverRow(const QString& id) { return devbackend::standInTaskRow(backendStore(), id); }

    Task seed(const QString& id, const QString& title, Json more = Json::object())
    {
        Json row = Json{{"id", id.toStdString()},
                        {"title", title.toStdString()},
                        {"created_by", adaId().toStdString()},
                        {"status", "todo"},
                        {"priority", "medium"}};
        row.update(more);
        const Task task = taskFromApiRow(devbackend::standInPutTask(backendStore(), row), process.clock().now());
        store->put({task});
        return task;
    }
    Task held(const QString& id) { return store->state().taskById(id).value(); }
    bool settled(const QString& id) { return !store->state().pendingCreates.contains(id); }

    test::ScratchDatabasesFolder folder;
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TaskService& service = TaskService::of(ada.session());
    OfflineTaskSyncService replay{ada.session().taskCache(), service, []() -> QCoro::Task<void> { co_return; }};
    AccountSlots slots;
    QString acme;
    std::optional<QString> workspace;
    bool online = true;
    QList<std::pair<QString, Json>> events;
    QStringList notices;
    std::function<void()> stopNotices = [] {};
    std::unique_ptr<TaskNotifier> store;
};

TEST_F(TaskCreatesTest, ARepeatedTopLevelTitleIsRefusedBothWaysButASubtaskMayRepeatIt)
{
    seed(QStringLiteral("plan"), QStringLiteral("Draft plan"));
    const QString repeated = QStringLiteral("  draft PLAN ");

    EXPECT_FALSE(store->creates().createTaskOptimistic({}, OptimisticTaskOptions{.title = repeated}));
    EXPECT_EQ(notices, QStringList{QStringLiteral("A task titled \"  draft PLAN \" already exists")});

    NewTaskRequest request;
    request.creatorId = adaId();
    request.title = repeated;
    try {
        static_cast<void>(test::waitForTask(store->creates().createTask(request)));
        ADD_FAILURE() << "the awaited create took a repeated title";
    } catch (const DuplicateTaskException& refused) {
        EXPECT_EQ(refused.title(), repeated);
        EXPECT_STREQ(refused.what(), "DuplicateTaskException: \"  draft PLAN \" already exists");
    }
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_EQ(store->state().tasks.size(), 1);

    // Under a parent the same title is fine, both ways.
    const std::optional<QString> child =
        store->creates().createTaskOptimistic({QStringLiteral("plan")}, OptimisticTaskOptions{.title = repeated});
    ASSERT_TRUE(child);
    request.parentIds = {QStringLiteral("plan")};
    const std::optional<Task> awaited = test::waitForTask(store->creates().createTask(request));
    ASSERT_TRUE(awaited);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(*child); }));
    EXPECT_TRUE(serverRow(*child));
    EXPECT_TRUE(serverRow((*awaited)->id));
}

TEST_F(TaskCreatesTest, AnOptimisticTaskShowsAtOnceAndLandsUnderTheSameId)
{
    const std::optional<QString> id = store->creates().createTaskOptimistic(
        {}, OptimisticTaskOptions{.priority = TaskPriority::high, .title = QStringLiteral("Write docs")});
    ASSERT_TRUE(id);
    EXPECT_EQ(QUuid::fromString(*id).version(), QUuid::Random);
    // Shown before anything was sent.
    const Task local = held(*id);
    EXPECT_EQ(local->title, QStringLiteral("Write docs"));
    EXPECT_EQ(local->teamId, acme);
    EXPECT_EQ(local->createdBy, adaId());
    EXPECT_EQ(local->visibility, TaskVisibility::private_);
    ASSERT_EQ(local->questTeam.size(), 1);
    EXPECT_EQ(local->questTeam[0].actorId, adaId());
    EXPECT_EQ(local->questTeam[0].userName, QStringLiteral("Ada"));
    EXPECT_FALSE(store->state().isOnServer(*id));

    ASSERT_TRUE(test::pumpUntil([&] { return settled(*id); }));
    ASSERT_EQ(posts().size(), 1);
    const Json body = taskCreatesTestBody(posts().first());
    EXPECT_EQ(body["id"], id->toStdString());
    EXPECT_EQ(body["priority"], "high");
    EXPECT_EQ(body["team_id"], acme.toStdString());
    const std::optional<Json> row = serverRow(*id);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["title"], "Write docs");
    EXPECT_TRUE(store->state().isOnServer(*id));
    EXPECT_TRUE(store->state().taskSyncFailures.isEmpty());
    EXPECT_TRUE(test::waitForTask(ada.session().taskCache().getPendingOfflineTasksFor()).isEmpty())
        << "the journal row goes once the create landed";
}

TEST_F(TaskCreatesTest, AnOptimisticTaskWithNoAssigneesTakesOffTheCreatorTheServerAdded)
{
    const std::optional<QString> alone =
        store->creates().createTaskOptimistic({}, OptimisticTaskOptions{.title = QStringLiteral("Mine")});
    const std::optional<QString> nobody = store->creates().createTaskOptimistic(
        {}, OptimisticTaskOptions{.assignees = QList<TaskAssignment>{}, .title = QStringLiteral("Nobody's")});
    ASSERT_TRUE(alone && nobody);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(*alone) && settled(*nobody); }));
    const QString removal = QStringLiteral("/api/v1/tasks/%1/assignments/%2");
    ASSERT_TRUE(test::pumpUntil(
        [&] { return !backend().requestsTo(removal.arg(*nobody, adaId()), "DELETE").isEmpty(); }));
    EXPECT_TRUE(backend().requestsTo(removal.arg(*alone, adaId()), "DELETE").isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return held(*nobody)->questTeam.isEmpty(); }));
    EXPECT_EQ(held(*alone)->questTeam.size(), 1);
}

TEST_F(TaskCreatesTest, AnOptimisticSubtaskJoinsLoadedChildrenOrRaisesTheParentsCount)
{
    seed(QStringLiteral("loaded"), QStringLiteral("Loaded"));
    seed(QStringLiteral("folded"), QStringLiteral("Folded"), Json{{"team_id", nullptr}});
    store->setSubtasks(QStringLiteral("loaded"), {});

    const std::optional<QString> shown = store->creates().createTaskOptimistic(
        {QStringLiteral("loaded")},
        OptimisticTaskOptions{.parentStage = std::make_pair(QStringLiteral("release"), QStringLiteral("draft")),
                              .title = QStringLiteral("Child")});
    const std::optional<QString> counted = store->creates().createTaskOptimistic(
        {QStringLiteral("folded")}, OptimisticTaskOptions{.title = QStringLiteral("Hidden")});
    ASSERT_TRUE(shown && counted);

    const QList<Task> children = store->state().subtasksByParent.value(QStringLiteral("loaded"));
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->id, *shown);
    ASSERT_EQ(children[0]->parentLinks.size(), 1);
    EXPECT_EQ(children[0]->parentLinks[0].stage, QStringLiteral("draft"));
    EXPECT_FALSE(held(QStringLiteral("loaded"))->subtaskCount.value_or(0));
    EXPECT_EQ(held(QStringLiteral("folded"))->subtaskCount, 1);
    EXPECT_FALSE(store->state().subtasksByParent.contains(QStringLiteral("folded")));
    // A child takes its parent's team, even none.
    EXPECT_FALSE(held(*counted)->teamId);

    ASSERT_TRUE(test::pumpUntil([&] { return settled(*shown) && settled(*counted); }));
    const Json body = taskCreatesTestBody(posts().first());
    EXPECT_EQ(body["parent_stage"], (Json{{"group", "release"}, {"stage", "draft"}}));
    EXPECT_EQ(body["parent_ids"], (Json::array({"loaded"})));
}

// The server lists a parent's children by when each create reached it: subtasks made one after
// another land in that order even when the server would answer a later create first.
TEST_F(TaskCreatesTest, SubtasksMadeOneAfterAnotherLandInThatOrder)
{
    seed(QStringLiteral("p"), QStringLiteral("Parent"));
    store->setSubtasks(QStringLiteral("p"), {});
    backend().holdAnswers("POST", kTaskCreatesPost);
    const QStringList titles{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QStringList ids;
    for (const QString& title : titles) {
        const std::optional<QString> id =
            store->creates().createTaskOptimistic({QStringLiteral("p")}, OptimisticTaskOptions{.title = title});
        ASSERT_TRUE(id);
        ids << *id;
    }
    const auto allSettled = [&] {
        return std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return settled(id); });
    };
    for (int round = 0; round < 20 && !allSettled(); ++round) {
        ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() > 0 || allSettled(); }));
        // Whatever else is on its way arrives before the newest held is answered.
        test::drainEvents(20);
        backend().releaseNewestHeld();
    }
    backend().stopHolding();
    ASSERT_TRUE(test::pumpUntil(allSettled));

    QList<devbackend::TaskRecord> children;
    for (const devbackend::TaskRecord& record : backendStore().tasks())
        if (record.row.value("parent_ids", Json::array()) == Json::array({"p"}))
            children << record;
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        return a.row.value("created_at", std::string()) < b.row.value("created_at", std::string());
    });
    QStringList stored;
    for (const devbackend::TaskRecord& record : children)
        stored << QString::fromStdString(record.row.value("title", std::string()));
    EXPECT_EQ(stored, titles);
    EXPECT_TRUE(store->state().taskSyncFailures.isEmpty());
}

// A refused create lets the sibling made after it go; the refused one is retried later as before.
TEST_F(TaskCreatesTest, ASubtaskAfterARefusedCreateStillGoesOut)
{
    seed(QStringLiteral("q"), QStringLiteral("Parent"));
    backend().overrideRoute("POST", kTaskCreatesPost, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    const std::optional<QString> refused =
        store->creates().createTaskOptimistic({QStringLiteral("q")}, OptimisticTaskOptions{.title = QStringLiteral("x")});
    const std::optional<QString> next =
        store->creates().createTaskOptimistic({QStringLiteral("q")}, OptimisticTaskOptions{.title = QStringLiteral("y")});
    ASSERT_TRUE(refused && next);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(*refused) && settled(*next); }));
    EXPECT_EQ(store->state().taskSyncFailures.value(*refused).kind, TaskSyncFailureKind::create);
    EXPECT_TRUE(serverRow(*next));
    EXPECT_FALSE(serverRow(*refused));
}

TEST_F(TaskCreatesTest, ACreateWhoseAnswerIsLostEndsCreatedWithoutAFailure)
{
    devbackend::ScriptedAnswer lost;
    lost.handleThenDrop = true;
    // Every answer is lost, the client's own retries' too.
    lost.times = 0;
    backend().overrideRoute("POST", kTaskCreatesPost, lost);

    const std::optional<QString> id =
        store->creates().createTaskOptimistic({}, OptimisticTaskOptions{.title = QStringLiteral("Unheard")});
    ASSERT_TRUE(id);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(*id); }));
    EXPECT_TRUE(serverRow(*id));
    EXPECT_TRUE(store->state().taskSyncFailures.isEmpty());
    EXPECT_TRUE(store->state().isOnServer(*id));
}

TEST_F(TaskCreatesTest, AFailingCreateIsRetriedAfterOneThreeAndEightSecondsAndAnEditWaitsBehindIt)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    down.times = 3;
    backend().overrideRoute("POST", kTaskCreatesPost, down);

    const std::optional<QString> id =
        store->creates().createTaskOptimistic({}, OptimisticTaskOptions{.title = QStringLiteral("Stubborn")});
    ASSERT_TRUE(id);
    // Made while the create is on its way.
    QCoro::Task<bool> edit =
        store->edits().updateTask(*id, TaskPatchMap{{QStringLiteral("title"), Json("Stubborn, renamed")}});
    ASSERT_TRUE(test::pumpUntil([&] {
        return store->state().taskSyncFailures.value(*id).kind == TaskSyncFailureKind::create && settled(*id);
    }));
    EXPECT_EQ(store->state().taskSyncFailures.value(*id).message, QStringLiteral("Failed to create task"));

    const QString path = QStringLiteral("/api/v1/tasks/") + *id;
    ASSERT_TRUE(test::pumpUntil([&] { return !backend().requestsTo(path, "PUT").isEmpty(); }));
    // The edit went out only after the create had been answered.
    const QList<devbackend::HttpRequest> log = backend().requestLog();
    qsizetype firstPost = -1;
    qsizetype firstPut = -1;
    for (qsizetype i = 0; i < log.size(); ++i) {
        if (firstPost < 0 && log[i].method == "POST" && log[i].path == kTaskCreatesPost)
            firstPost = i;
        if (firstPut < 0 && log[i].method == "PUT" && log[i].path == path)
            firstPut = i;
    }
    EXPECT_GE(firstPost, 0);
    EXPECT_GT(firstPut, firstPost);
    EXPECT_FALSE(test::waitForTask(std::move(edit))) << "the task is not on the server yet";
    EXPECT_EQ(held(*id)->title, QStringLiteral("Stubborn, renamed")) << "a failed create keeps the edit shown";

    const std::array<qint64, 3> waits{1000, 3000, 8000};
    for (std::size_t attempt = 0; attempt < waits.size(); ++attempt) {
        SCOPED_TRACE(attempt);
        process.clock().advanceMs(waits[attempt] - 1);
        taskCreatesTestSettle();
        EXPECT_EQ(posts().size(), qsizetype(attempt + 1)) << "not before its time";
        process.clock().advanceMs(1);
        ASSERT_TRUE(test::pumpUntil([&] { return posts().size() == qsizetype(attempt + 2); }));
        ASSERT_TRUE(test::pumpUntil([&] { return settled(*id); }));
    }
    ASSERT_TRUE(test::pumpUntil([&] { return store->state().taskSyncFailures.isEmpty(); }));
    // The retry sends the store's copy, so the edit made meanwhile is on the server.
    const std::optional<Json> row = serverRow(*id);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["title"], "Stubborn, renamed");
    EXPECT_TRUE(store->state().isOnServer(*id));
}

TEST_F(TaskCreatesTest, OfflineTheAwaitedCreateQueuesOneCreateWithUtcDatesAndShowsAPendingTask)
{
    online = false;
    const Instant due = Instant::fromSeconds(1'767'000'000);
    const Instant start = Instant::fromSeconds(1'766'900'000);
    NewTaskRequest request;
    request.creatorId = adaId();
    request.description = QStringLiteral("From the plan");
    request.title = QStringLiteral("On the train");
    request.dueDate = due;
    request.startDate = start;
    request.estimatedHours = 2.5;

    const std::optional<Task> created = test::waitForTask(store->creates().createTask(request));
    ASSERT_TRUE(created);
    EXPECT_TRUE((*created)->isOfflinePending);
    EXPECT_EQ((*created)->teamId, acme);
    EXPECT_EQ(held((*created)->id)->title, QStringLiteral("On the train"));
    ASSERT_TRUE(store->state().selectedTask);
    EXPECT_EQ((*store->state().selectedTask)->id, (*created)->id);
    EXPECT_TRUE(posts().isEmpty());

    const QList<TaskQueueRow> rows = test::waitForTask(ada.session().taskCache().getPendingOfflineTasksFor());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].operation, QStringLiteral("create"));
    const Json payload = rows[0].sendablePayload();
    // Times in UTC with "Z", so the replay reads the same instant in any zone.
    EXPECT_EQ(payload["due_date"], formatWireTime(due).toStdString());
    EXPECT_EQ(payload["start_date"], formatWireTime(start).toStdString());
    EXPECT_TRUE(QString::fromStdString(payload["due_date"].get<std::string>()).endsWith(QLatin1Char('Z')));
    EXPECT_EQ(payload["priority"], "high");
    EXPECT_EQ(payload["status"], "todo");
    EXPECT_EQ(payload["team_id"], acme.toStdString());
    EXPECT_EQ(payload["knowledge_reward"], 10);

    // Back online, the replay creates it as queued.
    online = true;
    test::waitForTask(store->offlineWrites().drainOfflineQueue());
    const std::optional<Json> row = serverRow((*created)->id);
    ASSERT_TRUE(row);
    EXPECT_EQ(parseIsoLenient(QString::fromStdString((*row)["due_date"].get<std::string>())), due);
}

TEST_F(TaskCreatesTest, TheAwaitedCreateSelectsTheServersTaskOrReportsWhyNot)
{
    NewTaskRequest request;
    request.creatorId = adaId();
    request.title = QStringLiteral("From chat");
    request.priority = TaskPriority::low;
    request.dueDate = process.clock().now();
    const std::optional<Task> created = test::waitForTask(store->creates().createTask(request));
    ASSERT_TRUE(created);
    EXPECT_TRUE(serverRow((*created)->id));
    ASSERT_TRUE(store->state().selectedTask);
    EXPECT_EQ((*store->state().selectedTask)->id, (*created)->id);
    EXPECT_EQ(held((*created)->id)->title, QStringLiteral("From chat"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, QStringLiteral("task_created"));
    EXPECT_EQ(events[0].second, (Json{{"priority", "low"}, {"status", "todo"}, {"has_due_date", true}}));
    EXPECT_FALSE(store->state().error);

    backend().overrideRoute("POST", kTaskCreatesPost, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    request.title = QStringLiteral("Never made");
    EXPECT_FALSE(test::waitForTask(store->creates().createTask(request)));
    EXPECT_EQ(store->state().error, QStringLiteral("Failed to create task - no task returned"));
    EXPECT_EQ(events.size(), 1);
    EXPECT_EQ((*store->state().selectedTask)->id, (*created)->id);
}

TEST_F(TaskCreatesTest, ATemplateShowsFirstAtOnceAndGoesAgainWhenNotCreated)
{
    seed(QStringLiteral("old"), QStringLiteral("Old template"), Json{{"is_template", true}, {"team_id", acme.toStdString()}});
    test::waitForTask(store->creates().loadTemplates());
    ASSERT_EQ(store->state().templates.size(), 1);
    EXPECT_FALSE(store->state().isTemplatesLoading);

    QCoro::Task<std::optional<QString>> made = store->creates().createTemplate();
    ASSERT_EQ(store->state().templates.size(), 2);
    EXPECT_TRUE(store->state().templates.first()->isTemplate);
    const std::optional<QString> id = test::waitForTask(std::move(made));
    ASSERT_TRUE(id);
    EXPECT_EQ(store->state().templates.first()->id, *id);
    EXPECT_TRUE(serverRow(*id));

    backend().overrideRoute("POST", QStringLiteral("/api/v1/tasks/templates"),
                            devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_FALSE(test::waitForTask(store->creates().createTemplate()));
    EXPECT_EQ(store->state().templates.size(), 2) << "the placeholder is gone again";
    EXPECT_EQ(notices, QStringList{QStringLiteral("Failed to create template")});

    // A failed read keeps the list.
    backend().overrideRoute("GET", QStringLiteral("/api/v1/tasks/templates"),
                            devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(store->creates().loadTemplates());
    EXPECT_EQ(store->state().templates.size(), 2);
    EXPECT_FALSE(store->state().isTemplatesLoading);
}

TEST_F(TaskCreatesTest, ACreateIsJournaledUnderItsKeySoAKilledRunSendsItAgainAtTheNextStart)
{
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    backend().overrideRoute("POST", kTaskCreatesPost, silent);
    const std::optional<QString> id =
        store->creates().createTaskOptimistic({}, OptimisticTaskOptions{.title = QStringLiteral("Survivor")});
    ASSERT_TRUE(id);
    ASSERT_TRUE(test::pumpUntil([&] { return !posts().isEmpty(); }));
    const QByteArray key = posts().first().header("Idempotency-Key");
    ASSERT_FALSE(key.isEmpty());

    // The process dies with the POST out.
    stopNotices();
    stopNotices = [] {};
    store.reset();
    TaskCacheHelper reopened(adaId(), process.clock());
    const QList<TaskQueueRow> rows = test::waitForTask(reopened.getPendingOfflineTasksFor());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].isJournal());
    EXPECT_EQ(rows[0].operation, QStringLiteral("create"));
    EXPECT_EQ(rows[0].idempotencyKey, QString::fromUtf8(key));
    EXPECT_EQ(rows[0].sendablePayload()["id"], id->toStdString());

    OfflineTaskSyncService restarted(reopened, service, []() -> QCoro::Task<void> { co_return; });
    const OfflineReplayReport report = test::waitForTask(restarted.syncPendingTasks(adaId()));
    EXPECT_EQ(report.sent, 1);
    ASSERT_EQ(posts().size(), 2);
    EXPECT_EQ(posts()[1].header("Idempotency-Key"), key);
    const std::optional<Json> row = serverRow(*id);
    ASSERT_TRUE(row) << "created under the id the device chose";
    EXPECT_EQ((*row)["title"], "Survivor");
    EXPECT_EQ((*row)["team_id"], acme.toStdString());
}

} // namespace tolvik
