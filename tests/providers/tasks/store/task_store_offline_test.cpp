#include "providers/tasks/store/task_notifier.h"

#include "database/cache/app_databases_path.h"
#include "database/tasks/task_cache_helper.h"
#include "dev_backend.h"
#include "event_hub.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/tasks/store/kept_writes_waiting.h"
#include "documents/document_records.h"
#include "http_message.h"
#include "services/cycles/cycle_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/goals/goals_service.h"
#include "services/documents/document_comments_service.h"
#include "services/library/library_tree_service.h"
#include "services/tasks/offline_task_sync_service.h"
#include "services/tasks/task_events_service.h"
#include "services/tasks/task_service.h"
#include "store.h"
#include "support/full_disk.h"
#include "support/pump_until.h"
#include "support/fixtures/task_store_deps.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace tolvik {

// Two people of one workspace, each with a task store, its own cache and its own replay, over
// the stand-in; the stand-in goes away and comes back on its port as a restarted server does.
class TaskStoreOfflineTest : public ::testing::Test
{
protected:
    struct Device
    {
        std::unique_ptr<TaskCacheHelper> cache;
        std::unique_ptr<OfflineTaskSyncService> replay;
        std::unique_ptr<TaskNotifier> store;
        // Renames kept in this device's queue.
        std::unique_ptr<CycleService> cycles;
        std::unique_ptr<GoalsService> goals;
        std::unique_ptr<LibraryTreeService> library;
        std::unique_ptr<DocumentCommentsService> comments;
        QList<TaskNotice> notices;
        std::function<void()> stopNotices;

        Task held(const QString& id) const { return store->state().taskById(id).value(); }
        SaveStatus indicator(const QString& id) const
        {
            return store->state().taskSaveStatuses.value(id).status;
        }
    };

    TaskStoreOfflineTest()
    {
        acme = backend().createTeam(QStringLiteral("Acme"), QStringLiteral("company"), adaId());
        backend().addTeamMember(acme, bob.account().userId, QStringLiteral("member"));
        adaDevice = device(ada);
        bobDevice = device(bob);
    }
    ~TaskStoreOfflineTest() override
    {
        for (Device* d : {&adaDevice, &bobDevice}) {
            if (d->stopNotices)
                d->stopNotices();
            d->store.reset();
            d->cycles.reset();
            d->goals.reset();
            d->library.reset();
            d->comments.reset();
            d->replay.reset();
            d->cache.reset();
        }
        setAppDatabasesPathForTesting(QString());
    }

    // `live`: the store follows the account's change feed over its gateway, as a window does.
    Device device(test::TestSession& who, bool live = false)
    {
        Device made;
        // Each device its own file: opened now, under its own folder.
        setAppDatabasesPathForTesting(folder.filePath(who.account().userId));
        made.cache = std::make_unique<TaskCacheHelper>(who.account().userId, process.clock());
        static_cast<void>(test::waitForTask(made.cache->getPendingOfflineTasksFor()));
        const AccessTokenSource tokens = who.session().credentials().currentToken;
        made.replay = std::make_unique<OfflineTaskSyncService>(*made.cache, TaskService::of(who.session()),
                                                               []() -> QCoro::Task<void> { co_return; }, tokens);
        made.cycles = std::make_unique<CycleService>(BackendJsonClient(tokens, QStringLiteral("/api/v1/cycles")),
                                                     process.clock());
        const KeptWriteSend keep = [replay = made.replay.get()](KeptWrite write) {
            return replay->sendKept(std::move(write));
        };
        made.cycles->setKeptWrites(keep);
        made.goals = std::make_unique<GoalsService>(BackendJsonClient(tokens), GoalsService::ViewerIdReader());
        made.goals->setKeptWrites(keep);
        made.library = std::make_unique<LibraryTreeService>(BackendJsonClient(tokens), process.clock());
        made.library->setKeptWrites(keep);
        made.comments = std::make_unique<DocumentCommentsService>(BackendJsonClient(tokens));
        made.comments->setKeptWrites(keep, [replay = made.replay.get()] { return replay->keptWaiting(); },
                                     who.account().userId);
        TaskNotifierDeps deps = test::taskStoreTestDeps(process, who, process.context().slots);
        deps.cache = made.cache.get();
        deps.offline = made.replay.get();
        deps.workspaceId = [this] { return std::optional<QString>(acme); };
        if (live) {
            deps.events = &TaskEventsService::of(who.session());
            deps.onGatewayOpen = gatewayOpenings(who.session().gateway());
        }
        made.store = std::make_unique<TaskNotifier>(std::move(deps));
        return made;
    }
    // The device gone as a killed app goes, and made again over the same files.
    void restart(Device& d, test::TestSession& who)
    {
        if (d.stopNotices)
            d.stopNotices();
        d.store.reset();
        d.replay.reset();
        d.cache.reset();
        d = device(who);
    }
    void listen(Device& d)
    {
        d.stopNotices = d.store->edits().listenNotices([&d](const TaskNotice& notice) { d.notices.append(notice); });
    }

    QString adaId() const { return ada.account().userId; }
    devbackend::DevBackend& backend() { return process.backend().backend(); }
    devbackend::Store& backendStore() { return backend().store(); }
    Json row(const QString& id) { return devbackend::standInTaskRow(backendStore(), id).value_or(Json::object()); }
    std::string storedTitle(const QString& id) { return row(id).value("title", std::string()); }
    // The writes of tasks the stand-in took since it started, in order, as "METHOD id".
    QStringList taskWrites()
    {
        QStringList out;
        for (const devbackend::HttpRequest& request : backend().requestLog()) {
            if (!request.path.startsWith(QStringLiteral("/api/v1/tasks")))
                continue;
            const QString taskId = request.path.section(QLatin1Char('/'), 4, 4);
            if (!request.path.section(QLatin1Char('/'), 5).isEmpty())
                continue; // a task's own sub-resources (its assignees, ...)
            if (request.method == "POST" && taskId.isEmpty()) {
                const Json body = parseJson(QByteArrayView(request.body)).value_or(Json());
                out.append(QStringLiteral("POST ") + QString::fromStdString(body.value("id", std::string())));
            } else if (request.method == "PUT" || request.method == "POST") {
                out.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + taskId);
            }
        }
        return out;
    }

    int requestsTo(const char* method, const QString& path)
    {
        return static_cast<int>(backend().requestsTo(path, method).size());
    }
    // The body of the create the stand-in took for the task.
    Json createBody(const QString& id)
    {
        for (const devbackend::HttpRequest& request : backend().requestLog()) {
            if (request.method != "POST" || request.path != QStringLiteral("/api/v1/tasks/"))
                continue;
            const Json body = parseJson(QByteArrayView(request.body)).value_or(Json());
            if (body.value("id", std::string()) == id.toStdString())
                return body;
        }
        return Json();
    }

    // A document of Ada's workspace in the stand-in.
    void page(const char* id, const char* kind)
    {
        backendStore().transaction([&] {
            devbackend::documentRoutesWrite(backendStore(), Json{{"id", id}, {"title", id}, {"kind", kind},
                                                                 {"team_id", acme.toStdString()},
                                                                 {"created_by", adaId().toStdString()}});
            devbackend::documentRoutesIndex(backendStore(), acme, QString::fromLatin1(id));
        });
    }

    // The titles the PUTs of one task that the stand-in took carried, in order. A repeat under
    // an idempotency key already seen is the same write (the server answers it as the first
    // time) and is not listed again.
    QStringList sentTitles(const QString& id)
    {
        QStringList out;
        QSet<QByteArray> keys;
        for (const devbackend::HttpRequest& request : backend().requestLog()) {
            if (request.method != "PUT" || request.path != QStringLiteral("/api/v1/tasks/") + id)
                continue;
            const QByteArray key = request.header("Idempotency-Key");
            if (!key.isEmpty()) {
                if (keys.contains(key))
                    continue;
                keys.insert(key);
            }
            const Json body = parseJson(QByteArrayView(request.body)).value_or(Json());
            if (body.contains("title"))
                out.append(QString::fromStdString(body.value("title", std::string())));
        }
        return out;
    }
    // A task of Ada's workspace in the stand-in and in both stores.
    // `role`: a planning role ("goal") for a goals row, else a plain task.
    // Bob's and Ada's offline titles: Bob's loses and he is told `told`.
    void twoPeopleEditOneTitleOffline(const QString& told);
    void seed(const QString& id, const char* role = nullptr)
    {
        Json row{{"id", id.toStdString()}, {"title", "Draft plan"}, {"created_by", adaId().toStdString()},
                 {"team_id", acme.toStdString()}, {"status", "todo"}, {"priority", "medium"}};
        if (role)
            row["planning_role"] = role;
        const Json stored = devbackend::standInPutTask(backendStore(), std::move(row));
        const Task task = taskFromApiRow(stored, process.clock().now());
        adaDevice.store->put({task});
        bobDevice.store->put({task});
    }
    // Tells Bob's inbox of Ada's change of a task, as the stand-in's task routes do.
    void tellBob(const QString& id, const char* action)
    {
        backend().events().publishInbox(bob.account().userId, QStringLiteral("tasks.changed"), QStringLiteral("tasks"),
                                        Json{{"task_id", id.toStdString()}, {"action", action},
                                             {"updated_at", row(id).value("updated_at", Json())},
                                             {"parent_link_ids", Json::array()}, {"team_id", acme.toStdString()},
                                             {"actor_id", adaId().toStdString()}});
    }
    bool edit(Device& d, const QString& id, const char* field, Json value)
    {
        return finish(d.store->edits().updateTask(id, TaskPatchMap{{QString::fromLatin1(field), std::move(value)}}));
    }
    // Runs the task to its end while the app's clock moves on (a request's repeats wait on it).
    bool finish(QCoro::Task<bool> task)
    {
        auto result = std::make_shared<std::optional<bool>>();
        spawn([](QCoro::Task<bool> running, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await std::move(running);
        }(std::move(task), result), "test.finish");
        spendUntil([&] { return result->has_value(); }, 60000);
        return result->value_or(false);
    }
    // A rename run to its end on the app's clock: whether the backend answered it.
    bool finishCycle(QCoro::Task<std::optional<Cycle>> task)
    {
        auto result = std::make_shared<std::optional<bool>>();
        spawn([](QCoro::Task<std::optional<Cycle>> running, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = (co_await std::move(running)).has_value();
        }(std::move(task), result), "test.finish-cycle");
        spendUntil([&] { return result->has_value(); }, 60000);
        return result->value_or(false);
    }
    // Runs the task to its end while the app's clock moves on.
    void settle(QCoro::Task<void> task)
    {
        auto done = std::make_shared<bool>(false);
        spawn([](QCoro::Task<void> running, std::shared_ptr<bool> out) -> QCoro::Task<void> {
            co_await std::move(running);
            *out = true;
        }(std::move(task), done), "test.settle");
        ASSERT_GE(spendUntil([&] { return *done; }, 60000), 0);
    }
    // Time passing on the app's clock, its timers' work done as it comes.
    void spend(qint64 ms)
    {
        for (qint64 spent = 0; spent < ms; spent += 250) {
            process.clock().advanceMs(250);
            test::pumpUntil([] { return false; }, 20);
        }
    }
    // Lets time pass until `done` holds; the fake time it took.
    qint64 spendUntil(const std::function<bool()>& done, qint64 capMs)
    {
        qint64 spent = 0;
        while (!done() && spent < capMs) {
            process.clock().advanceMs(250);
            spent += 250;
            test::pumpUntil(done, 200);
        }
        return done() ? spent : -1;
    }

    // First, so every file the fixture opens can be made full.
    test::FullDisk disk;
    QTemporaryDir folder;
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    QString acme;
    Device adaDevice;
    Device bobDevice;
};

