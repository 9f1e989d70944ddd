#include "providers/tasks/store/task_notifier.h"

#include "providers/preferences/prefs_unhooked_store.h"

#include "models/tasks/list/task_view_state.h"
#include "models/tasks/list/task_view_sync.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/tasks/task_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

namespace {

Task viewStateTask(const QString& id)
{
    Task task;
    task.edit().id = id;
    task.edit().title = QStringLiteral("Task ") + id;
    return task;
}

} // namespace

// Ada's task store over a scripted synced store and a scratch device store that holds both the
// synced mirror and the older per-user copy of the view state.
class TaskViewStateTest : public ::testing::Test
{
protected:
    std::unique_ptr<TaskNotifier> makeStore()
    {
        TaskNotifierDeps deps;
        deps.clock = &process.clock();
        deps.scheduler = &process.clock();
        deps.slots = &process.context().slots;
        deps.service = &TaskService::of(ada.session());
        deps.workspaceId = [this] { return workspace; };
        deps.signedInUserId = [this] { return user; };
        deps.syncedPreferences = synced.get();
        deps.preferences = &device;
        return std::make_unique<TaskNotifier>(std::move(deps));
    }

    QString adaId() const { return ada.account().userId; }
    void putLegacy(const Json& view) { device.setString(legacyTaskViewStateKey(adaId()), toJsonString(view)); }
    bool legacyPresent() const { return device.getString(legacyTaskViewStateKey(adaId())).has_value(); }
    void putMirror(const Json& values)
    {
        device.setString(SyncedPreferencesNotifier::mirrorKey(adaId()), toJsonString(values));
    }
    // The first server read of the synced store answers with these values.
    void answerServerRead(const Json& values)
    {
        ASSERT_FALSE(backend.calls.empty());
        ASSERT_EQ(backend.calls.front().method, QByteArray("GET"));
        backend.calls.front().reply.complete(values);
        ASSERT_TRUE(synced->state().synced);
    }
    Json storedView() const { return synced->read(taskViewStatePreference()); }
    bool viewWritten() const { return synced->pendingChanges().contains("tasks.view-state"); }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    QTemporaryDir dir;
    Preferences device{dir.filePath(QStringLiteral("device.json"))};
    test::ScriptedPreferencesService backend;
    std::unique_ptr<SyncedPreferencesNotifier> synced = test::unhookedSyncedPreferences(backend, device);
    std::optional<QString> workspace = QStringLiteral("acme");
    std::optional<QString> user = ada.account().userId;
};

TEST_F(TaskViewStateTest, TheStoredViewIsShownOnceHydratedThenTheServersValueUnlessTheUserChangedIt)
{
    putMirror(Json{{"tasks.view-state", {{"groupBy", "assignee"}, {"viewMode", "kanban"}}}});
    auto tasks = makeStore();
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::status) << "nothing is restored before the store is hydrated";
    EXPECT_EQ(tasks->state().filters.assignee, TaskAssigneeFilter::myIssues) << "the default view of every bind";

    synced->load(adaId());
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::assignee) << "the device's copy shows at once";
    EXPECT_EQ(tasks->state().viewMode, TaskViewMode::kanban);

    answerServerRead(Json{{"tasks.view-state", {{"groupBy", "team"}}}});
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::team) << "the server's value is taken after the first sync";
    EXPECT_EQ(tasks->state().viewMode, TaskViewMode::list);
    EXPECT_FALSE(viewWritten()) << "adopting a stored value writes nothing back";
}

TEST_F(TaskViewStateTest, AGroupingChangedBeforeTheFirstServerSyncSurvivesTheServersValue)
{
    auto tasks = makeStore();
    synced->load(adaId());
    tasks->view().setGroupBy(TaskGroupBy::priority);
    EXPECT_EQ(JsonRead::text(storedView(), "groupBy"), std::optional<QString>(QStringLiteral("priority")));
    // Another device's value arriving meanwhile does not undo the change either.
    synced->applyRemote(Json{{"tasks.view-state", {{"groupBy", "assignee"}}}});
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::priority);

    answerServerRead(Json{{"tasks.view-state", {{"groupBy", "team"}, {"viewMode", "kanban"}}}});
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::priority);
    EXPECT_EQ(tasks->state().viewMode, TaskViewMode::list) << "after the user's change only their changes count";
}

