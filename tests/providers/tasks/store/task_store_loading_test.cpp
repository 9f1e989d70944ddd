#include "providers/tasks/store/task_notifier.h"

#include "database/tasks/task_cache_helper.h"
#include "dev_backend.h"
#include "http_message.h"
#include "services/sync/sync_registry.h"
#include "services/tasks/task_service.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tolvik {

namespace {

const QString kTaskStoreListPath = QStringLiteral("/api/v1/tasks/");

QStringList taskStoreIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

// A list read in full asks for the parent links and for no changes since a time.
bool taskStoreIsFullRead(const devbackend::HttpRequest& request)
{
    return request.queryValue(QStringLiteral("include_parent_links")) == QLatin1String("true")
           && !request.hasQueryValue(QStringLiteral("updated_since"));
}

bool taskStoreIsDeltaRead(const devbackend::HttpRequest& request)
{
    return request.hasQueryValue(QStringLiteral("updated_since"));
}

Task taskStoreTask(const QString& id, Instant createdAt, std::optional<double> position = std::nullopt)
{
    Task task;
    task.edit().id = id;
    task.edit().createdAt = createdAt;
    task.edit().position = position;
    return task;
}

Blocker taskStoreBlocker(const QString& id)
{
    Blocker blocker;
    blocker.id = id;
    blocker.reason = QStringLiteral("waiting");
    return blocker;
}

} // namespace

// Ada's store over the stand-in, in her workspace Acme unless a test moves her.
class TaskStoreLoadingTest : public ::testing::Test
{
protected:
    TaskStoreLoadingTest()
    {
        acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        workspace = acme;
    }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }
    QString at(qint64 seconds) const { return formatWireTime(start.plusMillis(seconds * 1000)); }

    // A task of Ada's in Acme, stored straight in the stand-in.
    void seed(const QString& id, Json more = Json::object())
    {
        Json row = Json{{"id", id.toStdString()},
                        {"title", QString(QStringLiteral("Task ") + id).toStdString()},
                        {"created_by", ada.account().userId.toStdString()},
                        {"team_id", acme.toStdString()},
                        {"visibility", "team"},
                        {"status", "todo"}};
        row.update(more);
        devbackend::standInPutTask(store(), row);
    }

    std::unique_ptr<TaskNotifier> makeStore(SyncRegistry* registry = nullptr)
    {
        TaskNotifierDeps deps;
        deps.clock = &process.clock();
        deps.scheduler = &process.clock();
        deps.slots = &process.context().slots;
        deps.service = &TaskService::of(ada.session());
        deps.cache = &ada.session().taskCache();
        deps.registry = registry;
        deps.workspaceId = [this] { return workspace; };
        deps.signedInUserId = [this] { return user; };
        deps.isOnline = [this] { return online; };
        return std::make_unique<TaskNotifier>(std::move(deps));
    }

    QList<devbackend::HttpRequest> listReads() { return backend()->requestsTo(kTaskStoreListPath, "GET"); }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    Instant start = process.clock().now();
    QString acme;
    std::optional<QString> workspace;
    std::optional<QString> user = ada.account().userId;
    bool online = true;
};