TEST_F(TaskStoreOfflineTest, WritesMadeWhileTheBackendIsAwayLandOnceInOrderSoonAfterItAnswersAgain)
{
    seed(QStringLiteral("t1"));
    Device& d = adaDevice;
    process.backend().stop();

    // The list's quick create, a sub-task of it, a rename of it and an edit of an older task.
    OptimisticTaskOptions options;
    options.title = QStringLiteral("Written offline");
    const std::optional<QString> created = d.store->creates().createTaskOptimistic({}, options);
    ASSERT_TRUE(created);
    ASSERT_GE(spendUntil([&] { return d.store->state().pendingCreates.isEmpty(); }, 60000), 0);
    OptimisticTaskOptions child;
    child.title = QStringLiteral("Its first step");
    const std::optional<QString> sub = d.store->creates().createTaskOptimistic({*created}, child);
    ASSERT_TRUE(sub);
    ASSERT_GE(spendUntil([&] { return d.store->state().pendingCreates.isEmpty(); }, 60000), 0);
    EXPECT_TRUE(edit(d, *created, "title", Json("Written offline, renamed")));
    EXPECT_TRUE(edit(d, QStringLiteral("t1"), "title", Json("Edited offline")));
    EXPECT_TRUE(edit(d, QStringLiteral("t1"), "due_date", Json("2024-05-09T00:00:00Z")));

    // Kept and shown as it was typed, waiting, never as an error.
    EXPECT_EQ(d.held(QStringLiteral("t1"))->title, QStringLiteral("Edited offline"));
    EXPECT_EQ(d.held(*created)->title, QStringLiteral("Written offline, renamed"));
    for (const QString& id : {QStringLiteral("t1"), *created, *sub})
        EXPECT_EQ(d.indicator(id), SaveStatus::waiting) << id.toStdString();
    EXPECT_TRUE(d.store->state().taskSyncFailures.isEmpty());

    // Away for a while: the app keeps trying and keeps everything.
    spend(20000);
    EXPECT_EQ(d.indicator(QStringLiteral("t1")), SaveStatus::waiting);
    ASSERT_TRUE(d.store->state().taskById(*created));

    process.backend().startAgain();
    const qint64 took = spendUntil(
        [&] {
            return storedTitle(*created) == "Written offline, renamed"
                   && storedTitle(QStringLiteral("t1")) == "Edited offline" && !storedTitle(*sub).empty() && d.indicator(QStringLiteral("t1")) != SaveStatus::waiting;
        },
        10000);
    ASSERT_GE(took, 0) << "not all landed within 10 s";

    // Each once, the creates first with the ids the device gave them, each task's writes in order.
    const QStringList writes = taskWrites();
    EXPECT_EQ(writes.count(QStringLiteral("POST ") + *created), 1) << writes.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(writes.count(QStringLiteral("POST ") + *sub), 1);
    EXPECT_EQ(writes.count(QStringLiteral("PUT ") + *created), 1);
    EXPECT_EQ(writes.count(QStringLiteral("PUT t1")), 1) << "the two offline edits of t1 go as one";
    EXPECT_LT(writes.indexOf(QStringLiteral("POST ") + *created), writes.indexOf(QStringLiteral("POST ") + *sub));
    EXPECT_LT(writes.indexOf(QStringLiteral("POST ") + *created), writes.indexOf(QStringLiteral("PUT ") + *created));
    EXPECT_EQ(row(QStringLiteral("t1")).value("due_date", std::string()).substr(0, 10), "2024-05-09");
    EXPECT_NE(d.indicator(QStringLiteral("t1")), SaveStatus::error);
    EXPECT_FALSE(d.held(*created)->isOfflinePending);
    EXPECT_EQ(d.held(*created)->title, QStringLiteral("Written offline, renamed"));

    // Nothing is sent twice by later drains.
    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(taskWrites(), writes);
}

TEST_F(TaskStoreOfflineTest, TwoPeopleEditingOneTitleOfflineEndOnTheStoredTitleAndTheOverwrittenOneIsTold)
{
    seed(QStringLiteral("t1"));
    twoPeopleEditOneTitleOffline(QString::fromUtf8(task_write_messages::conflict));
}

// A goal is a task row: the one who lost is told it was the goal that changed.
TEST_F(TaskStoreOfflineTest, TheOverwrittenGoalTitleIsToldAsTheGoalsChange)
{
    seed(QStringLiteral("t1"), "goal");
    ASSERT_TRUE(adaDevice.held(QStringLiteral("t1"))->planningRole);
    twoPeopleEditOneTitleOffline(QStringLiteral("This goal changed elsewhere — reloaded. Reapply your edit."));
}

void TaskStoreOfflineTest::twoPeopleEditOneTitleOffline(const QString& told)
{
    // Both wrote the task before; Ada last, so Bob's device holds an older version than hers.
    EXPECT_TRUE(edit(bobDevice, QStringLiteral("t1"), "priority", Json("high")));
    EXPECT_TRUE(edit(adaDevice, QStringLiteral("t1"), "description", Json("Ada was here")));
    listen(adaDevice);
    listen(bobDevice);
    process.backend().stop();

    EXPECT_TRUE(edit(adaDevice, QStringLiteral("t1"), "title", Json("Ada's title")));
    EXPECT_TRUE(edit(bobDevice, QStringLiteral("t1"), "title", Json("Bob's title")));
    for (Device* d : {&adaDevice, &bobDevice})
        EXPECT_EQ(d->indicator(QStringLiteral("t1")), SaveStatus::waiting);

    process.backend().startAgain();
    // Both replay on their own; Bob's write was made against a version that is gone: it is
    // refused as stale (whichever lands first) and Bob is told.
    ASSERT_GE(spendUntil(
                  [&] {
                      return taskWrites().count(QStringLiteral("PUT t1")) == 2
                             && adaDevice.indicator(QStringLiteral("t1")) != SaveStatus::waiting
                             && bobDevice.indicator(QStringLiteral("t1")) != SaveStatus::waiting;
                  },
                  10000),
              0)
        << taskWrites().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(storedTitle(QStringLiteral("t1")), "Ada's title");
    // The catch-up each device reads once its gateway is back.
    for (Device* d : {&adaDevice, &bobDevice})
        EXPECT_TRUE(finish(d->store->list().loadTasks(true)));
    for (Device* d : {&adaDevice, &bobDevice}) {
        EXPECT_EQ(d->held(QStringLiteral("t1"))->title, QStringLiteral("Ada's title"));
        EXPECT_NE(d->indicator(QStringLiteral("t1")), SaveStatus::error);
        EXPECT_NE(d->indicator(QStringLiteral("t1")), SaveStatus::waiting);
    }
    ASSERT_EQ(bobDevice.notices.size(), 1);
    EXPECT_EQ(bobDevice.notices[0].text, told);
    // His own title, which the reload replaced, is offered to copy.
    EXPECT_EQ(bobDevice.notices[0].keptText, QStringLiteral("Bob's title"));
    EXPECT_GE(bobDevice.notices[0].durationMs, TaskNotice::kLongMs);
    const TaskSyncFailure failure = bobDevice.store->state().taskSyncFailures.value(QStringLiteral("t1"));
    EXPECT_EQ(failure.kind, TaskSyncFailureKind::update);
    EXPECT_EQ(failure.fields, (TaskPatchMap{{QStringLiteral("title"), Json("Bob's title")}}));
    EXPECT_TRUE(adaDevice.notices.isEmpty());
}