TEST_F(TaskViewStateTest, AChangeMadeBeforeTheSyncedStoreLoadedIsNotUndoneByTheStoredValue)
{
    putMirror(Json{{"tasks.view-state", {{"groupBy", "team"}}}});
    auto tasks = makeStore();
    tasks->view().setGroupBy(TaskGroupBy::priority);
    synced->load(adaId());
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::priority);
    answerServerRead(Json{{"tasks.view-state", {{"groupBy", "assignee"}}}});
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::priority);
}

TEST_F(TaskViewStateTest, TheOlderCopyShowsAtOnceIsWrittenAfterTheServerSyncAndIsThenRemoved)
{
    putLegacy(Json{{"groupBy", "priority"}, {"viewMode", "kanban"}, {"collapsedGroupKeys", Json::array({"low"})}});
    auto tasks = makeStore();
    synced->load(adaId());
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::priority);
    EXPECT_EQ(tasks->state().collapsedGroupKeys, QSet<QString>{QStringLiteral("low")});
    EXPECT_FALSE(viewWritten()) << "before the server answers the copy is not written";
    EXPECT_TRUE(legacyPresent());

    answerServerRead(Json::object());
    EXPECT_EQ(JsonRead::text(storedView(), "groupBy"), std::optional<QString>(QStringLiteral("priority")));
    EXPECT_EQ(JsonRead::text(storedView(), "viewMode"), std::optional<QString>(QStringLiteral("kanban")));
    EXPECT_TRUE(viewWritten());
    EXPECT_FALSE(legacyPresent());
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::priority);
}

TEST_F(TaskViewStateTest, WithASyncedValueTheOlderCopyIsRemovedWithoutBeingApplied)
{
    putLegacy(Json{{"groupBy", "priority"}});
    putMirror(Json{{"tasks.view-state", {{"groupBy", "team"}}}});
    auto tasks = makeStore();
    QList<TaskGroupBy> shown;
    QObject::connect(tasks.get(), &StateNotifierBase::changed, [&] { shown.append(tasks->state().groupBy); });

    synced->load(adaId());
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::team);
    EXPECT_FALSE(shown.contains(TaskGroupBy::priority));
    EXPECT_FALSE(legacyPresent());

    answerServerRead(Json{{"tasks.view-state", {{"groupBy", "team"}}}});
    EXPECT_FALSE(shown.contains(TaskGroupBy::priority));
    EXPECT_EQ(JsonRead::text(storedView(), "groupBy"), std::optional<QString>(QStringLiteral("team")));
}

TEST_F(TaskViewStateTest, TheServersValueArrivingAfterTheOlderCopyWinsAndTheCopyIsNotWritten)
{
    putLegacy(Json{{"groupBy", "priority"}});
    auto tasks = makeStore();
    synced->load(adaId());
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::priority);

    answerServerRead(Json{{"tasks.view-state", {{"groupBy", "team"}}}});
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::team);
    EXPECT_FALSE(viewWritten());
    EXPECT_FALSE(legacyPresent());
}

TEST_F(TaskViewStateTest, NothingIsWrittenOrReadWhileTheSyncedStoreIsNotTheUsers)
{
    struct Case
    {
        const char* name;
        std::optional<QString> signedIn;
        QString syncedUser;
    };
    const Case cases[] = {
        {"another user's store", adaId(), QStringLiteral("someone-else")},
        {"nobody signed in", std::nullopt, adaId()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        synced = test::unhookedSyncedPreferences(backend, device);
        backend.calls.clear();
        putLegacy(Json{{"groupBy", "priority"}});
        user = c.signedIn;
        auto tasks = makeStore();
        synced->load(c.syncedUser);
        answerServerRead(Json::object());
        EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::status) << "another user's copy is not shown";

        tasks->view().setGroupBy(TaskGroupBy::team);
        tasks->view().setSearchQuery(QStringLiteral("x"));
        EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::team) << "the change still shows";
        EXPECT_FALSE(viewWritten());
        EXPECT_EQ(storedView(), Json::object());
        EXPECT_TRUE(legacyPresent());
    }
}