TEST_F(TaskStoreLoadingTest, ADeltaReadKeepsTheServersOrderAndTakesCountsFromTheChanges)
{
    seed(QStringLiteral("p"), Json{{"created_at", at(-30).toStdString()}});
    seed(QStringLiteral("c1"), Json{{"created_at", at(-20).toStdString()}, {"parent_ids", Json::array({"p"})}});
    seed(QStringLiteral("t2"), Json{{"created_at", at(-10).toStdString()}});
    process.clock().advanceMs(1000);
    auto tasks = makeStore();
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));
    ASSERT_EQ(taskStoreIds(tasks->state().tasks), (QStringList{"p", "c1", "t2"}));
    EXPECT_EQ(tasks->state().tasks[0]->subtaskCount, 1);
    EXPECT_EQ(taskStoreIds(tasks->state().subtasksByParent.value(QStringLiteral("p"))), QStringList{"c1"});

    // The child leaves its parent and t2 is renamed; p itself does not change.
    process.clock().advanceMs(1000);
    const std::string now = formatWireTime(process.clock().now()).toStdString();
    seed(QStringLiteral("c1"), Json{{"created_at", at(-20).toStdString()}, {"updated_at", now}, {"parent_ids", Json::array()}});
    seed(QStringLiteral("t2"), Json{{"created_at", at(-10).toStdString()}, {"updated_at", now}, {"title", "Renamed"}});
    backend()->clearRequestLog();
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));

    const QList<devbackend::HttpRequest> reads = listReads();
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), taskStoreIsDeltaRead));
    EXPECT_FALSE(std::any_of(reads.begin(), reads.end(), taskStoreIsFullRead)) << "every id was known";
    const TaskState& state = tasks->state();
    ASSERT_EQ(taskStoreIds(state.tasks), (QStringList{"p", "c1", "t2"})) << "the server's order";
    EXPECT_EQ(state.tasks[0]->subtaskCount, 0) << "the count comes from the changes, not the held copy";
    EXPECT_EQ(state.tasks[0]->subtaskDoneCount, 0);
    EXPECT_EQ(state.tasks[2]->title, QStringLiteral("Renamed"));
    EXPECT_FALSE(state.subtasksByParent.contains(QStringLiteral("p")));
}

TEST_F(TaskStoreLoadingTest, AListReadThatWasOutDuringAnEditDoesNotPutTheOldValueBack)
{
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("t2"));
    auto tasks = makeStore();
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));
    const auto statusOf = [&tasks](const QString& id) {
        for (const Task& task : tasks->state().tasks)
            if (task->id == id)
                return task->status;
        return TaskStatus::backlog;
    };

    // The read is answered (with t1 still to do) before the edit reaches the server.
    backend()->holdAnswers("GET", kTaskStoreListPath);
    QCoro::Task<bool> reading = tasks->list().loadTasks(true, true);
    ASSERT_TRUE(test::pumpUntil([this] { return backend()->heldCount() > 0; }));
    QCoro::Task<bool> editing = tasks->edits().updateTaskStatus(QStringLiteral("t1"), TaskStatus::done);
    ASSERT_EQ(statusOf(QStringLiteral("t1")), TaskStatus::done);
    backend()->stopHolding();
    EXPECT_TRUE(test::waitForTask(std::move(reading)));
    EXPECT_EQ(statusOf(QStringLiteral("t1")), TaskStatus::done) << "the read was out while the user changed it";
    EXPECT_EQ(statusOf(QStringLiteral("t2")), TaskStatus::todo);
    EXPECT_TRUE(test::waitForTask(std::move(editing)));
    EXPECT_EQ(statusOf(QStringLiteral("t1")), TaskStatus::done);

    // Once the write has settled and no read is out, the server's copy is taken as it is.
    seed(QStringLiteral("t1"), Json{{"status", "in_progress"}});
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true, true)));
    EXPECT_EQ(statusOf(QStringLiteral("t1")), TaskStatus::inProgress);
}

TEST_F(TaskStoreLoadingTest, AListReadAnsweredBeforeATaskCameOrWentKeepsItThatWay)
{
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("t2"));
    auto tasks = makeStore();
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));
    ASSERT_EQ(taskStoreIds(tasks->state().tasks), (QStringList{"t1", "t2"}));

    // While the read is out, a task reaches the store that the server's answer will not hold,
    // and another leaves it that the answer still holds.
    backend()->holdAnswers("GET", kTaskStoreListPath);
    QCoro::Task<bool> reading = tasks->list().loadTasks(true, true);
    ASSERT_TRUE(test::pumpUntil([this] { return backend()->heldCount() > 0; }));
    tasks->put({taskStoreTask(QStringLiteral("live"), start)});
    tasks->remove(QStringLiteral("t2"));
    backend()->stopHolding();
    EXPECT_TRUE(test::waitForTask(std::move(reading)));
    EXPECT_EQ(taskStoreIds(tasks->state().tasks), (QStringList{"t1", "live"}));

    // With no read out any more, the next read's list is taken as it comes.
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true, true)));
    EXPECT_EQ(taskStoreIds(tasks->state().tasks), (QStringList{"t1", "t2"}));
}