// Neither device wrote the task in this run, so neither holds an ETag: each queued write still
// carries the version it was made on, and the one that lands second is refused as stale.
TEST_F(TaskStoreOfflineTest, TwoFirstEditsOfflineWithoutAnEtagDoNotOverwriteEachOtherSilently)
{
    seed(QStringLiteral("t1"));
    listen(adaDevice);
    listen(bobDevice);
    process.backend().stop();
    EXPECT_TRUE(edit(adaDevice, QStringLiteral("t1"), "title", Json("Ada's title")));
    EXPECT_TRUE(edit(bobDevice, QStringLiteral("t1"), "title", Json("Bob's title")));
    // A second edit merged into the waiting one keeps the version the first was made on.
    EXPECT_TRUE(edit(bobDevice, QStringLiteral("t1"), "priority", Json("high")));
    process.backend().startAgain();

    // Both replay on their own: the first to land is stored, the other is refused as stale.
    ASSERT_GE(spendUntil(
                  [&] {
                      return adaDevice.indicator(QStringLiteral("t1")) != SaveStatus::waiting
                             && bobDevice.indicator(QStringLiteral("t1")) != SaveStatus::waiting
                             && adaDevice.notices.size() + bobDevice.notices.size() > 0;
                  },
                  10000),
              0)
        << "stored \"" << storedTitle(QStringLiteral("t1")) << "\", nobody told: one overwrote the other silently";
    const std::string stored = storedTitle(QStringLiteral("t1"));
    ASSERT_TRUE(stored == "Ada's title" || stored == "Bob's title") << stored;
    const bool bobLost = stored == "Ada's title";
    Device& lost = bobLost ? bobDevice : adaDevice;
    Device& won = bobLost ? adaDevice : bobDevice;
    EXPECT_EQ(row(QStringLiteral("t1")).value("priority", std::string()), bobLost ? "medium" : "high");
    ASSERT_EQ(lost.notices.size(), 1);
    EXPECT_EQ(lost.notices[0].text, QString::fromUtf8(task_write_messages::conflict));
    EXPECT_TRUE(won.notices.isEmpty());
    for (Device* d : {&adaDevice, &bobDevice}) {
        ASSERT_GE(spendUntil([&] { return d->held(QStringLiteral("t1"))->title.toStdString() == stored; }, 10000), 0)
            << "every view takes the stored title";
        EXPECT_NE(d->indicator(QStringLiteral("t1")), SaveStatus::error);
    }
    // The private stamp never reaches the server.
    for (const devbackend::HttpRequest& request : backend().requestsTo(QStringLiteral("/api/v1/tasks/t1"), "PUT"))
        EXPECT_FALSE(request.body.contains("__made_from")) << request.body.toStdString();
}

