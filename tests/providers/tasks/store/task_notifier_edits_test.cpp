#include "providers/tasks/store/task_notifier.h"

#include "database/cache/app_databases_path.h"
#include "database/sqlite_db.h"
#include "database/tasks/task_cache_helper.h"
#include "dev_backend.h"
#include "http_message.h"
#include "models/tasks/records/task_api_row.h"
#include "services/account/account_cleanup.h"
#include "services/backend/backend_api_exception.h"
#include "services/tasks/offline_task_sync_service.h"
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

Json taskEditsTestBody(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

} // namespace

// Ada edits her tasks through a window's store over the stand-in; what the store reaches outside
// (rewards, shares, stages) is recorded by the test's links.
class TaskEditsTest : public ::testing::Test
{
protected:
    TaskEditsTest()
    {
        acme = backend().createTeam(QStringLiteral("Acme"), QStringLiteral("company"), adaId());
        links.signedInUser = [this] {
            User me;
            me.id = adaId();
            me.email = QStringLiteral("ada@example.com");
            me.displayName = signedInName;
            me.avatarUrl = QStringLiteral("https://img.example/ada.png");
            return std::optional<User>(me);
        };
        links.refreshRewards = [this] { ++rewardRefreshes; };
        links.shareSummaryChanged = [this](const QString& taskId) { summariesChanged.append(taskId); };
        links.deleteShare = [this](QString shareId, QString actingUserId) -> QCoro::Task<void> {
            deletedShares.append(shareId + QLatin1Char('@') + actingUserId);
            if (refuseShareDeletes)
                throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("No"));
            co_return;
        };
        links.findStageGroup = [this](const QString& key) -> std::optional<StageGroup> {
            if (key != release.key)
                return std::nullopt;
            return release;
        };
        links.noteTaskStage = [this](const QString& taskId, const StageGroup& group, const QString& stage) {
            notedStages.append(taskId + QLatin1Char(' ') + group.key + QLatin1Char(' ') + stage);
        };
        links.setTaskStage = [this](QString taskId, StageGroup group, QString stage) -> QCoro::Task<bool> {
            stageSets.append(taskId + QLatin1Char(' ') + group.key + QLatin1Char(' ') + stage);
            co_return true;
        };
        release.key = QStringLiteral("release");
        release.teamId = acme;
        release.stages = {{QStringLiteral("draft"), QStringLiteral("Draft")}, {QStringLiteral("review"), QStringLiteral("In review")}};
        store = makeStore();
    }

    ~TaskEditsTest() override
    {
        stopNotices();
        store.reset();
    }

    std::unique_ptr<TaskNotifier> makeStore()
    {
        TaskNotifierDeps deps = test::taskStoreTestDeps(process, ada, slots);
        deps.workspaceId = [this] { return std::optional<QString>(workspace); };
        deps.isOnline = [this] { return online; };
        auto made = std::make_unique<TaskNotifier>(std::move(deps));
        made->edits().setEditLinks(links);
        stopNotices();
        stopNotices = made->edits().listenNotices([this](const TaskNotice& notice) { notices.append(notice); });
        return made;
    }

    QString adaId() const { return ada.account().userId; }
    devbackend::DevBackend& backend() { return process.backend().backend(); }
    devbackend::Store& backendStore() { return backend().store(); }
    QList<devbackend::HttpRequest> puts(const QString& taskId)
    {
        return backend().requestsTo(QStringLiteral("/api/v1/tasks/") + taskId, "PUT");
    }

    // A task of Ada's in the stand-in and in the store.
    Task seed(const QString& id, Json more = Json::object())
    {
        Json row = Json{{"id", id.toStdString()},
                        {"title", "Draft plan"},
                        {"created_by", adaId().toStdString()},
                        {"status", "todo"},
                        {"priority", "medium"}};
        row.update(more);
        const Json stored = devbackend::standInPutTask(backendStore(), row);
        const Task task = taskFromApiRow(stored, process.clock().now());
        store->put({task});
        return task;
    }
    Task held(const QString& id) { return store->state().taskById(id).value(); }
    std::optional<SaveState> indicator(const QString& id)
    {
        const auto found = store->state().taskSaveStatuses.constFind(id);
        if (found == store->state().taskSaveStatuses.constEnd())
            return std::nullopt;
        return *found;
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

    test::ScratchDatabasesFolder folder;
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TaskService& service = TaskService::of(ada.session());
    AccountSlots slots;
    QString acme;
    std::optional<QString> workspace;
    bool online = true;
    QString signedInName = QStringLiteral("Ada");

    TaskEditLinks links;
    StageGroup release;
    int rewardRefreshes = 0;
    QStringList summariesChanged;
    QStringList deletedShares;
    bool refuseShareDeletes = false;
    QStringList notedStages;
    QStringList stageSets;
    QList<TaskNotice> notices;
    std::function<void()> stopNotices = [] {};
    std::unique_ptr<TaskNotifier> store;
};