TEST_F(TaskStoreLoadingTest, ADeltaNamingAnUnknownTaskFallsBackToAFullRead)
{
    seed(QStringLiteral("t1"), Json{{"created_at", at(-30).toStdString()}});
    process.clock().advanceMs(1000);
    auto tasks = makeStore();
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));
    ASSERT_EQ(taskStoreIds(tasks->state().tasks), QStringList{"t1"});

    // A task older than the last read that this store never saw (no change since the cursor).
    seed(QStringLiteral("old"), Json{{"created_at", at(-40).toStdString()}, {"updated_at", at(-40).toStdString()}});
    process.clock().advanceMs(1000);
    backend()->clearRequestLog();
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));

    const QList<devbackend::HttpRequest> reads = listReads();
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), taskStoreIsDeltaRead));
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), taskStoreIsFullRead));
    EXPECT_EQ(taskStoreIds(tasks->state().tasks), (QStringList{"old", "t1"}));
}

TEST_F(TaskStoreLoadingTest, AnUnforcedReadOfTheSameListWithinFiveMinutesSendsNothing)
{
    seed(QStringLiteral("t1"));
    auto tasks = makeStore();
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks()));
    ASSERT_EQ(listReads().size() > 0, true);

    struct Step
    {
        const char* what;
        qint64 advanceSeconds;
        bool force;
        bool switchWorkspace;
        bool sends;
    };
    const Step steps[] = {
        {"at once", 0, false, false, false},
        {"just under five minutes", 299, false, false, false},
        {"forced", 0, true, false, true},
        {"another workspace's list is never fresh", 0, false, true, true},
        {"five minutes after the last read", 300, false, false, true},
    };
    for (const Step& step : steps) {
        process.clock().advanceMs(step.advanceSeconds * 1000);
        if (step.switchWorkspace)
            workspace = backend()->createTeam(QStringLiteral("Other"), QStringLiteral("company"), ada.account().userId);
        backend()->clearRequestLog();
        EXPECT_TRUE(test::waitForTask(tasks->list().loadTasks(step.force))) << step.what;
        EXPECT_EQ(!listReads().isEmpty(), step.sends) << step.what;
    }
}

TEST_F(TaskStoreLoadingTest, AFailedReadKeepsTheListAndSetsListReadErrorUntilTheNextGoodRead)
{
    seed(QStringLiteral("t1"));
    auto tasks = makeStore();
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));

    devbackend::ScriptedAnswer failing =
        devbackend::ScriptedAnswer::json(500, Json{{"error", Json{{"code", "internal"}, {"message", "Down"}}}});
    failing.times = 10;
    backend()->overrideRoute("GET", kTaskStoreListPath, failing);
    EXPECT_FALSE(test::waitForTask(tasks->list().loadTasks(true)));
    EXPECT_EQ(taskStoreIds(tasks->state().tasks), QStringList{"t1"});
    ASSERT_TRUE(tasks->state().listReadError);
    EXPECT_FALSE(tasks->state().listReadError->isEmpty());
    EXPECT_EQ(tasks->state().error, tasks->state().listReadError);
    EXPECT_FALSE(tasks->state().isLoading);

    backend()->clearOverrides();
    EXPECT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));
    EXPECT_FALSE(tasks->state().listReadError);
    EXPECT_FALSE(tasks->state().error);
}