// A device alone: its first offline edit of a task nobody changed meanwhile lands, under the
// version it was made on, once.
TEST_F(TaskStoreOfflineTest, AFirstEditOfflineWithoutAnEtagLandsWhenTheCopyIsStillTheServers)
{
    seed(QStringLiteral("t1"));
    listen(adaDevice);
    process.backend().stop();
    EXPECT_TRUE(edit(adaDevice, QStringLiteral("t1"), "title", Json("Ada's title")));
    process.backend().startAgain();
    settle(adaDevice.store->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(storedTitle(QStringLiteral("t1")), "Ada's title");
    EXPECT_EQ(sentTitles(QStringLiteral("t1")), QStringList{QStringLiteral("Ada's title")});
    const QList<devbackend::HttpRequest> puts = backend().requestsTo(QStringLiteral("/api/v1/tasks/t1"), "PUT");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_FALSE(puts[0].header("If-Match").isEmpty()) << "made against the version read";
    EXPECT_TRUE(adaDevice.notices.isEmpty());
}

// Offline, a page's sub-tasks read from what the store holds instead of failing: the children
// last read, else those of the cached list.
TEST_F(TaskStoreOfflineTest, SubtasksReadWhileTheBackendIsAwayShowTheHeldChildren)
{
    seed(QStringLiteral("p"));
    seed(QStringLiteral("q"));
    Task child = adaDevice.held(QStringLiteral("q"));
    child.edit().id = QStringLiteral("c");
    child.edit().parentLinkIds = {QStringLiteral("p")};
    adaDevice.store->put({child});
    process.backend().stop();
    EXPECT_TRUE(finish(adaDevice.store->loadSubtasks(QStringLiteral("p"))));
    const QList<Task> shown = adaDevice.store->state().subtasksByParent.value(QStringLiteral("p"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->id, QStringLiteral("c"));
    // Nothing held: an empty list, not a failure.
    EXPECT_TRUE(finish(adaDevice.store->loadSubtasks(QStringLiteral("q"))));
    EXPECT_TRUE(adaDevice.store->state().subtasksByParent.value(QStringLiteral("q")).isEmpty());
    // Back, it reads the server again.
    process.backend().startAgain();
    EXPECT_TRUE(finish(adaDevice.store->loadSubtasks(QStringLiteral("p"))));
}

TEST_F(TaskStoreOfflineTest, AQueuedWriteRefusedForGoodIsDroppedAndToldOnceWithoutHoldingBackTheNext)
{
    seed(QStringLiteral("m"));
    seed(QStringLiteral("t2"));
    listen(adaDevice);
    Device& d = adaDevice;
    process.backend().stop();
    EXPECT_TRUE(edit(d, QStringLiteral("m"), "title", Json("Not allowed")));
    EXPECT_TRUE(edit(d, QStringLiteral("t2"), "title", Json("Allowed")));
    process.backend().startAgain();
    devbackend::standInPutTask(backendStore(), Json{{"id", "m"}, {"title", "Draft plan"},
                                                     {"created_by", adaId().toStdString()}, {"team_id", acme.toStdString()},
                                                     {"status", "todo"}, {"source", {{"vendor", "linear"}}}});
    devbackend::standInRefuseMirroredTaskWrites(backendStore(), devbackend::StandInMirrorRefusal::mirrored);

    ASSERT_GE(spendUntil([&] { return storedTitle(QStringLiteral("t2")) == "Allowed" && !d.notices.isEmpty(); }, 10000),
              0);
    EXPECT_EQ(storedTitle(QStringLiteral("m")), "Draft plan");
    ASSERT_EQ(d.notices.size(), 1);
    EXPECT_EQ(d.notices[0].text, QStringLiteral("This task is mirrored from its tracker"));
    ASSERT_GE(spendUntil([&] { return d.held(QStringLiteral("m"))->title == QStringLiteral("Draft plan"); }, 3000), 0)
        << "the stored value shows";

    spend(6000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(d.notices.size(), 1) << "told once";
    EXPECT_EQ(taskWrites().count(QStringLiteral("PUT m")), 1);
}

// Bob edits offline while Ada deletes: each edit of a deleted thing is told once as gone, with the
// text he typed to copy, and his edit of a task nobody touched lands once.
TEST_F(TaskStoreOfflineTest, EditsMadeOfflineOfATaskAndAGoalDeletedElsewhereAreToldGoneWithTheTextTyped)
{
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("g1"), "goal");
    seed(QStringLiteral("t2"));
    Device& d = bobDevice;
    listen(d);
    process.backend().stop();
    EXPECT_TRUE(edit(d, QStringLiteral("t1"), "title", Json("Bob's title")));
    EXPECT_TRUE(edit(d, QStringLiteral("g1"), "title", Json("Bob's goal")));
    EXPECT_TRUE(edit(d, QStringLiteral("g1"), "description", Json("Why it matters")));
    EXPECT_TRUE(edit(d, QStringLiteral("t2"), "title", Json("Untouched elsewhere")));
    process.backend().startAgain();
    for (const char* id : {"t1", "g1"}) {
        Json trashed = row(QString::fromLatin1(id));
        trashed["deleted_at"] = "2024-05-01T10:00:00Z";
        devbackend::standInPutTask(backendStore(), std::move(trashed));
    }

    ASSERT_GE(spendUntil([&] { return storedTitle(QStringLiteral("t2")) == "Untouched elsewhere" && d.notices.size() >= 2; },
                         10000),
              0)
        << d.notices.size();
    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());

    ASSERT_EQ(d.notices.size(), 2) << "each told once";
    struct Told
    {
        QString text;
        QString kept;
    };
    const QList<Told> expected{
        {QStringLiteral("This goal was deleted elsewhere meanwhile: the change made offline wasn't applied."),
         QStringLiteral("Bob's goal\n\nWhy it matters")},
        {QStringLiteral("This task was deleted elsewhere meanwhile: the change made offline wasn't applied."),
         QStringLiteral("Bob's title")},
    };
    for (const Told& told : expected) {
        const auto notice = std::find_if(d.notices.begin(), d.notices.end(),
                                         [&told](const TaskNotice& n) { return n.text == told.text; });
        ASSERT_NE(notice, d.notices.end()) << told.text.toStdString();
        EXPECT_EQ(notice->keptText, told.kept) << told.text.toStdString();
        EXPECT_GE(notice->durationMs, TaskNotice::kLongMs);
    }
    EXPECT_EQ(storedTitle(QStringLiteral("t1")), "Draft plan") << "nothing lands on a deleted task";
    EXPECT_EQ(sentTitles(QStringLiteral("t1")), QStringList{QStringLiteral("Bob's title")}) << "sent once, not retried";
    EXPECT_EQ(sentTitles(QStringLiteral("t2")), QStringList{QStringLiteral("Untouched elsewhere")});
    for (const char* id : {"t1", "g1"}) {
        EXPECT_FALSE(d.store->state().taskById(QString::fromLatin1(id))) << id << ": the list read takes it out";
        EXPECT_FALSE(d.store->state().taskSyncFailures.contains(QString::fromLatin1(id))) << id;
    }
    EXPECT_TRUE(test::waitForTask(d.cache->getPendingOfflineTasksFor()).isEmpty());
}

// The same online: Bob's page still shows a task and a goal Ada has just deleted, and he edits
// each; the edit is refused as gone and told once with what he typed to copy.
TEST_F(TaskStoreOfflineTest, AnEditOfATaskOrGoalJustDeletedElsewhereIsToldGoneWithTheTextTyped)
{
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("g1"), "goal");
    for (const char* id : {"t1", "g1"}) {
        Json trashed = row(QString::fromLatin1(id));
        trashed["deleted_at"] = "2024-05-01T10:00:00Z";
        devbackend::standInPutTask(backendStore(), std::move(trashed));
    }
    Device& d = bobDevice;
    listen(d);
    struct Case
    {
        const char* id;
        const char* field;
        const char* typed;
        QString told;
    };
    const Case cases[] = {
        {"t1", "title", "Bob's title", QStringLiteral("This task was deleted elsewhere: your change wasn't applied.")},
        {"g1", "description", "Why it matters", QStringLiteral("This goal was deleted elsewhere: your change wasn't applied.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        d.notices.clear();
        EXPECT_FALSE(edit(d, QString::fromLatin1(c.id), c.field, Json(c.typed)));
        ASSERT_EQ(d.notices.size(), 1) << "told once";
        EXPECT_EQ(d.notices[0].text, c.told);
        EXPECT_EQ(d.notices[0].keptText, QString::fromUtf8(c.typed));
        EXPECT_GE(d.notices[0].durationMs, TaskNotice::kLongMs);
    }
    EXPECT_EQ(storedTitle(QStringLiteral("t1")), "Draft plan");
}

// Bob edits two tasks offline while Ada makes one private (a draft of hers) and deletes the other;
// the stand-in tells Bob of each, as its routes do. Both edits meet "not found" (the service does
// not tell an outsider that a private task exists), but Bob is told what became of each, with his
// text to copy.
TEST_F(TaskStoreOfflineTest, AnEditMadeOfflineOfATaskMadePrivateElsewhereIsToldNoLongerSharedNotDeleted)
{
    bobDevice.store.reset();
    bobDevice = device(bob, true);
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("t2"));
    ASSERT_GE(spendUntil([&] { return bob.session().gateway().isConnected(); }, 30000), 0);
    Device& d = bobDevice;
    listen(d);
    process.backend().stop();
    ASSERT_GE(spendUntil([&] { return !bob.session().gateway().isConnected(); }, 30000), 0);
    EXPECT_TRUE(edit(d, QStringLiteral("t1"), "title", Json("Bob's title")));
    EXPECT_TRUE(edit(d, QStringLiteral("t2"), "title", Json("Bob's other title")));

    process.backend().startAgain();
    Json hidden = row(QStringLiteral("t1"));
    hidden["visibility"] = "private";
    devbackend::standInPutTask(backendStore(), std::move(hidden));
    Json trashed = row(QStringLiteral("t2"));
    trashed["deleted_at"] = "2024-05-01T10:00:00Z";
    devbackend::standInPutTask(backendStore(), std::move(trashed));
    tellBob(QStringLiteral("t1"), "updated");
    tellBob(QStringLiteral("t2"), "deleted");

    ASSERT_GE(spendUntil([&] { return d.notices.size() >= 2; }, 20000), 0) << d.notices.size();
    spend(6000);
    ASSERT_EQ(d.notices.size(), 2) << "each told once";
    const std::pair<QString, QString> expected[] = {
        {QStringLiteral("This task is no longer shared with you: the change made offline wasn't applied."),
         QStringLiteral("Bob's title")},
        {QStringLiteral("This task was deleted elsewhere meanwhile: the change made offline wasn't applied."),
         QStringLiteral("Bob's other title")},
    };
    for (const auto& [text, kept] : expected) {
        const QString& wanted = text;
        const auto notice =
            std::find_if(d.notices.begin(), d.notices.end(), [&wanted](const TaskNotice& n) { return n.text == wanted; });
        ASSERT_NE(notice, d.notices.end()) << text.toStdString() << " among " << d.notices[0].text.toStdString()
                                           << " | " << d.notices[1].text.toStdString();
        EXPECT_EQ(notice->keptText, kept);
    }
    EXPECT_EQ(storedTitle(QStringLiteral("t1")), "Draft plan") << "nothing lands on a task out of reach";
    EXPECT_FALSE(d.store->state().taskById(QStringLiteral("t1")));
}

// Online, Bob's edit crosses Ada's making the task private: the refusal comes back while the
// change's event is still on its way in, and is told once that event is read.
TEST_F(TaskStoreOfflineTest, AnEditCrossingTheTaskBeingMadePrivateIsToldNoLongerSharedWithTheTextTyped)
{
    bobDevice.store.reset();
    bobDevice = device(bob, true);
    seed(QStringLiteral("t1"));
    ASSERT_GE(spendUntil([&] { return bob.session().gateway().isConnected(); }, 30000), 0);
    Device& d = bobDevice;
    listen(d);
    Json hidden = row(QStringLiteral("t1"));
    hidden["visibility"] = "private";
    devbackend::standInPutTask(backendStore(), std::move(hidden));
    tellBob(QStringLiteral("t1"), "updated");

    EXPECT_FALSE(edit(d, QStringLiteral("t1"), "title", Json("Bob's title")));
    ASSERT_GE(spendUntil([&] { return !d.notices.isEmpty(); }, 5000), 0);
    spend(2000);
    ASSERT_EQ(d.notices.size(), 1) << "told once";
    EXPECT_EQ(d.notices[0].text, QStringLiteral("This task is no longer shared with you: your change wasn't applied."));
    EXPECT_EQ(d.notices[0].keptText, QStringLiteral("Bob's title"));
    EXPECT_FALSE(d.store->state().taskById(QStringLiteral("t1")));
}

// Bob's page is still open on a task that has already left his store (made private by Ada, or
// deleted by her): his edit cannot go anywhere, and he is told why, with what he typed to copy.
TEST_F(TaskStoreOfflineTest, AnEditOfATaskAlreadyGoneFromTheStoreIsToldWithTheTextTyped)
{
    bobDevice.store.reset();
    bobDevice = device(bob, true);
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("t2"));
    ASSERT_GE(spendUntil([&] { return bob.session().gateway().isConnected(); }, 30000), 0);
    Device& d = bobDevice;
    listen(d);
    Json hidden = row(QStringLiteral("t1"));
    hidden["visibility"] = "private";
    devbackend::standInPutTask(backendStore(), std::move(hidden));
    Json trashed = row(QStringLiteral("t2"));
    trashed["deleted_at"] = "2024-05-01T10:00:00Z";
    devbackend::standInPutTask(backendStore(), std::move(trashed));
    tellBob(QStringLiteral("t1"), "updated");
    tellBob(QStringLiteral("t2"), "deleted");
    ASSERT_GE(spendUntil([&] {
        return !d.store->state().taskById(QStringLiteral("t1")) && !d.store->state().taskById(QStringLiteral("t2"));
    }, 20000), 0);
    spend(2000);
    d.notices.clear();

    struct Case
    {
        const char* id;
        const char* field;
        const char* typed;
        QString told;
        // As the page's autosave sends it: quiet, but a lost text is still told.
        bool silent;
    };
    const Case cases[] = {
        {"t1", "title", "Bob's title", QStringLiteral("This task is no longer shared with you: your change wasn't applied."), false},
        {"t2", "description", "Why it matters", QStringLiteral("This task was deleted elsewhere: your change wasn't applied."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        d.notices.clear();
        EXPECT_FALSE(finish(d.store->edits().updateTask(QString::fromLatin1(c.id), TaskPatchMap{{QString::fromLatin1(c.field), Json(c.typed)}},
                                                        std::nullopt, TaskWriteMessages::defaults(), c.silent)));
        spend(2000);
        ASSERT_EQ(d.notices.size(), 1) << "told once";
        EXPECT_EQ(d.notices[0].text, c.told);
        EXPECT_EQ(d.notices[0].keptText, QString::fromUtf8(c.typed));
        EXPECT_GE(d.notices[0].durationMs, TaskNotice::kLongMs);
    }
    EXPECT_FALSE(d.store->state().taskById(QStringLiteral("t1"))) << "the edit brings nothing back";
    EXPECT_EQ(storedTitle(QStringLiteral("t1")), "Draft plan");
}

TEST_F(TaskStoreOfflineTest, ADeleteThatGetsNoAnswerStaysDeletedAndGoesOutOnceTheBackendAnswers)
{
    seed(QStringLiteral("t1"));
    listen(adaDevice);
    Device& d = adaDevice;
    const QString path = QStringLiteral("/api/v1/tasks/t1");
    process.backend().stop();

    EXPECT_TRUE(finish(d.store->trash().deleteTask(QStringLiteral("t1"), false)));
    EXPECT_FALSE(d.store->state().taskById(QStringLiteral("t1"))) << "not put back as if refused";
    EXPECT_TRUE(d.store->state().taskSyncFailures.isEmpty());
    ASSERT_EQ(d.notices.size(), 1);
    EXPECT_EQ(d.notices[0].text, QString::fromUtf8(task_trash_messages::deleted));
    spend(8000);
    EXPECT_FALSE(d.store->state().taskById(QStringLiteral("t1")));

    process.backend().startAgain();
    ASSERT_GE(spendUntil([&] { return row(QStringLiteral("t1")).contains("deleted_at"); }, 10000), 0);
    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(requestsTo("DELETE", path), 1);
    EXPECT_FALSE(d.store->state().taskById(QStringLiteral("t1")));
    EXPECT_EQ(d.notices.size(), 1);
}

TEST_F(TaskStoreOfflineTest, AQuickCreateMadeOfflineKeepsItsStageSubTeamAndOtherAssignees)
{
    seed(QStringLiteral("p"));
    Device& d = adaDevice;
    process.backend().stop();

    TaskAssignment me;
    me.actorId = adaId();
    me.assignedBy = adaId();
    TaskAssignment other;
    other.actorId = bob.account().userId;
    other.assignedBy = adaId();
    other.userName = QStringLiteral("Bob");
    const std::optional<QString> made = d.store->creates().createTaskOptimistic(
        {QStringLiteral("p")},
        OptimisticTaskOptions{.assignees = QList<TaskAssignment>{me, other},
                              .parentStage = std::make_pair(QStringLiteral("release"), QStringLiteral("draft")),
                              .subTeamId = QStringLiteral("design"),
                              .title = QStringLiteral("Made offline")});
    // Nobody on it: the creator the server adds comes off once it is made.
    const std::optional<QString> bare = d.store->creates().createTaskOptimistic(
        {}, OptimisticTaskOptions{.assignees = QList<TaskAssignment>{}, .title = QStringLiteral("Nobody's")});
    ASSERT_TRUE(made && bare);
    ASSERT_GE(spendUntil([&] { return d.store->state().pendingCreates.isEmpty(); }, 60000), 0);
    EXPECT_EQ(d.indicator(*made), SaveStatus::waiting);

    process.backend().startAgain();
    const QString assignments = QStringLiteral("/api/v1/tasks/%1/assignments");
    ASSERT_GE(spendUntil(
                  [&] {
                      return requestsTo("POST", assignments.arg(*made)) > 0
                             && requestsTo("DELETE", assignments.arg(*bare) + QLatin1Char('/') + adaId()) > 0;
                  },
                  10000),
              0);
    const Json body = createBody(*made);
    EXPECT_EQ(body["parent_stage"], (Json{{"group", "release"}, {"stage", "draft"}}));
    EXPECT_EQ(body["sub_team_id"], "design");
    EXPECT_EQ(body["visibility"], "private");
    EXPECT_EQ(body["parent_ids"], (Json::array({"p"})));
    EXPECT_FALSE(body.contains("assignees")) << "the queue's own keys stay on the device";
    QStringList stored;
    for (const Json& assignment : row(*made).value("task_assignments", Json::array()))
        stored.append(QString::fromStdString(assignment.value("actor_id", std::string())));
    EXPECT_TRUE(stored.contains(bob.account().userId)) << stored.join(QStringLiteral(", ")).toStdString();
    int bobsAssignments = 0;
    for (const devbackend::HttpRequest& request : backend().requestsTo(assignments.arg(*made), "POST")) {
        const Json sent = parseJson(QByteArrayView(request.body)).value_or(Json());
        bobsAssignments += sent.value("actor_id", std::string()) == bob.account().userId.toStdString() ? 1 : 0;
    }
    EXPECT_EQ(bobsAssignments, 1);
}

// A title typed, then put back as it was, offline: the last text stands everywhere, and an app
// killed then started again while still offline sends each queued edit once when it is back.
TEST_F(TaskStoreOfflineTest, ATitleTypedThenPutBackOfflineEndsOnTheLastTextAcrossAKillWhileOffline)
{
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("t2"));
    Device& d = adaDevice;
    process.backend().stop();
    EXPECT_TRUE(edit(d, QStringLiteral("t1"), "title", Json("Draft plan, typed")));
    EXPECT_TRUE(edit(d, QStringLiteral("t1"), "title", Json("Draft plan")));
    EXPECT_TRUE(edit(d, QStringLiteral("t2"), "title", Json("First take")));
    EXPECT_TRUE(edit(d, QStringLiteral("t2"), "title", Json("Second take")));
    EXPECT_EQ(d.held(QStringLiteral("t1"))->title, QStringLiteral("Draft plan"));
    EXPECT_EQ(d.held(QStringLiteral("t2"))->title, QStringLiteral("Second take"));

    restart(d, ada);
    listen(d);
    // Its first read and replay get no answer: the list comes from the cache.
    static_cast<void>(finish(d.store->list().loadTasks(true)));
    settle(d.store->offlineWrites().drainOfflineQueue());
    spend(3000);
    for (const QString& id : {QStringLiteral("t1"), QStringLiteral("t2")})
        ASSERT_TRUE(d.store->state().taskById(id)) << id.toStdString();
    EXPECT_EQ(d.held(QStringLiteral("t1"))->title, QStringLiteral("Draft plan")) << "the cache holds the last text";
    EXPECT_EQ(d.held(QStringLiteral("t2"))->title, QStringLiteral("Second take"));

    process.backend().startAgain();
    // As the gateway's opening does.
    settle(d.store->offlineWrites().drainOfflineQueue());
    ASSERT_GE(spendUntil([&] { return storedTitle(QStringLiteral("t2")) == "Second take"; }, 10000), 0);
    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    EXPECT_TRUE(finish(d.store->list().loadTasks(true)));
    EXPECT_EQ(storedTitle(QStringLiteral("t1")), "Draft plan");
    // The first edit of each went out before the backend was known away (its send journaled, each
    // key once); those after it were merged into one queued edit.
    EXPECT_EQ(sentTitles(QStringLiteral("t1")), (QStringList{QStringLiteral("Draft plan, typed"), QStringLiteral("Draft plan")}));
    EXPECT_EQ(sentTitles(QStringLiteral("t2")), QStringList{QStringLiteral("Second take")}) << "once, the last text";
    EXPECT_EQ(d.held(QStringLiteral("t1"))->title, QStringLiteral("Draft plan"));
    EXPECT_EQ(d.held(QStringLiteral("t2"))->title, QStringLiteral("Second take"));
    for (const QString& id : {QStringLiteral("t1"), QStringLiteral("t2")}) {
        EXPECT_NE(d.indicator(id), SaveStatus::waiting) << id.toStdString();
        EXPECT_NE(d.indicator(id), SaveStatus::error) << id.toStdString();
    }
    EXPECT_TRUE(d.notices.isEmpty());
    EXPECT_TRUE(test::waitForTask(d.cache->getPendingOfflineTasksFor()).isEmpty());
}

TEST_F(TaskStoreOfflineTest, WritesLeftByAnAppKilledOfflineArriveOnceWhenItStartsOnline)
{
    seed(QStringLiteral("t1"));
    const QString cycleId = test::waitForTask(adaDevice.cycles->createCycle(acme)).id;
    process.backend().stop();
    QString created;
    QString sub;
    {
        Device& d = adaDevice;
        OptimisticTaskOptions options;
        options.title = QStringLiteral("Before the kill");
        created = d.store->creates().createTaskOptimistic({}, options).value_or(QString());
        ASSERT_GE(spendUntil([&] { return d.store->state().pendingCreates.isEmpty(); }, 60000), 0);
        OptimisticTaskOptions child;
        child.title = QStringLiteral("Its step");
        sub = d.store->creates().createTaskOptimistic({created}, child).value_or(QString());
        ASSERT_GE(spendUntil([&] { return d.store->state().pendingCreates.isEmpty(); }, 60000), 0);
        EXPECT_TRUE(edit(d, QStringLiteral("t1"), "due_date", Json("2024-05-09T00:00:00Z")));
        EXPECT_FALSE(finishCycle(d.cycles->updateCycle(cycleId, QStringLiteral("Renamed before the kill"))));
    }
    // Gone without another word; the next run opens the same files. The session's request path
    // outlives this "process": a replay it had under way ends first, so none of its sends is
    // still repeating when the backend comes back.
    adaDevice.store.reset();
    ASSERT_GE(spendUntil([&] { return !adaDevice.replay->isSyncing(); }, 60000), 0);
    adaDevice.cycles.reset();
    adaDevice.goals.reset();
    adaDevice.library.reset();
    adaDevice.comments.reset();
    adaDevice.replay.reset();
    adaDevice.cache.reset();
    process.backend().startAgain();
    adaDevice = device(ada);
    // A rename made before the first replay waits behind the one the last run left.
    EXPECT_FALSE(finishCycle(adaDevice.cycles->updateCycle(cycleId, QStringLiteral("After the restart"))));
    test::waitForTask(adaDevice.store->offlineWrites().drainOfflineQueue());
    ASSERT_GE(spendUntil(
                  [&] {
                      return !storedTitle(created).empty() && !storedTitle(sub).empty()
                             && row(QStringLiteral("t1")).value("due_date", std::string()).substr(0, 10) == "2024-05-09";
                  },
                  10000),
              0)
        << taskWrites().join(QStringLiteral(", ")).toStdString();
    spend(12000);
    test::waitForTask(adaDevice.store->offlineWrites().drainOfflineQueue());
    const QStringList writes = taskWrites();
    EXPECT_EQ(writes.count(QStringLiteral("POST ") + created), 1) << writes.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(writes.count(QStringLiteral("POST ") + sub), 1);
    EXPECT_EQ(writes.count(QStringLiteral("PUT t1")), 1);
    EXPECT_LT(writes.indexOf(QStringLiteral("POST ") + created), writes.indexOf(QStringLiteral("POST ") + sub));
    const QList<devbackend::HttpRequest> renames = backend().requestsTo(QStringLiteral("/api/v1/cycles/") + cycleId, "PATCH");
    ASSERT_EQ(renames.size(), 2);
    EXPECT_EQ(parseJson(QByteArrayView(renames[0].body)).value_or(Json())["name"], "Renamed before the kill");
    EXPECT_EQ(parseJson(QByteArrayView(renames[1].body)).value_or(Json())["name"], "After the restart");
}

TEST_F(TaskStoreOfflineTest, CycleRenamesMadeOfflineGoOutOnceInOrderAndARefusedOneIsToldWithoutHoldingBackTheRest)
{
    Device& d = adaDevice;
    listen(d);
    const Cycle cycle = test::waitForTask(d.cycles->createCycle(acme));
    const QString path = QStringLiteral("/api/v1/cycles/") + cycle.id;
    process.backend().stop();

    // Each kept, none an error; the missing cycle's first, so it is the one ahead in the queue.
    EXPECT_FALSE(finishCycle(d.cycles->updateCycle(QStringLiteral("gone"), QStringLiteral("Nowhere"))));
    EXPECT_FALSE(finishCycle(d.cycles->updateCycle(cycle.id, QStringLiteral("First"))));
    EXPECT_FALSE(finishCycle(d.cycles->updateCycle(cycle.id, QStringLiteral("Second"))));

    process.backend().startAgain();
    ASSERT_GE(spendUntil([&] { return requestsTo("PATCH", path) == 2 && !d.notices.isEmpty(); }, 10000), 0)
        << requestsTo("PATCH", path);
    const QList<Cycle> stored = test::waitForTask(d.cycles->getCycles(acme));
    const auto renamed = std::find_if(stored.begin(), stored.end(), [&](const Cycle& c) { return c.id == cycle.id; });
    ASSERT_NE(renamed, stored.end());
    EXPECT_EQ(renamed->label(), QStringLiteral("Second"));
    const QList<devbackend::HttpRequest> sent = backend().requestsTo(path, "PATCH");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(parseJson(QByteArrayView(sent[0].body)).value_or(Json())["name"], "First");
    EXPECT_EQ(parseJson(QByteArrayView(sent[1].body)).value_or(Json())["name"], "Second");

    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(requestsTo("PATCH", path), 2) << "each once";
    EXPECT_EQ(requestsTo("PATCH", QStringLiteral("/api/v1/cycles/gone")), 1) << "the refused one is dropped";
    ASSERT_EQ(d.notices.size(), 1) << "told once";
    EXPECT_EQ(d.notices[0].text, QStringLiteral("This cycle was deleted elsewhere meanwhile: the change made offline wasn't applied."));
    EXPECT_EQ(d.notices[0].keptText, QStringLiteral("Nowhere")) << "the name typed is kept to copy";
    EXPECT_TRUE(d.store->state().taskSyncFailures.isEmpty());
    EXPECT_TRUE(test::waitForTask(d.cache->getPendingOfflineTasksFor()).isEmpty());
}

// Another area's offline write the server refuses because the thing changed elsewhere meanwhile:
// dropped, the server's state stands, and the user is told once with the text it carried.
TEST_F(TaskStoreOfflineTest, KeptWritesThatLostToAnotherChangeAreToldWithTheTextTheyCarried)
{
    Device& d = adaDevice;
    listen(d);
    const Cycle cycle = test::waitForTask(d.cycles->createCycle(acme));
    const Goal goal = test::waitForTask(d.goals->createGoal(QStringLiteral("goal-key"), acme));
    const QString cyclePath = QStringLiteral("/api/v1/cycles/") + cycle.id;
    const QString goalPath = QStringLiteral("/api/v1/goals/") + goal.id();
    process.backend().stop();
    EXPECT_FALSE(finishCycle(d.cycles->updateCycle(cycle.id, QStringLiteral("Renamed on the train"))));
    bool done = false;
    spawn([](GoalsService& goals, QString id, bool& out) -> QCoro::Task<void> {
        co_await goals.updateGoal(id, GoalUpdate{.dueDate = QStringLiteral("2024-06-01")});
        out = true;
    }(*d.goals, goal.id(), done), "test.goal-offline");
    ASSERT_GE(spendUntil([&] { return done; }, 60000), 0);

    process.backend().startAgain();
    const Json stale = Json{{"error", Json{{"code", "precondition_failed"}, {"message", "Changed since it was read"}}}};
    backend().overrideRoute("PATCH", cyclePath, devbackend::ScriptedAnswer::json(412, stale));
    backend().overrideRoute("PATCH", goalPath, devbackend::ScriptedAnswer::json(409, stale));
    ASSERT_GE(spendUntil([&] { return d.notices.size() >= 2; }, 10000), 0) << d.notices.size();
    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());

    EXPECT_EQ(requestsTo("PATCH", cyclePath), 1) << "dropped, never sent again";
    EXPECT_EQ(requestsTo("PATCH", goalPath), 1);
    ASSERT_EQ(d.notices.size(), 2) << "each told once";
    // Each names what it lost: not the task's words, nor one text for all.
    QStringList texts;
    for (const TaskNotice& notice : d.notices)
        texts.append(notice.text);
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("This cycle changed elsewhere meanwhile: the change made offline wasn't applied."),
                                  QStringLiteral("This goal changed elsewhere meanwhile: the change made offline wasn't applied.")}));
    const auto renamed = std::find_if(d.notices.begin(), d.notices.end(), [](const TaskNotice& n) { return n.keptText; });
    ASSERT_NE(renamed, d.notices.end());
    EXPECT_EQ(renamed->keptText, QStringLiteral("Renamed on the train"));
    EXPECT_EQ(std::count_if(d.notices.begin(), d.notices.end(), [](const TaskNotice& n) { return !n.keptText; }), 1)
        << "a change without text is told without a copy";
    EXPECT_TRUE(test::waitForTask(d.cache->getPendingOfflineTasksFor()).isEmpty());
}