TEST_F(TaskEditsTest, AnEditOfATaskTheStoreDoesNotHoldSendsNothing)
{
    EXPECT_FALSE(test::waitForTask(
        store->edits().updateTask(QStringLiteral("nowhere"), TaskPatchMap{{QStringLiteral("title"), Json("x")}})));
    EXPECT_TRUE(puts(QStringLiteral("nowhere")).isEmpty());
    EXPECT_TRUE(store->state().taskSaveStatuses.isEmpty());
}

TEST_F(TaskEditsTest, AnAcceptedEditIsSentOnceShownSavedAndIdleTwoSecondsLater)
{
    seed(QStringLiteral("t1"));
    EXPECT_TRUE(test::waitForTask(
        store->edits().updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Ship it")}})));
    EXPECT_EQ(held(QStringLiteral("t1"))->title, QStringLiteral("Ship it"));
    ASSERT_EQ(puts(QStringLiteral("t1")).size(), 1);
    EXPECT_EQ(taskEditsTestBody(puts(QStringLiteral("t1")).first()), (Json{{"title", "Ship it"}}));
    EXPECT_EQ(devbackend::standInTaskRow(backendStore(), QStringLiteral("t1")).value()["title"], "Ship it");
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Task updated")});
    EXPECT_TRUE(queuedRows().isEmpty()) << "the journal row goes once the write landed";

    ASSERT_EQ(indicator(QStringLiteral("t1")), (SaveState{SaveStatus::saved, std::nullopt}));
    process.clock().advanceMs(1999);
    EXPECT_EQ(indicator(QStringLiteral("t1")), (SaveState{SaveStatus::saved, std::nullopt}));
    process.clock().advanceMs(1);
    EXPECT_FALSE(indicator(QStringLiteral("t1"))) << "back to idle";

    // A state set meanwhile cancels the return to idle.
    store->edits().markTaskSaved(QStringLiteral("t1"));
    process.clock().advanceMs(1000);
    store->edits().markTaskSaving(QStringLiteral("t1"));
    process.clock().advanceMs(5000);
    EXPECT_EQ(indicator(QStringLiteral("t1")), (SaveState{SaveStatus::saving, std::nullopt}));
}

TEST_F(TaskEditsTest, ARefusedEditPutsTheFieldsBackShowsTheServerTextAndLeavesTheIndicatorInError)
{
    seed(QStringLiteral("mirrored"), Json{{"source", {{"vendor", "linear"}, {"reference", "ENG-1"}}}});
    devbackend::standInRefuseMirroredTaskWrites(backendStore(), devbackend::StandInMirrorRefusal::forbidden);
    const QString refusal = QStringLiteral("This task is kept in its tracker; edit it there");

    EXPECT_FALSE(
        test::waitForTask(store->edits().updateTask(QStringLiteral("mirrored"),
                                                    TaskPatchMap{{QStringLiteral("title"), Json("Mine now")},
                                                                 {QStringLiteral("priority"), TaskPriority::urgent}})));
    const Task after = held(QStringLiteral("mirrored"));
    EXPECT_EQ(after->title, QStringLiteral("Draft plan"));
    EXPECT_EQ(after->priority, TaskPriority::medium);
    EXPECT_EQ(indicator(QStringLiteral("mirrored")), (SaveState{SaveStatus::error, refusal}));
    EXPECT_EQ(noticeTexts(), QStringList{refusal});
    EXPECT_TRUE(queuedRows().isEmpty()) << "a refusal settles the journal row";
}

TEST_F(TaskEditsTest, AFailedEditShowsTheTextOfItsCallerOnly)
{
    struct Case
    {
        const char* name;
        bool status;
        bool silent;
        QStringList shown;
    };
    const QList<Case> cases{
        {"default texts: nothing shown", false, false, {}},
        {"status texts", true, false, {QStringLiteral("Failed to update status")}},
        {"silent status change", true, true, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("f%1").arg(++n);
        seed(id);
        notices.clear();
        devbackend::ScriptedAnswer broken = devbackend::ScriptedAnswer::json(
            500, Json{{"error", {{"code", "boom"}, {"message", "Server fell over"}, {"details", Json::object()}}}});
        backend().overrideRoute("PUT", QStringLiteral("/api/v1/tasks/") + id, broken);
        const bool stored = c.status
            ? test::waitForTask(store->edits().updateTaskStatus(id, TaskStatus::inProgress, c.silent))
            : test::waitForTask(store->edits().updateTask(id, TaskPatchMap{{QStringLiteral("title"), Json("New")}}));
        EXPECT_FALSE(stored);
        EXPECT_EQ(noticeTexts(), c.shown);
        ASSERT_TRUE(indicator(id));
        EXPECT_EQ(indicator(id)->status, SaveStatus::error);
        EXPECT_EQ(held(id)->title, QStringLiteral("Draft plan"));
        EXPECT_EQ(held(id)->status, TaskStatus::todo);
    }

    // A silent success shows nothing either.
    seed(QStringLiteral("quiet"));
    notices.clear();
    EXPECT_TRUE(test::waitForTask(store->edits().updateTask(QStringLiteral("quiet"),
                                                            TaskPatchMap{{QStringLiteral("title"), Json("Hush")}},
                                                            std::nullopt, TaskWriteMessages::defaults(), true)));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskEditsTest, RetryingAFailedEditSendsItsFieldsAgain)
{
    seed(QStringLiteral("t1"));
    backend().overrideRoute("PUT", QStringLiteral("/api/v1/tasks/t1"),
                            devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_FALSE(test::waitForTask(
        store->edits().updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Second try")}})));
    ASSERT_TRUE(store->state().taskSyncFailures.contains(QStringLiteral("t1")));
    EXPECT_EQ(store->state().taskSyncFailures.value(QStringLiteral("t1")).kind, TaskSyncFailureKind::update);
    EXPECT_EQ(held(QStringLiteral("t1"))->title, QStringLiteral("Draft plan"));

    notices.clear();
    store->edits().retrySyncFailure(QStringLiteral("t1"));
    ASSERT_TRUE(test::pumpUntil([&] { return !store->state().taskSyncFailures.contains(QStringLiteral("t1")); }));
    ASSERT_TRUE(test::pumpUntil(
        [&] { return indicator(QStringLiteral("t1")) == SaveState{SaveStatus::saved, std::nullopt}; }));
    EXPECT_EQ(held(QStringLiteral("t1"))->title, QStringLiteral("Second try"));
    EXPECT_EQ(puts(QStringLiteral("t1")).size(), 2);
    EXPECT_EQ(devbackend::standInTaskRow(backendStore(), QStringLiteral("t1")).value()["title"], "Second try");
    EXPECT_TRUE(notices.isEmpty()) << "a replay is silent";
}

TEST_F(TaskEditsTest, OfflineAnEditIsQueuedOnceMarkedPendingAndShowsItIsWaitingToBeSent)
{
    seed(QStringLiteral("t1"));
    online = false;
    EXPECT_TRUE(test::waitForTask(store->edits().updateTask(
        QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("On the train")}})));
    EXPECT_EQ(held(QStringLiteral("t1"))->title, QStringLiteral("On the train"));
    EXPECT_TRUE(held(QStringLiteral("t1"))->isOfflinePending);
    EXPECT_TRUE(puts(QStringLiteral("t1")).isEmpty());
    EXPECT_EQ(indicator(QStringLiteral("t1")), SaveState::waiting()) << "never an error while offline";
    EXPECT_TRUE(notices.isEmpty());

    const QList<TaskQueueRow> rows = queuedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].operation, QStringLiteral("update"));
    EXPECT_FALSE(rows[0].isJournal());
    EXPECT_EQ(rows[0].sendablePayload(), (Json{{"title", "On the train"}, {"id", "t1"}}));
    EXPECT_EQ(rows[0].ownerUserId, adaId());
}

// An offline edit the queue could not keep is not reported as stored.
TEST_F(TaskEditsTest, OfflineAnEditTheQueueRefusesStaysAsTypedAndSaysItIsNotSaved)
{
    seed(QStringLiteral("t1"));
    // A queue that cannot be written: its table is gone.
    SqliteDb* db = test::waitForTask(ada.session().taskCache().database());
    static_cast<void>(test::waitForTask(db->execute(QStringLiteral("DROP TABLE offline_task_queue"))));
    online = false;

    EXPECT_FALSE(test::waitForTask(
        store->edits().updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Typed")}})));
    EXPECT_EQ(held(QStringLiteral("t1"))->title, QStringLiteral("Typed"));
    const SaveState shown = store->state().taskSaveStatuses.value(QStringLiteral("t1"));
    EXPECT_EQ(shown.status, SaveStatus::error);
    EXPECT_EQ(shown.message.value_or(QString()), QStringLiteral("Not saved on this device."));
    EXPECT_TRUE(puts(QStringLiteral("t1")).isEmpty());
}

TEST_F(TaskEditsTest, DoneAddsTheCompleterAndADateAndReopeningClearsThemAndConfirms)
{
    seed(QStringLiteral("t1"), Json{{"confirmation_state", "pending"}});
    const Instant now = process.clock().now();
    ASSERT_TRUE(test::waitForTask(store->edits().updateTaskStatus(QStringLiteral("t1"), TaskStatus::done)));
    Task task = held(QStringLiteral("t1"));
    EXPECT_EQ(task->status, TaskStatus::done);
    EXPECT_EQ(task->completedBy, adaId());
    EXPECT_EQ(task->completedDate, now);
    const Json done = taskEditsTestBody(puts(QStringLiteral("t1")).last());
    EXPECT_EQ(done["status"], "done");
    EXPECT_EQ(done["completed_by"], adaId().toStdString());
    EXPECT_TRUE(done["completed_date"].is_string());
    EXPECT_TRUE(notices.isEmpty()) << "a status change says nothing when it lands";

    ASSERT_TRUE(test::waitForTask(store->edits().updateTaskStatus(QStringLiteral("t1"), TaskStatus::todo)));
    task = held(QStringLiteral("t1"));
    EXPECT_EQ(task->status, TaskStatus::todo);
    EXPECT_FALSE(task->completedBy);
    EXPECT_FALSE(task->completedDate);
    EXPECT_EQ(task->confirmationState, QStringLiteral("confirmed"));
    const Json reopened = taskEditsTestBody(puts(QStringLiteral("t1")).last());
    EXPECT_TRUE(reopened["completed_by"].is_null());
    EXPECT_TRUE(reopened["completed_date"].is_null());
    EXPECT_EQ(reopened["confirmation_state"], "confirmed");

    // A done status through the plain edit also names the completer.
    seed(QStringLiteral("t2"));
    ASSERT_TRUE(test::waitForTask(
        store->edits().updateTask(QStringLiteral("t2"), TaskPatchMap{{QStringLiteral("status"), Json("done")}})));
    EXPECT_EQ(held(QStringLiteral("t2"))->completedBy, adaId());
}

TEST_F(TaskEditsTest, CompletionRefreshesRewardsAtOnceOnlyForAPersonalTask)
{
    struct Case
    {
        const char* name;
        Json more;
        TaskStatus from;
        TaskStatus to;
        int refreshes;
    };
    const QList<Case> cases{
        {"completing a personal task", Json::object(), TaskStatus::todo, TaskStatus::done, 1},
        {"completing a team task waits for its confirmation", Json{{"team_id", "acme"}}, TaskStatus::todo,
         TaskStatus::done, 0},
        {"reopening a team task", Json{{"team_id", "acme"}}, TaskStatus::done, TaskStatus::todo, 1},
        {"moving between open statuses", Json::object(), TaskStatus::todo, TaskStatus::inProgress, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("r%1").arg(++n);
        Json more = c.more;
        if (more.contains("team_id"))
            more["team_id"] = acme.toStdString();
        more["status"] = c.from == TaskStatus::done ? "done" : "todo";
        seed(id, more);
        rewardRefreshes = 0;
        EXPECT_TRUE(test::waitForTask(store->edits().updateTaskStatus(id, c.to)));
        EXPECT_EQ(rewardRefreshes, c.refreshes);
    }
}

TEST_F(TaskEditsTest, SetSoleAssigneeStopsAtTheFirstFailedRemoval)
{
    const auto assignment = [](const char* user) {
        return Json{{"id", std::string("t1:") + user}, {"task_id", "t1"}, {"actor_id", user}, {"assigned_by", user}};
    };
    Task task = seed(QStringLiteral("t1"),
                     Json{{"task_assignments", Json::array({assignment("bob"), assignment("cy"), assignment("dee")})}});
    ASSERT_EQ(task->questTeam.size(), 3);
    backend().overrideRoute("DELETE", QStringLiteral("/api/v1/tasks/t1/assignments/cy"),
                            devbackend::ScriptedAnswer::json(500, Json{{"detail", "nope"}}));

    EXPECT_FALSE(test::waitForTask(store->edits().setSoleAssignee(task, adaId())));
    const QString base = QStringLiteral("/api/v1/tasks/t1/assignments");
    ASSERT_EQ(backend().requestsTo(base, "POST").size(), 1);
    const Json added = taskEditsTestBody(backend().requestsTo(base, "POST").first());
    EXPECT_EQ(added.value("user_name", std::string()), "Ada");
    EXPECT_EQ(backend().requestsTo(base + QStringLiteral("/bob"), "DELETE").size(), 1);
    EXPECT_EQ(backend().requestsTo(base + QStringLiteral("/cy"), "DELETE").size(), 1);
    EXPECT_TRUE(backend().requestsTo(base + QStringLiteral("/dee"), "DELETE").isEmpty()) << "later removals are not tried";
    EXPECT_EQ(indicator(QStringLiteral("t1")), (SaveState{SaveStatus::error, QStringLiteral("Could not change the assignee")}));
    QStringList actors;
    for (const TaskAssignment& a : held(QStringLiteral("t1"))->questTeam)
        actors.append(a.actorId);
    EXPECT_EQ(actors, (QStringList{QStringLiteral("cy"), QStringLiteral("dee"), adaId()}))
        << "the failed removal is put back; the ones that worked stay";
}

TEST_F(TaskEditsTest, SetSoleAssigneeWithNobodyRemovesEveryAssignee)
{
    const auto assignment = [](const char* user) {
        return Json{{"id", std::string("t1:") + user}, {"task_id", "t1"}, {"actor_id", user}, {"assigned_by", user}};
    };
    const Task task = seed(QStringLiteral("t1"), Json{{"task_assignments", Json::array({assignment("bob"), assignment("cy")})}});
    EXPECT_TRUE(test::waitForTask(store->edits().setSoleAssignee(task, std::nullopt)));
    EXPECT_TRUE(held(QStringLiteral("t1"))->questTeam.isEmpty());
    EXPECT_TRUE(devbackend::standInTaskRow(backendStore(), QStringLiteral("t1")).value()["task_assignments"].empty());
    EXPECT_TRUE(backend().requestsTo(QStringLiteral("/api/v1/tasks/t1/assignments"), "POST").isEmpty());
}

TEST_F(TaskEditsTest, GroupSharesAndStageMovesAreAnnouncedWithUndo)
{
    seed(QStringLiteral("t1"));
    devbackend::standInScriptTaskWriteEffects(
        backendStore(), QStringLiteral("t1"),
        Json::array({Json{{"share_id", "s1"}, {"team_id", "g1"}, {"name", "Design"}},
                     Json{{"share_id", "s2"}, {"team_id", "g2"}, {"name", ""}}}),
        Json::array({Json{{"task_id", "t1"}, {"title", "Ship"}, {"group", "release"}, {"from_stage", "draft"},
                          {"to_stage", "review"}},
                     Json{{"task_id", "t1"}, {"title", ""}, {"group", "elsewhere"}, {"from_stage", "a"},
                          {"to_stage", "b"}}}));
    ASSERT_TRUE(test::waitForTask(
        store->edits().updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Ship")}})));

    EXPECT_EQ(noticeTexts(), (QStringList{QStringLiteral("Shared with Design because the task is in that group"),
                                          QStringLiteral("Shared with the group because the task is in that group"),
                                          QStringLiteral("Ship moved to In review"), QStringLiteral("A task moved to b"),
                                          QStringLiteral("Task updated")}));
    ASSERT_EQ(notices.size(), 5);
    EXPECT_TRUE(notices[0].undo && notices[1].undo && notices[2].undo);
    EXPECT_FALSE(notices[3].undo) << "a move in a group we do not know is a plain message";
    EXPECT_EQ(notices[3].durationMs, 10000);
    EXPECT_EQ(notedStages, QStringList{QStringLiteral("t1 release review")});
    EXPECT_EQ(summariesChanged, QStringList{QStringLiteral("t1")});

    // Undoing one share deletes that share only, as the user who made the write.
    EXPECT_EQ(test::waitForTask(notices[0].undo()), std::nullopt);
    EXPECT_EQ(deletedShares, QStringList{QStringLiteral("s1@") + adaId()});
    EXPECT_EQ(summariesChanged.size(), 2);
    refuseShareDeletes = true;
    EXPECT_EQ(test::waitForTask(notices[1].undo()), QStringLiteral("Couldn't stop sharing with the group"));

    EXPECT_EQ(test::waitForTask(notices[2].undo()), std::nullopt);
    EXPECT_EQ(stageSets, QStringList{QStringLiteral("t1 release draft")});
    links.setTaskStage = [](QString, StageGroup, QString) -> QCoro::Task<bool> { co_return false; };
    store->edits().setEditLinks(links);
    // The links an announcement captured stay its own.
    EXPECT_EQ(test::waitForTask(notices[2].undo()), std::nullopt);
}

TEST_F(TaskEditsTest, AnUndoAfterAWorkspaceSwitchDoesNothing)
{
    seed(QStringLiteral("t1"));
    devbackend::standInScriptTaskWriteEffects(
        backendStore(), QStringLiteral("t1"), Json::array({Json{{"share_id", "s1"}, {"team_id", "g1"}, {"name", "Design"}}}),
        Json::array({Json{{"task_id", "t1"}, {"title", "Ship"}, {"group", "release"}, {"from_stage", "draft"},
                          {"to_stage", "review"}}}));
    ASSERT_TRUE(test::waitForTask(
        store->edits().updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Ship")}})));
    ASSERT_GE(notices.size(), 2);
    const TaskNotice share = notices[0];
    const TaskNotice move = notices[1];
    ASSERT_TRUE(share.undo && move.undo);

    workspace = acme;
    store->onWorkspaceChanged();
    EXPECT_EQ(test::waitForTask(share.undo()), std::nullopt);
    EXPECT_EQ(test::waitForTask(move.undo()), std::nullopt);
    EXPECT_TRUE(deletedShares.isEmpty());
    EXPECT_TRUE(stageSets.isEmpty());

    // And after the window's store went (another account): nothing either.
    store.reset();
    EXPECT_EQ(test::waitForTask(share.undo()), std::nullopt);
    EXPECT_TRUE(deletedShares.isEmpty());
}

TEST_F(TaskEditsTest, AnEditIsJournaledUnderItsKeyBeforeItIsSent)
{
    seed(QStringLiteral("t1"));
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    backend().overrideRoute("PUT", QStringLiteral("/api/v1/tasks/t1"), silent);

    auto editing =
        store->edits().updateTask(QStringLiteral("t1"), TaskPatchMap{{QStringLiteral("title"), Json("Kept")}});
    ASSERT_TRUE(test::pumpUntil([&] { return !puts(QStringLiteral("t1")).isEmpty(); }));
    const QByteArray key = puts(QStringLiteral("t1")).first().header("Idempotency-Key");
    ASSERT_FALSE(key.isEmpty());

    // The process dies with the PUT out: a fresh helper over the same file finds the row.
    store.reset();
    TaskCacheHelper reopened(adaId(), process.clock());
    const QList<TaskQueueRow> rows = test::waitForTask(reopened.getPendingOfflineTasksFor());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].isJournal());
    EXPECT_EQ(rows[0].operation, QStringLiteral("update"));
    EXPECT_EQ(rows[0].idempotencyKey, QString::fromUtf8(key));
    EXPECT_EQ(rows[0].sendablePayload(), (Json{{"title", "Kept"}, {"id", "t1"}}));

    // The next start's first drain sends it once, under the same key; the stand-in holds one write.
    OfflineTaskSyncService replay(reopened, service, []() -> QCoro::Task<void> { co_return; });
    const OfflineReplayReport report = test::waitForTask(replay.syncPendingTasks(adaId()));
    EXPECT_EQ(report.sent, 1);
    EXPECT_TRUE(report.issues.isEmpty());
    const QList<devbackend::HttpRequest> sends = puts(QStringLiteral("t1"));
    ASSERT_EQ(sends.size(), 2) << "the lost one and the replay";
    EXPECT_EQ(sends[1].header("Idempotency-Key"), key);
    EXPECT_EQ(devbackend::standInTaskRow(backendStore(), QStringLiteral("t1")).value()["title"], "Kept");
    EXPECT_TRUE(test::waitForTask(reopened.getPendingOfflineTasksFor()).isEmpty());
    EXPECT_EQ(test::waitForTask(replay.syncPendingTasks(adaId())).sent, 0) << "sent once";
}

TEST_F(TaskEditsTest, SwitchingWorkspaceEmptiesIndicatorsAndEarlierWritesLeaveTheNewStateAlone)
{
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("t2"));
    store->edits().failTaskSave(QStringLiteral("t2"), QStringLiteral("Could not change the assignee"));
    ASSERT_TRUE(indicator(QStringLiteral("t2")));
    devbackend::ScriptedAnswer late = devbackend::ScriptedAnswer::json(200, Json{{"data", {{"id", "t1"}, {"title", "Late"}}}});
    late.delayMs = 500;
    backend().overrideRoute("PUT", QStringLiteral("/api/v1/tasks/t1"), late);

    bool finished = false;
    bool stored = false;
    auto run = [&]() -> QCoro::Task<void> {
        TaskPatchMap patch{{QStringLiteral("title"), Json("Late")}};
        stored = co_await store->edits().updateTask(QStringLiteral("t1"), std::move(patch));
        finished = true;
    };
    auto running = run();
    ASSERT_TRUE(test::pumpUntil([&] { return !puts(QStringLiteral("t1")).isEmpty(); }));
    workspace = acme;
    store->onWorkspaceChanged();
    EXPECT_TRUE(store->state().taskSaveStatuses.isEmpty());
    EXPECT_TRUE(store->state().taskSyncFailures.isEmpty());

    process.clock().advanceMs(500);
    ASSERT_TRUE(test::pumpUntil([&] { return finished; }));
    EXPECT_TRUE(stored);
    EXPECT_TRUE(store->state().taskSaveStatuses.isEmpty()) << "the old write sets no indicator in the new scope";
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskEditsTest, LocalEditsChangeTheStoreOnly)
{
    seed(QStringLiteral("t1"));
    store->edits().setTaskTitleLocal(QStringLiteral("t1"), QStringLiteral("Typing"));
    EXPECT_EQ(held(QStringLiteral("t1"))->title, QStringLiteral("Typing"));

    Blocker waiting;
    waiting.reason = QStringLiteral("Waiting on legal");
    // Not blocked, list not loaded: the empty list is the loaded one.
    store->edits().editBlockersLocal(QStringLiteral("t1"), [&](QList<Blocker> list) {
        list.append(waiting);
        return list;
    });
    EXPECT_TRUE(held(QStringLiteral("t1"))->isBlocked);
    ASSERT_TRUE(held(QStringLiteral("t1"))->blockers);
    EXPECT_EQ(held(QStringLiteral("t1"))->blockers->size(), 1);
    store->edits().editBlockersLocal(QStringLiteral("t1"), [](const QList<Blocker>&) { return QList<Blocker>{}; });
    EXPECT_FALSE(held(QStringLiteral("t1"))->isBlocked);

    // Blocked without a loaded list: only the hint counts.
    seed(QStringLiteral("t2"), Json{{"is_blocked", true}});
    ASSERT_FALSE(held(QStringLiteral("t2"))->blockers);
    store->edits().editBlockersLocal(
        QStringLiteral("t2"), [](const QList<Blocker>&) { return QList<Blocker>{}; }, false);
    EXPECT_FALSE(held(QStringLiteral("t2"))->isBlocked);
    EXPECT_FALSE(held(QStringLiteral("t2"))->blockers);

    EXPECT_TRUE(puts(QStringLiteral("t1")).isEmpty());
    EXPECT_TRUE(puts(QStringLiteral("t2")).isEmpty());
}

} // namespace tolvik