TEST_F(TaskStoreLoadingTest, AListWhoseReadFailedWhileShownReadsAgainByItselfWithGrowingWaits)
{
    seed(QStringLiteral("t1"));
    auto tasks = makeStore();
    QObject view;
    QObject::connect(tasks.get(), &StateNotifierBase::changed, &view, [] {});
    devbackend::ScriptedAnswer failing =
        devbackend::ScriptedAnswer::json(503, Json{{"error", Json{{"code", "unavailable"}, {"message", "Down"}}}});
    failing.times = 2;
    backend()->overrideRoute("GET", kTaskStoreListPath, failing);
    EXPECT_FALSE(test::waitForTask(tasks->list().loadTasks(true)));
    ASSERT_TRUE(tasks->state().listReadError) << "never read: the list is in error";
    EXPECT_TRUE(tasks->list().rereadPending());
    const qsizetype afterFirst = listReads().size();

    const auto passMs = [this](qint64 ms) {
        process.clock().advanceMs(ms);
        test::drainEvents();
    };
    passMs(1999);
    EXPECT_EQ(listReads().size(), afterFirst);
    passMs(1);
    EXPECT_TRUE(test::pumpUntil([&] { return listReads().size() > afterFirst && !tasks->state().isLoading; }));
    EXPECT_TRUE(tasks->state().listReadError) << "the second read failed too";

    passMs(2000);
    EXPECT_EQ(listReads().size(), afterFirst + 1) << "the second wait is longer";
    passMs(2000);
    EXPECT_TRUE(test::pumpUntil([&] { return !tasks->state().listReadError && !tasks->state().tasks.isEmpty(); }));
    EXPECT_EQ(taskStoreIds(tasks->state().tasks), QStringList{"t1"}) << "the list fills without Retry";
    EXPECT_FALSE(tasks->list().rereadPending());

    // A refusal that will not change is left to Retry.
    devbackend::ScriptedAnswer refused =
        devbackend::ScriptedAnswer::json(403, Json{{"error", Json{{"code", "forbidden"}, {"message", "No"}}}});
    backend()->overrideRoute("GET", kTaskStoreListPath, refused);
    EXPECT_FALSE(test::waitForTask(tasks->list().loadTasks(true, true)));
    ASSERT_TRUE(tasks->state().listReadError);
    EXPECT_FALSE(tasks->list().rereadPending());

    // Nor is a list read again once its store is gone.
    backend()->overrideRoute("GET", kTaskStoreListPath, failing);
    EXPECT_FALSE(test::waitForTask(tasks->list().loadTasks(true, true)));
    EXPECT_TRUE(tasks->list().rereadPending());
    tasks->dispose();
    const qsizetype beforeGone = listReads().size();
    passMs(60000);
    EXPECT_EQ(listReads().size(), beforeGone);
}

TEST_F(TaskStoreLoadingTest, OfflineAnEmptyStoreShowsTheCachedListAndSendsNothing)
{
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("t2"));
    {
        auto first = makeStore();
        ASSERT_TRUE(test::waitForTask(first->list().loadTasks(true)));
    }

    online = false;
    backend()->clearRequestLog();
    auto later = makeStore();
    EXPECT_FALSE(test::waitForTask(later->list().loadTasks()));
    EXPECT_TRUE(test::pumpUntil([&] { return later->state().tasks.size() == 2; }));
    EXPECT_FALSE(later->state().isLoading);
    EXPECT_TRUE(listReads().isEmpty());

    // Nobody known: nothing to read, and the loading flag ends.
    user = std::nullopt;
    auto nobody = makeStore();
    EXPECT_FALSE(test::waitForTask(nobody->list().loadTasks()));
    EXPECT_TRUE(nobody->state().tasks.isEmpty());
    EXPECT_FALSE(nobody->state().isLoading);
}