TEST_F(TaskStoreOfflineTest, AGoalEditAndReadingMadeOfflineGoOutOnceInOrderAndTheRefusedOneIsToldOnce)
{
    Device& d = adaDevice;
    listen(d);
    const Goal goal = test::waitForTask(d.goals->createGoal(QStringLiteral("goal-key"), acme));
    const QString path = QStringLiteral("/api/v1/goals/") + goal.id();
    process.backend().stop();

    // Neither throws: the screen keeps what the user set.
    bool done = false;
    spawn([](GoalsService& goals, QString id, bool& out) -> QCoro::Task<void> {
        GoalUpdate update{.dueDate = QStringLiteral("2024-06-01")};
        co_await goals.updateGoal(id, std::move(update));
        co_await goals.recordMetric(id, 42);
        out = true;
    }(*d.goals, goal.id(), done), "test.goal-offline");
    ASSERT_GE(spendUntil([&] { return done; }, 60000), 0);

    process.backend().startAgain();
    ASSERT_GE(spendUntil([&] { return requestsTo("POST", path + QStringLiteral("/metric")) == 1; }, 10000), 0);
    const QList<devbackend::HttpRequest> edits = backend().requestsTo(path, "PATCH");
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(edits[0].body)).value_or(Json())["due_date"], "2024-06-01");
    // In the order made: the edit, then the reading.
    QStringList order;
    for (const devbackend::HttpRequest& request : backend().requestLog()) {
        if (request.path.startsWith(path))
            order.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path.mid(path.size()));
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("PATCH "), QStringLiteral("POST /metric")}));
    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(requestsTo("POST", path + QStringLiteral("/metric")), 1);
    // The goal tracks no number: the reading is refused for good, told once in the server's words.
    ASSERT_EQ(d.notices.size(), 1);
    EXPECT_EQ(d.notices[0].text, QStringLiteral("This goal tracks no number"));
    EXPECT_TRUE(test::waitForTask(d.cache->getPendingOfflineTasksFor()).isEmpty());
}