TEST_F(TaskViewStateTest, AWriteKeepsTheStoredKeysItDoesNotOwnAndLeavesThePersonOut)
{
    auto tasks = makeStore();
    synced->load(adaId());
    answerServerRead(Json{{"tasks.view-state", {{"listCollapsed", true}, {"filters", {{"future", 1}}}}}});
    tasks->view().setAssigneeUser(QStringLiteral("bob"));
    tasks->view().setViewMode(TaskViewMode::kanban);

    const Json stored = storedView();
    EXPECT_EQ(stored.value("listCollapsed", false), true);
    EXPECT_EQ(stored["filters"].value("future", 0), 1);
    EXPECT_FALSE(stored["filters"].contains("assigneeUserId"));
    EXPECT_EQ(JsonRead::text(stored, "viewMode"), std::optional<QString>(QStringLiteral("kanban")));
    EXPECT_EQ(tasks->state().filters.assigneeUserId, std::optional<QString>(QStringLiteral("bob")));
}

TEST_F(TaskViewStateTest, TheLocalSettersWriteNothingAndThePersistedOnesDo)
{
    auto tasks = makeStore();
    tasks->put({viewStateTask(QStringLiteral("t1"))});
    synced->load(adaId());
    answerServerRead(Json::object());
    ASSERT_FALSE(viewWritten());

    tasks->view().toggleTaskExpanded(QStringLiteral("t1"));
    tasks->view().setFiltersSheetOpen(true);
    tasks->view().clearCycleFilter(); // already "all"
    tasks->view().setLens(TaskLens::templates);
    EXPECT_EQ(tasks->state().expandedTaskIds, QSet<QString>{QStringLiteral("t1")});
    EXPECT_TRUE(tasks->state().filtersSheetOpen);
    EXPECT_FALSE(viewWritten());

    tasks->view().toggleTaskExpanded(QStringLiteral("t1"));
    EXPECT_TRUE(tasks->state().expandedTaskIds.isEmpty());

    tasks->view().toggleGroupCollapsed(QStringLiteral("done"));
    EXPECT_EQ(tasks->state().collapsedGroupKeys, QSet<QString>{QStringLiteral("cancelled")});
    EXPECT_TRUE(viewWritten());
    EXPECT_EQ(storedView()["collapsedGroupKeys"], Json::array({"cancelled"}));
}

TEST_F(TaskViewStateTest, TheFilterSettersChangeTheirOwnFieldAndClearingGoesBackToEveryone)
{
    auto tasks = makeStore();
    tasks->view().setSearchQuery(QStringLiteral("report"));
    tasks->view().setSort(TaskSortField::title, TaskSortDirection::asc);
    tasks->view().setCycleFilter(QStringLiteral("c7"));
    tasks->view().setVisibilityFilter(TaskVisibilityFilter::team);
    tasks->view().setPriorityFilter(TaskPriority::high);
    tasks->view().setStatusFilter(TaskStatus::done);
    tasks->view().setAssigneeMode(TaskAssigneeFilter::createdByMe);

    TaskFilters expected;
    expected.search = QStringLiteral("report");
    expected.sortField = TaskSortField::title;
    expected.sortDirection = TaskSortDirection::asc;
    expected.cycleId = QStringLiteral("c7");
    expected.visibility = TaskVisibilityFilter::team;
    expected.priority = TaskPriority::high;
    expected.status = TaskStatus::done;
    expected.assignee = TaskAssigneeFilter::createdByMe;
    EXPECT_EQ(tasks->state().filters, expected);

    tasks->view().setPriorityFilter(std::nullopt);
    tasks->view().setStatusFilter(std::nullopt);
    tasks->view().clearCycleFilter();
    EXPECT_FALSE(tasks->state().filters.priority);
    EXPECT_FALSE(tasks->state().filters.status);
    EXPECT_EQ(tasks->state().filters.cycleId, QStringLiteral("all"));

    tasks->view().clearFilters();
    TaskFilters cleared;
    cleared.assignee = TaskAssigneeFilter::all;
    EXPECT_EQ(tasks->state().filters, cleared);
}