// Without a connection the cached list is what there is: no read error over it. With nothing
// cached the list is empty and done loading, as offline, not an error over skeletons.
TEST_F(TaskStoreLoadingTest, OfflineACachedListShowsWithoutTheReadError)
{
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("t2"));
    {
        auto first = makeStore();
        ASSERT_TRUE(test::waitForTask(first->list().loadTasks(true)));
    }

    // The device believes it is online, but no answer comes.
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend()->overrideRoute("GET", kTaskStoreListPath, dropped);
    auto cut = makeStore();
    EXPECT_FALSE(test::waitForTask(cut->list().loadTasks(true)));
    EXPECT_TRUE(test::pumpUntil([&] { return cut->state().tasks.size() == 2; }));
    EXPECT_FALSE(cut->state().listReadError);
    EXPECT_FALSE(cut->state().isLoading);

    // A read refused while online sets the error; going offline shows the held list without it.
    backend()->clearOverrides();
    devbackend::ScriptedAnswer failing =
        devbackend::ScriptedAnswer::json(500, Json{{"error", Json{{"code", "internal"}, {"message", "Down"}}}});
    failing.times = 0;
    backend()->overrideRoute("GET", kTaskStoreListPath, failing);
    EXPECT_FALSE(test::waitForTask(cut->list().loadTasks(true)));
    ASSERT_TRUE(cut->state().listReadError);
    online = false;
    EXPECT_FALSE(test::waitForTask(cut->list().loadTasks(true)));
    EXPECT_EQ(cut->state().tasks.size(), 2);
    EXPECT_FALSE(cut->state().listReadError);

    // A workspace with nothing cached: a read that got no answer leaves an empty list, no error.
    online = true;
    backend()->clearOverrides();
    backend()->overrideRoute("GET", kTaskStoreListPath, dropped);
    workspace = backend()->createTeam(QStringLiteral("Empty"), QStringLiteral("company"), ada.account().userId);
    auto bare = makeStore();
    EXPECT_FALSE(test::waitForTask(bare->list().loadTasks(true)));
    EXPECT_TRUE(bare->state().tasks.isEmpty());
    EXPECT_FALSE(bare->state().listReadError);
    EXPECT_FALSE(bare->state().isLoading);

    // An empty list's error from a refused read goes once the device is offline.
    backend()->clearOverrides();
    backend()->overrideRoute("GET", kTaskStoreListPath, failing);
    EXPECT_FALSE(test::waitForTask(bare->list().loadTasks(true)));
    ASSERT_TRUE(bare->state().listReadError);
    online = false;
    EXPECT_FALSE(test::waitForTask(bare->list().loadTasks(true)));
    EXPECT_TRUE(bare->state().tasks.isEmpty());
    EXPECT_FALSE(bare->state().listReadError);
    EXPECT_FALSE(bare->state().isLoading);
}

TEST_F(TaskStoreLoadingTest, AFreshListKeepsTheBlockersTheStoreHeld)
{
    seed(QStringLiteral("blocked"), Json{{"is_blocked", true}});
    seed(QStringLiteral("free"), Json{{"is_blocked", false}});
    seed(QStringLiteral("unheld"), Json{{"is_blocked", true}});
    auto tasks = makeStore();
    Task blocked;
    blocked.edit().id = QStringLiteral("blocked");
    blocked.edit().blockers = QList<Blocker>{taskStoreBlocker(QStringLiteral("b1"))};
    Task free = blocked;
    free.edit().id = QStringLiteral("free");
    tasks->put({blocked, free});

    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));
    const TaskState& state = tasks->state();
    ASSERT_TRUE((*state.taskById(QStringLiteral("blocked")))->blockers);
    EXPECT_EQ((*state.taskById(QStringLiteral("blocked")))->blockers->size(), 1);
    ASSERT_TRUE((*state.taskById(QStringLiteral("free")))->blockers);
    EXPECT_TRUE((*state.taskById(QStringLiteral("free")))->blockers->isEmpty()) << "no longer blocked";
    EXPECT_FALSE((*state.taskById(QStringLiteral("unheld")))->blockers) << "nothing held: none";
}

TEST_F(TaskStoreLoadingTest, SignOutEmptiesTheCacheAndForgetsTheLastListButKeepsTheQueue)
{
    seed(QStringLiteral("t1"), Json{{"created_at", at(-30).toStdString()}});
    process.clock().advanceMs(1000);
    auto tasks = makeStore();
    ASSERT_TRUE(test::waitForTask(tasks->list().loadTasks(true)));
    TaskCacheHelper& cache = ada.session().taskCache();
    test::waitForTask(cache.queueOfflineMutation(QStringLiteral("t1"), QStringLiteral("update"),
                                                 Json{{"title", "Queued"}}));

    tasks->clearState();
    EXPECT_TRUE(tasks->state().tasks.isEmpty());
    EXPECT_TRUE(test::pumpUntil([&] { return test::waitForTask(cache.getTasks(acme)).isEmpty(); }));
    EXPECT_TRUE(test::waitForTask(cache.getParentLinks()).isEmpty());
    EXPECT_EQ(test::waitForTask(cache.getPendingOfflineTasksFor()).size(), 1);

    // The next user's reads start afresh: no fresh-read skip, no delta against the last list.
    backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(tasks->list().loadTasks()));
    const QList<devbackend::HttpRequest> reads = listReads();
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), taskStoreIsFullRead));
    EXPECT_FALSE(std::any_of(reads.begin(), reads.end(), taskStoreIsDeltaRead));
}