TEST_F(TaskStoreOfflineTest, LibraryMovesMadeOfflineReadAsMovedAndLandOnceInTheirOrder)
{
    Device& d = adaDevice;
    listen(d);
    page("folder-a", "collection");
    page("folder-b", "collection");
    page("p1", "page");
    process.backend().stop();

    // Into one folder, then on into the other: the second must land last.
    for (const char* folder : {"folder-a", "folder-b"}) {
        auto outcome = std::make_shared<std::optional<DocMoveOutcome>>();
        spawn([](QCoro::Task<DocMoveOutcome> moving, std::shared_ptr<std::optional<DocMoveOutcome>> out) -> QCoro::Task<void> {
            *out = co_await std::move(moving);
        }(d.library->move(false, {QStringLiteral("p1")}, QString::fromLatin1(folder)), outcome), "test.move-offline");
        ASSERT_GE(spendUntil([&] { return outcome->has_value(); }, 60000), 0);
        EXPECT_TRUE((*outcome)->failed.isEmpty()) << folder;
        EXPECT_TRUE((*outcome)->refused.isEmpty()) << folder;
        EXPECT_EQ((*outcome)->waiting, QStringList{QStringLiteral("p1")}) << folder;
    }

    process.backend().startAgain();
    const QString path = QStringLiteral("/api/v1/documents/move");
    ASSERT_GE(spendUntil([&] { return requestsTo("POST", path) == 2; }, 10000), 0);
    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(requestsTo("POST", path), 2) << "each once";
    EXPECT_EQ(devbackend::documentRoutesRead(backendStore(), QStringLiteral("p1")).value_or(Json())["parent_id"],
              "folder-b");
    EXPECT_TRUE(d.notices.isEmpty());
}

TEST_F(TaskStoreOfflineTest, ACommentResolvedThenDeletedOfflineGoesOutOnceInThatOrder)
{
    Device& d = adaDevice;
    listen(d);
    page("d1", "page");
    const DocCommentThread made = test::waitForTask(d.comments->create(
        QStringLiteral("d1"), Json{{"from", 0}, {"to", 4}}, QStringLiteral("Text"), QStringLiteral("Look"), Json::array(),
        Json::array(), QStringLiteral("m1")));
    const QString path = QStringLiteral("/api/v1/documents/d1/comments/") + made.id;
    process.backend().stop();

    auto done = std::make_shared<std::optional<bool>>();
    spawn([](DocumentCommentsService& comments, QString id, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
        const std::optional<DocCommentThread> resolved = co_await comments.setResolved(QStringLiteral("d1"), id, true);
        co_await comments.remove(QStringLiteral("d1"), id);
        *out = !resolved.has_value();
    }(*d.comments, made.id, done), "test.comment-offline");
    ASSERT_GE(spendUntil([&] { return done->has_value(); }, 60000), 0);
    EXPECT_TRUE(done->value()) << "kept: no answer to give";

    process.backend().startAgain();
    ASSERT_GE(spendUntil([&] { return requestsTo("DELETE", path) == 1; }, 10000), 0);
    QStringList order;
    for (const devbackend::HttpRequest& request : backend().requestLog()) {
        if (request.path == path)
            order.append(QString::fromLatin1(request.method));
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("PATCH"), QStringLiteral("DELETE")}));
    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(requestsTo("DELETE", path), 1);
    EXPECT_TRUE(d.notices.isEmpty()) << d.notices.value(0).text.toStdString();
}