TEST_F(TaskViewStateTest, GroupingRules)
{
    struct Case
    {
        const char* name;
        std::function<void(TaskNotifier&)> act;
        TaskGroupBy groupBy;
        TaskGroupBy subgroupBy;
        TaskAssigneeFilter assignee;
        std::optional<QString> assigneeUser;
    };
    using G = TaskGroupBy;
    using A = TaskAssigneeFilter;
    const Case cases[] = {
        {"project groups by nothing",
         [](TaskNotifier& t) {
             t.view().setSubgroupBy(G::priority);
             t.view().setGroupBy(G::project);
         },
         G::none, G::none, A::myIssues, std::nullopt},
        {"the grouping's own subgroup goes",
         [](TaskNotifier& t) {
             t.view().setSubgroupBy(G::priority);
             t.view().setGroupBy(G::priority);
         },
         G::priority, G::none, A::myIssues, std::nullopt},
        {"another subgroup stays",
         [](TaskNotifier& t) {
             t.view().setSubgroupBy(G::priority);
             t.view().setGroupBy(G::team);
         },
         G::team, G::priority, A::myIssues, std::nullopt},
        {"subgroup equal to the grouping is none", [](TaskNotifier& t) { t.view().setSubgroupBy(G::status); },
         G::status, G::none, A::myIssues, std::nullopt},
        {"subgroup by project is none", [](TaskNotifier& t) { t.view().setSubgroupBy(G::project); }, G::status, G::none,
         A::myIssues, std::nullopt},
        {"no subgroup without a grouping",
         [](TaskNotifier& t) {
             t.view().setGroupBy(G::none);
             t.view().setSubgroupBy(G::priority);
         },
         G::none, G::none, A::myIssues, std::nullopt},
        {"by assignee while filtering one person",
         [](TaskNotifier& t) {
             t.view().setAssigneeUser(QStringLiteral("bob"));
             t.view().setGroupBy(G::assignee);
         },
         G::assignee, G::none, A::all, std::nullopt},
        {"by assignee while filtering my issues", [](TaskNotifier& t) { t.view().setGroupBy(G::assignee); },
         G::assignee, G::none, A::all, std::nullopt},
        {"another grouping keeps the person",
         [](TaskNotifier& t) {
             t.view().setAssigneeUser(QStringLiteral("bob"));
             t.view().setGroupBy(G::team);
         },
         G::team, G::none, A::all, QStringLiteral("bob")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tasks = makeStore();
        c.act(*tasks);
        EXPECT_EQ(tasks->state().groupBy, c.groupBy);
        EXPECT_EQ(tasks->state().subgroupBy, c.subgroupBy);
        EXPECT_EQ(tasks->state().filters.assignee, c.assignee);
        EXPECT_EQ(tasks->state().filters.assigneeUserId, c.assigneeUser);
    }
}

TEST_F(TaskViewStateTest, AnotherUserStartsFromTheDefaultViewAndTheirOwnStoredOne)
{
    auto tasks = makeStore();
    synced->load(adaId());
    answerServerRead(Json::object());
    tasks->view().setGroupBy(TaskGroupBy::priority);
    tasks->view().setSearchQuery(QStringLiteral("mine"));

    const QString bob = QStringLiteral("bob");
    user = bob;
    tasks->onSignedInUserChanged(adaId(), bob);
    EXPECT_EQ(tasks->state().viewState(), TaskViewState{});

    device.setString(SyncedPreferencesNotifier::mirrorKey(bob),
                     toJsonString(Json{{"tasks.view-state", {{"groupBy", "team"}}}}));
    synced->load(bob);
    EXPECT_EQ(tasks->state().groupBy, TaskGroupBy::team) << "Ada's change does not hold back Bob's stored view";
}

TEST_F(TaskViewStateTest, ATemplatesLensReadsTheTemplatesOnce)
{
    auto tasks = makeStore();
    const QString path = QStringLiteral("/api/v1/tasks/templates");
    tasks->view().setLens(TaskLens::tasks);
    EXPECT_TRUE(process.backend()->requestsTo(path, "GET").isEmpty());

    tasks->view().setLens(TaskLens::templates);
    EXPECT_EQ(tasks->state().lens, TaskLens::templates);
    ASSERT_TRUE(test::pumpUntil([&] { return !tasks->state().isTemplatesLoading; }));
    EXPECT_EQ(process.backend()->requestsTo(path, "GET").size(), 1);

    tasks->view().setLens(TaskLens::templates);
    test::drainEvents();
    EXPECT_EQ(process.backend()->requestsTo(path, "GET").size(), 1) << "the current lens again reads nothing";
}

TEST(TasksReturnLocation, ATaskPageLeadsBackOnlyWhileItsTaskIsHeld)
{
    const QHash<QString, QString> remembered = {
        {QStringLiteral("held"), QStringLiteral("/tasks/t1")},
        {QStringLiteral("gone"), QStringLiteral("/tasks/t2")},
        {QStringLiteral("encoded"), QStringLiteral("/tasks/a%20b?tab=activity")},
        {QStringLiteral("lens"), QStringLiteral("/tasks/templates")},
        {QStringLiteral("deeper"), QStringLiteral("/tasks/boards/k1?parent=p")},
        {QStringLiteral("empty"), QString()},
    };
    const QSet<QString> held = {QStringLiteral("t1"), QStringLiteral("a b")};
    const auto holds = [&held](const QString& id) { return held.contains(id); };
    const std::pair<const char*, const char*> cases[] = {
        {"held", "/tasks/t1"},
        {"gone", "/tasks"},
        {"encoded", "/tasks/a%20b?tab=activity"},
        {"lens", "/tasks/templates"},
        {"deeper", "/tasks/boards/k1?parent=p"},
        {"empty", "/tasks"},
        {"unknown", "/tasks"},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(tasksReturnLocation(remembered, QString::fromLatin1(key), holds), QString::fromLatin1(expected))
            << key;
}

TEST_F(TaskViewStateTest, TheStoreForgetsItsReturnLocationsWhenTheWriteScopeChanges)
{
    auto tasks = makeStore();
    tasks->put({viewStateTask(QStringLiteral("t1"))});
    const QString acme = taskWorkspaceKey(workspace);
    tasks->view().rememberReturnLocation(QStringLiteral("/tasks/t1"), acme);
    tasks->view().rememberReturnLocation(QStringLiteral("/tasks/cycles"), taskWorkspaceKey(std::nullopt));
    EXPECT_EQ(tasks->view().returnLocationFor(acme), QStringLiteral("/tasks/t1"));
    EXPECT_EQ(tasks->view().returnLocationFor(taskWorkspaceKey(std::nullopt)), QStringLiteral("/tasks/cycles"));

    tasks->remove(QStringLiteral("t1"));
    EXPECT_EQ(tasks->view().returnLocationFor(acme), QStringLiteral("/tasks"));

    tasks->view().rememberReturnLocation(QStringLiteral("/tasks/cycles"), acme);
    workspace = QStringLiteral("globex");
    tasks->onWorkspaceChanged();
    EXPECT_EQ(tasks->view().returnLocationFor(acme), QStringLiteral("/tasks"));
    EXPECT_EQ(tasks->view().returnLocationFor(taskWorkspaceKey(std::nullopt)), QStringLiteral("/tasks"));
}

TEST(WindowTasksReturnLocation, TheRailAsksTheWindowsStoreForTheActiveWorkspaceAndMakesNone)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    window.signIn(ada);

    EXPECT_EQ(windowTasksReturnLocation(window.state()), QStringLiteral("/tasks"));
    EXPECT_FALSE(window.state().contains(taskProvider)) << "asking makes no task store";

    TaskNotifier& tasks = window.state().read(taskProvider);
    tasks.put({viewStateTask(QStringLiteral("t1"))});
    const std::optional<QString> workspace = window.state().read(activeWorkspaceTeamIdProvider).state();
    tasks.view().rememberReturnLocation(QStringLiteral("/tasks/t1"), taskWorkspaceKey(workspace));
    tasks.view().rememberReturnLocation(QStringLiteral("/tasks/trash"), QStringLiteral("another-workspace"));
    EXPECT_EQ(windowTasksReturnLocation(window.state()), QStringLiteral("/tasks/t1"));
}

} // namespace tolvik