TEST_F(TaskStoreLoadingTest, TheTasksDomainIsRegisteredOnceAndScopedToTheWorkspace)
{
    SyncRegistry registry;
    auto first = makeStore(&registry);
    auto second = makeStore(&registry);
    const std::vector<DomainSync> domains = registry.all();
    ASSERT_EQ(domains.size(), 1u);
    const DomainSync& tasks = domains.front();
    EXPECT_EQ(tasks.name, QStringLiteral("tasks"));
    EXPECT_EQ(tasks.priority, SyncPriority::high);
    EXPECT_FALSE(tasks.blocking);
    EXPECT_EQ(test::waitForTask(tasks.listScopes()),
              (QList<SyncScope>{SyncScope{QStringLiteral("tasks"), QStringLiteral("team:") + acme}}));
    workspace = std::nullopt;
    EXPECT_TRUE(test::waitForTask(tasks.listScopes()).isEmpty());

    seed(QStringLiteral("t1"));
    test::waitForTask(tasks.fetchDelta(SyncScope{QStringLiteral("tasks"), QStringLiteral("team:") + acme}, std::nullopt));
    EXPECT_EQ(taskStoreIds(second->state().tasks), QStringList{}) << "personal space: Acme's task is not listed";
    workspace = acme;
    test::waitForTask(tasks.fetchDelta(SyncScope{QStringLiteral("tasks"), QStringLiteral("team:") + acme}, std::nullopt));
    EXPECT_EQ(taskStoreIds(second->state().tasks), QStringList{"t1"}) << "the latest store's registration runs";
}

TEST(TaskStateTest, CopyWithKeepsWhatIsNotGivenAndItsClearFlagsWin)
{
    TaskState state;
    state = state.copyWith({.error = QStringLiteral("e"), .listReadError = QStringLiteral("l"),
                            .currentUserId = QStringLiteral("u")});
    Task picked;
    picked.edit().id = QStringLiteral("t");
    state = state.copyWith({.selectedTask = picked});

    struct Case
    {
        const char* what;
        TaskStateChanges changes;
        bool error, listReadError, selected;
    };
    const Case cases[] = {
        {"nothing given", {}, true, true, true},
        {"clear error", {.clearError = true}, false, true, true},
        {"clear wins over a value", {.error = QStringLiteral("x"), .clearError = true}, false, true, true},
        {"clear the list read error", {.listReadError = QStringLiteral("y"), .clearListReadError = true}, true, false, true},
        {"clear the selection", {.selectedTask = picked, .clearSelectedTask = true}, true, true, false},
    };
    for (const Case& c : cases) {
        const TaskState next = state.copyWith(c.changes);
        EXPECT_EQ(next.error.has_value(), c.error) << c.what;
        EXPECT_EQ(next.listReadError.has_value(), c.listReadError) << c.what;
        EXPECT_EQ(next.selectedTask.has_value(), c.selected) << c.what;
        EXPECT_EQ(next.currentUserId, QStringLiteral("u")) << c.what;
    }
    EXPECT_EQ(state.copyWith({.isLoading = true}).filters.assignee, TaskAssigneeFilter::all);
}