TEST_F(TaskStoreOfflineTest, ACommentWrittenOfflineShowsAtOnceOutlivesARestartAndLandsOnceWithItsLaterResolve)
{
    listen(adaDevice);
    page("d1", "page");
    process.backend().stop();

    // Shown at once under its local id, then resolved while still waiting.
    auto made = std::make_shared<std::optional<DocCommentThread>>();
    spawn([](DocumentCommentsService& comments, std::shared_ptr<std::optional<DocCommentThread>> out) -> QCoro::Task<void> {
        Json anchor{{"from", 0}, {"to", 4}};
        *out = co_await comments.create(QStringLiteral("d1"), std::move(anchor), QStringLiteral("Text"),
                                        QStringLiteral("Look"), Json::array(), Json::array(), QStringLiteral("m-offline"));
        const std::optional<DocCommentThread> resolved =
            co_await comments.setResolved(QStringLiteral("d1"), (*out)->id, true);
        EXPECT_FALSE(resolved) << "kept: no answer to give";
    }(*adaDevice.comments, made), "test.comment-create-offline");
    ASSERT_GE(spendUntil([&] { return made->has_value(); }, 60000), 0);
    const DocCommentThread local = **made;
    EXPECT_TRUE(DocumentCommentsService::isLocalCommentId(local.id)) << local.id.toStdString();
    EXPECT_EQ(local.info.anchorText, QStringLiteral("Text"));
    EXPECT_EQ(local.createdBy, adaId()) << "its creator may delete it";
    ASSERT_GE(spendUntil([&] { return !adaDevice.replay->isSyncing(); }, 60000), 0);

    // A new run over the same files lists it, resolved, while the backend is still away.
    restart(adaDevice, ada);
    listen(adaDevice);
    DocCommentsDeps deps;
    deps.service = adaDevice.comments.get();
    deps.clock = &process.clock();
    DocCommentsNotifier comments(QStringLiteral("d1"), deps);
    settle(comments.reload());
    ASSERT_EQ(comments.state().threads.size(), 1);
    EXPECT_EQ(comments.state().threads[0].id, local.id);
    EXPECT_TRUE(comments.state().threads[0].isResolved());

    process.backend().startAgain();
    test::waitForTask(adaDevice.store->offlineWrites().drainOfflineQueue());
    const QList<DocCommentThread> stored = test::waitForTask(adaDevice.comments->list(QStringLiteral("d1")));
    ASSERT_EQ(stored.size(), 1);
    const QString path = QStringLiteral("/api/v1/documents/d1/comments/") + stored[0].id;
    ASSERT_GE(spendUntil([&] { return requestsTo("PATCH", path) == 1; }, 10000), 0);
    spend(12000);
    test::waitForTask(adaDevice.store->offlineWrites().drainOfflineQueue());
    // Once, under the server's id, and nothing ever addressed to the local one.
    EXPECT_EQ(test::waitForTask(adaDevice.comments->list(QStringLiteral("d1"))).size(), 1);
    EXPECT_TRUE(test::waitForTask(adaDevice.comments->list(QStringLiteral("d1")))[0].isResolved());
    EXPECT_EQ(requestsTo("PATCH", path), 1);
    for (const devbackend::HttpRequest& request : backend().requestLog())
        EXPECT_FALSE(request.path.contains(local.id)) << request.path.toStdString();
    EXPECT_TRUE(adaDevice.notices.isEmpty()) << adaDevice.notices.value(0).text.toStdString();
    EXPECT_TRUE(test::waitForTask(adaDevice.cache->getPendingOfflineTasksFor()).isEmpty());

    // The list now holds it under the server's id only.
    settle(comments.reload());
    ASSERT_EQ(comments.state().threads.size(), 1);
    EXPECT_EQ(comments.state().threads[0].id, stored[0].id);
}

// The create lands and the app dies before the resolve queued behind it does: the next run
// sends the resolve to the server's id, which it never heard from the answer itself.
TEST_F(TaskStoreOfflineTest, AWriteQueuedBehindACommentCreateKeepsTheServersIdAcrossAKillAfterTheCreateLanded)
{
    page("d1", "page");
    process.backend().stop();
    auto localId = std::make_shared<QString>();
    spawn([](DocumentCommentsService& comments, std::shared_ptr<QString> out) -> QCoro::Task<void> {
        Json anchor{{"from", 0}, {"to", 4}};
        const DocCommentThread made =
            co_await comments.create(QStringLiteral("d1"), std::move(anchor), QStringLiteral("Text"),
                                     QStringLiteral("Look"), Json::array(), Json::array(), QStringLiteral("m-kill"));
        static_cast<void>(co_await comments.setResolved(QStringLiteral("d1"), made.id, true));
        *out = made.id;
    }(*adaDevice.comments, localId), "test.comment-kill");
    ASSERT_GE(spendUntil([&] { return !localId->isEmpty(); }, 60000), 0);
    ASSERT_GE(spendUntil([&] { return !adaDevice.replay->isSyncing(); }, 60000), 0);

    // Back: the create lands, its resolve is out when the backend goes again.
    process.backend().startAgain();
    backend().holdAnswers("PATCH", QStringLiteral("/api/v1/documents/d1/comments/"));
    spawn(adaDevice.store->offlineWrites().drainOfflineQueue(), "test.comment-kill-drain");
    ASSERT_GE(spendUntil([&] { return backend().heldCount() == 1; }, 10000), 0);
    process.backend().stop();
    ASSERT_GE(spendUntil([&] { return !adaDevice.replay->isSyncing(); }, 60000), 0);
    restart(adaDevice, ada);

    process.backend().startAgain();
    test::waitForTask(adaDevice.store->offlineWrites().drainOfflineQueue());
    ASSERT_GE(spendUntil(
                  [&] {
                      const QList<DocCommentThread> stored = test::waitForTask(adaDevice.comments->list(QStringLiteral("d1")));
                      return stored.size() == 1 && stored[0].isResolved();
                  },
                  10000),
              0);
    for (const devbackend::HttpRequest& request : backend().requestLog())
        EXPECT_FALSE(request.path.contains(*localId)) << request.path.toStdString();
    EXPECT_TRUE(test::waitForTask(adaDevice.cache->getPendingOfflineTasksFor()).isEmpty());
}

TEST_F(TaskStoreOfflineTest, ACommentWrittenOfflineOnAMissingDocumentIsToldOnceAndTakesItsLaterWritesWithIt)
{
    Device& d = adaDevice;
    listen(d);
    process.backend().stop();
    auto done = std::make_shared<bool>(false);
    spawn([](DocumentCommentsService& comments, std::shared_ptr<bool> out) -> QCoro::Task<void> {
        Json anchor{{"from", 0}, {"to", 1}};
        const DocCommentThread made = co_await comments.create(QStringLiteral("gone"), std::move(anchor),
                                                               QStringLiteral("T"), QStringLiteral("Hm"), Json::array(),
                                                               Json::array(), QStringLiteral("m-gone"));
        static_cast<void>(co_await comments.setResolved(QStringLiteral("gone"), made.id, true));
        co_await comments.remove(QStringLiteral("gone"), made.id);
        *out = true;
    }(*d.comments, done), "test.comment-gone-offline");
    ASSERT_GE(spendUntil([&] { return *done; }, 60000), 0);

    process.backend().startAgain();
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    ASSERT_GE(spendUntil([&] { return !d.notices.isEmpty(); }, 10000), 0);
    spend(12000);
    test::waitForTask(d.store->offlineWrites().drainOfflineQueue());
    EXPECT_EQ(d.notices.size(), 1) << "the refused create, once; its resolve and delete never go out";
    for (const devbackend::HttpRequest& request : backend().requestLog())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/api/v1/documents/gone/comments/")))
            << request.method.toStdString() << ' ' << request.path.toStdString();
    EXPECT_TRUE(test::waitForTask(d.cache->getPendingOfflineTasksFor()).isEmpty());
    EXPECT_TRUE(test::waitForTask(d.comments->waitingThreads(QStringLiteral("gone"), Instant())).isEmpty());
}

TEST_F(TaskStoreOfflineTest, AKeptWriteReadsAsWaitingFromTheQueueUntilItLandsAcrossARestart)
{
    const Cycle cycle = test::waitForTask(adaDevice.cycles->createCycle(acme));
    const QString entity = QStringLiteral("cycle:") + cycle.id;
    {
        KeptWritesWaitingNotifier waiting(adaDevice.replay.get());
        EXPECT_FALSE(waiting.state().waits(entity));
        process.backend().stop();
        EXPECT_FALSE(finishCycle(adaDevice.cycles->updateCycle(cycle.id, QStringLiteral("On the train"))));
        EXPECT_TRUE(waiting.state().waits(entity));
        EXPECT_FALSE(waiting.state().waitsAny(QStringLiteral("goal:")));
        ASSERT_GE(spendUntil([&] { return !adaDevice.replay->isSyncing(); }, 60000), 0);
    }

    // A new run knows it waits before anything is written.
    restart(adaDevice, ada);
    KeptWritesWaitingNotifier waiting(adaDevice.replay.get());
    ASSERT_GE(spendUntil([&] { return waiting.state().waits(entity); }, 5000), 0);

    process.backend().startAgain();
    test::waitForTask(adaDevice.store->offlineWrites().drainOfflineQueue());
    ASSERT_GE(spendUntil([&] { return !waiting.state().waits(entity); }, 10000), 0);
    EXPECT_EQ(requestsTo("PATCH", QStringLiteral("/api/v1/cycles/") + cycle.id), 1);
    EXPECT_TRUE(waiting.state().entities.isEmpty());
}

// A queue of Ada's whose sign-in the test turns: the token its sends read, and the refresh
// the replay runs first (which signs in anew, so the token it leaves is another one).
TEST_F(TaskStoreOfflineTest, AKeptWriteGoesOutWithTheTokenTheRefreshBeforeItsReplayLeftAndSurvivesARefusedOne)
{
    std::optional<QString> token = ada.session().credentials().currentToken();
    bool refreshWorks = false;
    std::unique_ptr<test::TestSignIn> renewed;
    setAppDatabasesPathForTesting(folder.filePath(QStringLiteral("tokens")));
    TaskCacheHelper cache(adaId(), process.clock());
    static_cast<void>(test::waitForTask(cache.getPendingOfflineTasksFor()));
    OfflineTaskSyncService queue(
        cache, TaskService::of(ada.session()),
        [&]() -> QCoro::Task<void> {
            if (refreshWorks) {
                renewed = std::make_unique<test::TestSignIn>(process, ada.account());
                token = renewed->credentials().currentToken();
            }
            co_return;
        },
        [&] { return token; });
    CycleService cycles(BackendJsonClient([&] { return token; }, QStringLiteral("/api/v1/cycles")), process.clock());
    cycles.setKeptWrites([&queue](KeptWrite write) { return queue.sendKept(std::move(write)); });
    const Cycle cycle = test::waitForTask(cycles.createCycle(acme));
    const QString path = QStringLiteral("/api/v1/cycles/") + cycle.id;
    const QString before = token.value_or(QString());
    process.backend().stop();
    EXPECT_FALSE(finishCycle(cycles.updateCycle(cycle.id, QStringLiteral("Renamed offline"))));
    process.backend().startAgain();

    const auto replay = [&] {
        auto done = std::make_shared<std::optional<OfflineReplayReport>>();
        spawn([](QCoro::Task<OfflineReplayReport> running, std::shared_ptr<std::optional<OfflineReplayReport>> out)
                  -> QCoro::Task<void> { *out = co_await std::move(running); }(queue.syncPendingTasks(adaId()), done),
              "test.token-replay");
        EXPECT_GE(spendUntil([&] { return done->has_value(); }, 60000), 0);
        return done->value_or(OfflineReplayReport{});
    };
    // The sign-in lapsed and its refresh fails: refused, and still the user's to send.
    token = QStringLiteral("lapsed");
    const OfflineReplayReport refused = replay();
    EXPECT_TRUE(refused.issues.isEmpty()) << refused.issues.value(0).failure.message.toStdString();
    EXPECT_EQ(test::waitForTask(cache.getPendingOfflineTasksFor()).size(), 1);
    EXPECT_EQ(requestsTo("PATCH", path), 2) << "sent, refreshed, sent again";

    refreshWorks = true;
    const OfflineReplayReport sent = replay();
    EXPECT_TRUE(sent.issues.isEmpty());
    const QList<devbackend::HttpRequest> renames = backend().requestsTo(path, "PATCH");
    ASSERT_EQ(renames.size(), 3);
    ASSERT_TRUE(token);
    EXPECT_NE(*token, before);
    EXPECT_EQ(renames.last().header("Authorization"), QByteArray("Bearer ") + token->toUtf8());
    EXPECT_TRUE(test::waitForTask(cache.getPendingOfflineTasksFor()).isEmpty());
    const QList<Cycle> stored = test::waitForTask(cycles.getCycles(acme));
    const auto renamed = std::find_if(stored.begin(), stored.end(), [&](const Cycle& c) { return c.id == cycle.id; });
    ASSERT_NE(renamed, stored.end());
    EXPECT_EQ(renamed->label(), QStringLiteral("Renamed offline"));
}

TEST_F(TaskStoreOfflineTest, TheOtherClientShowsWhatWasWrittenOfflineWithoutBeingAsked)
{
    bobDevice.store.reset();
    bobDevice = device(bob, true);
    seed(QStringLiteral("t1"));
    ASSERT_GE(spendUntil([&] { return bob.session().gateway().isConnected(); }, 30000), 0);
    process.backend().stop();

    Device& d = adaDevice;
    OptimisticTaskOptions options;
    options.title = QStringLiteral("Planned on the train");
    // A new task is a draft of its maker's: Bob sees it as its assignee.
    TaskAssignment toBob;
    toBob.actorId = bob.account().userId;
    toBob.assignedBy = ada.account().userId;
    options.assignees = QList<TaskAssignment>{toBob};
    const std::optional<QString> created = d.store->creates().createTaskOptimistic({}, options);
    ASSERT_TRUE(created);
    ASSERT_GE(spendUntil([&] { return d.store->state().pendingCreates.isEmpty(); }, 60000), 0);
    EXPECT_TRUE(edit(d, QStringLiteral("t1"), "due_date", Json("2024-05-09T00:00:00Z")));

    process.backend().startAgain();
    // Bob's gateway comes back by itself, and the changes' events bring the stored values.
    ASSERT_GE(spendUntil(
                  [&] {
                      const std::optional<Task> made = bobDevice.store->state().taskById(*created);
                      const std::optional<Task> edited = bobDevice.store->state().taskById(QStringLiteral("t1"));
                      return made && (*made)->title == QStringLiteral("Planned on the train") && edited
                             && (*edited)->dueDate;
                  },
                  20000),
              0);
    EXPECT_EQ(formatWireTime(*(*bobDevice.store->state().taskById(QStringLiteral("t1")))->dueDate).left(10),
              QStringLiteral("2024-05-09"));
}

// Ada deletes a task with a sub-task and takes it back with Undo: Bob's list, following the
// change feed, takes both out and puts both back.
TEST_F(TaskStoreOfflineTest, ADeleteAndItsUndoElsewhereTakeOutAndBringBackTheSubtreeOnTheOtherClient)
{
    bobDevice.store.reset();
    bobDevice = device(bob, true);
    ASSERT_GE(spendUntil([&] { return bob.session().gateway().isConnected(); }, 30000), 0);
    QList<Task> rows;
    for (const auto& [id, parent] : {std::pair<const char*, const char*>{"p", nullptr}, {"c1", "p"}, {"c2", "c1"}}) {
        Json row{{"id", id}, {"title", id}, {"created_by", adaId().toStdString()}, {"team_id", acme.toStdString()},
                 {"status", "todo"}, {"visibility", "team"}};
        if (parent)
            row["parent_ids"] = Json::array({parent});
        const Json stored = devbackend::standInPutTask(backendStore(), std::move(row));
        rows.append(taskFromApiRow(devbackend::standInTaskWire(backendStore(), stored, adaId()), process.clock().now()));
    }
    ASSERT_EQ(rows[2]->parentLinkIds, QStringList{QStringLiteral("c1")});
    adaDevice.store->put(rows);
    bobDevice.store->put(rows);
    const auto bobHolds = [&](const char* id) { return bobDevice.store->state().taskById(QString::fromLatin1(id)).has_value(); };

    EXPECT_TRUE(finish(adaDevice.store->trash().deleteTask(QStringLiteral("p"), true)));
    ASSERT_GE(spendUntil([&] { return !bobHolds("p") && !bobHolds("c1") && !bobHolds("c2"); }, 10000), 0)
        << "the delete did not reach Bob: p=" << bobHolds("p") << " c1=" << bobHolds("c1") << " c2=" << bobHolds("c2");

    auto undone = std::make_shared<std::optional<std::optional<QString>>>();
    spawn([](QCoro::Task<std::optional<QString>> undoing, std::shared_ptr<std::optional<std::optional<QString>>> out)
              -> QCoro::Task<void> { *out = co_await std::move(undoing); }(adaDevice.store->trash().undoDeleteTask(QStringLiteral("p")), undone),
          "test.undo");
    ASSERT_GE(spendUntil([&] { return undone->has_value(); }, 10000), 0);
    EXPECT_FALSE(**undone) << "the undo was refused: " << (**undone).value_or(QString()).toStdString();
    EXPECT_GE(spendUntil([&] { return bobHolds("p") && bobHolds("c1") && bobHolds("c2"); }, 10000), 0)
        << "Bob's list did not get the sub-tasks back: p=" << bobHolds("p") << " c1=" << bobHolds("c1")
        << " c2=" << bobHolds("c2");
}

// The disk fills while the backend is away: no retitle is shown as kept when it is not. Each says
// so on the task and keeps its text; what the disk took, and what it takes once it has room
// again, arrives once.
TEST_F(TaskStoreOfflineTest, RetitlesOnAFullDiskStayAsTypedSayWhyAndLandOnceTheDiskTakesThem)
{
    seed(QStringLiteral("t1"));
    Device& d = adaDevice;
    process.backend().stop();
    disk.setFull(true);

    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(edit(d, QStringLiteral("t1"), "title", Json("Title " + std::to_string(i)))) << i;
    EXPECT_GT(test::FullDisk::refusedWrites(), 0);
    EXPECT_EQ(d.held(QStringLiteral("t1"))->title, QStringLiteral("Title 5"));
    const SaveState shown = d.store->state().taskSaveStatuses.value(QStringLiteral("t1"));
    EXPECT_EQ(shown.status, SaveStatus::error);
    EXPECT_EQ(shown.message.value_or(QString()), QStringLiteral("Not saved on this device: the disk is full."));

    // Still full and still away: tried again, nothing lost, nothing sent.
    spend(12000);
    EXPECT_EQ(d.held(QStringLiteral("t1"))->title, QStringLiteral("Title 5"));
    EXPECT_EQ(d.indicator(QStringLiteral("t1")), SaveStatus::error);

    disk.setFull(false);
    ASSERT_GE(spendUntil([&] { return d.indicator(QStringLiteral("t1")) == SaveStatus::waiting; }, 10000), 0)
        << "queued once the disk has room";
    process.backend().startAgain();
    ASSERT_GE(spendUntil([&] { return storedTitle(QStringLiteral("t1")) == "Title 5"; }, 15000), 0);
    spend(6000);
    EXPECT_EQ(sentTitles(QStringLiteral("t1")), QStringList{QStringLiteral("Title 5")});
    EXPECT_NE(d.indicator(QStringLiteral("t1")), SaveStatus::error);
}

TEST_F(TaskStoreOfflineTest, AfterAKillOnAFullDiskWhatTheDiskTookLandsOnceAndTheRestWasToldUnsaved)
{
    seed(QStringLiteral("t1"));
    process.backend().stop();
    EXPECT_TRUE(edit(adaDevice, QStringLiteral("t1"), "title", Json("Title 1")));
    EXPECT_TRUE(edit(adaDevice, QStringLiteral("t1"), "title", Json("Title 2")));
    disk.setFull(true);
    for (int i = 3; i <= 5; ++i)
        EXPECT_FALSE(edit(adaDevice, QStringLiteral("t1"), "title", Json("Title " + std::to_string(i)))) << i;
    EXPECT_EQ(adaDevice.held(QStringLiteral("t1"))->title, QStringLiteral("Title 5"));
    EXPECT_EQ(adaDevice.indicator(QStringLiteral("t1")), SaveStatus::error);

    restart(adaDevice, ada);
    disk.setFull(false);
    process.backend().startAgain();
    test::waitForTask(adaDevice.store->offlineWrites().drainOfflineQueue());
    ASSERT_GE(spendUntil([&] { return storedTitle(QStringLiteral("t1")) == "Title 2"; }, 15000), 0)
        << storedTitle(QStringLiteral("t1"));
    spend(6000);
    // Each kept title once (the first went out before the backend was known away, under its own
    // key); none of those the disk refused.
    EXPECT_EQ(sentTitles(QStringLiteral("t1")), (QStringList{QStringLiteral("Title 1"), QStringLiteral("Title 2")}));
}

} // namespace tolvik