TEST(TaskStateTest, LookupsFollowTheirOrderAndCreatesAreNotOnTheServer)
{
    TaskState state;
    Task listed = taskStoreTask(QStringLiteral("a"), Instant::fromSeconds(1));
    listed.edit().title = QStringLiteral("listed");
    Task child = listed;
    child.edit().title = QStringLiteral("child");
    Task only = taskStoreTask(QStringLiteral("c"), Instant::fromSeconds(1));
    Task trashed = taskStoreTask(QStringLiteral("z"), Instant::fromSeconds(1));
    state = state.copyWith({.tasks = QList<Task>{listed},
                            .subtasksByParent = QMap<QString, QList<Task>>{{QStringLiteral("p"), {child, only}}},
                            .trashedTasks = QList<Task>{trashed}});
    EXPECT_EQ((*state.taskById(QStringLiteral("a")))->title, QStringLiteral("listed"));
    EXPECT_TRUE(state.taskById(QStringLiteral("c")));
    EXPECT_TRUE(state.taskById(QStringLiteral("z")));
    EXPECT_FALSE(state.taskById(QStringLiteral("nope")));

    TaskSyncFailure createFailed;
    createFailed.kind = TaskSyncFailureKind::create;
    TaskSyncFailure updateFailed;
    updateFailed.kind = TaskSyncFailureKind::update;
    state = state.copyWith({.taskSyncFailures = QHash<QString, TaskSyncFailure>{{QStringLiteral("f"), createFailed},
                                                                                {QStringLiteral("u"), updateFailed}},
                            .pendingCreates = QSet<QString>{QStringLiteral("n")}});
    EXPECT_FALSE(state.isOnServer(QStringLiteral("n")));
    EXPECT_FALSE(state.isOnServer(QStringLiteral("f")));
    EXPECT_TRUE(state.isOnServer(QStringLiteral("u")));
    EXPECT_TRUE(state.isOnServer(QStringLiteral("a")));
}

TEST(TaskStateTest, AChangeToAnyListIsAChangeOfTheState)
{
    test::TestProcessContext process;
    TaskNotifier tasks(TaskNotifierDeps{.clock = &process.clock(), .scheduler = &process.clock(),
                                        .slots = &process.context().slots});
    int changes = 0;
    QObject::connect(&tasks, &StateNotifierBase::changed, [&changes] { ++changes; });
    tasks.setSubtasks(QStringLiteral("p"), {taskStoreTask(QStringLiteral("c"), Instant::fromSeconds(1))});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(taskStoreIds(tasks.state().subtasksByParent.value(QStringLiteral("p"))), QStringList{"c"})
        << "a change only to the children is kept, not taken for no change";
    tasks.selectTask(taskStoreTask(QStringLiteral("c"), Instant::fromSeconds(1)));
    tasks.selectTask(std::nullopt);
    EXPECT_FALSE(tasks.state().selectedTask);
    EXPECT_EQ(changes, 3);
}

TEST(TaskStateTest, ChildrenArePositionedFirstThenOldestFirst)
{
    Task late = taskStoreTask(QStringLiteral("late"), Instant::fromSeconds(30));
    Task early = taskStoreTask(QStringLiteral("early"), Instant::fromSeconds(10));
    Task tieB = taskStoreTask(QStringLiteral("b"), Instant::fromSeconds(20));
    Task tieA = taskStoreTask(QStringLiteral("a"), Instant::fromSeconds(20));
    Task second = taskStoreTask(QStringLiteral("second"), Instant::fromSeconds(1), 2.0);
    Task firstY = taskStoreTask(QStringLiteral("y"), Instant::fromSeconds(5), 1.0);
    Task firstX = taskStoreTask(QStringLiteral("x"), Instant::fromSeconds(6), 1.0);
    for (Task* task : {&late, &early, &tieB, &tieA, &second, &firstY})
        task->edit().parentLinkIds = QStringList{QStringLiteral("p")};
    // x names another parent itself, but the read's links place it under p.
    firstX.edit().parentLinkIds = QStringList{QStringLiteral("elsewhere")};
    const QMap<QString, QList<Task>> children = taskChildrenFromParentLinks(
        {late, early, tieB, tieA, second, firstY, firstX}, {{QStringLiteral("x"), QStringList{QStringLiteral("p")}}});
    EXPECT_EQ(taskStoreIds(children.value(QStringLiteral("p"))),
              (QStringList{"x", "y", "second", "early", "a", "b", "late"}));
    EXPECT_FALSE(children.contains(QStringLiteral("elsewhere")));
}

} // namespace tolvik
