#include "providers/tasks/store/task_permission_providers.h"

#include "models/tasks/records/task_api_row.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// What the test changes: each input of the permission providers, held in a plain value.
const Provider<ValueNotifier<std::optional<QString>>> permissionTestUser{
    "permissionTestUser", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};
const Provider<ValueNotifier<WorkspaceRoles>> permissionTestRoles{
    "permissionTestRoles", [](StateContainer&) { return std::make_unique<ValueNotifier<WorkspaceRoles>>(); }};
const Provider<ValueNotifier<QList<Share>>> permissionTestShares{
    "permissionTestShares", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<Share>>>(); }};
const Provider<ValueNotifier<QList<OAuthAccount>>> permissionTestAccounts{
    "permissionTestAccounts", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<OAuthAccount>>>(); }};
const Provider<ValueNotifier<std::optional<QString>>> permissionTestPersonal{
    "permissionTestPersonal", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

const Provider<ValueNotifier<Task>> permissionTestShown{
    "permissionTestShown", [](StateContainer&) { return std::make_unique<ValueNotifier<Task>>(); }};
// Two views of the shown task's mirror access: one watching, one reading once.
const Computed<bool> permissionTestWatching{"permissionTestWatching", [](Watch& w) {
    return taskMirrorAccess(w, w.watch(permissionTestShown)).isConnected;
}};
const Computed<bool> permissionTestReadingOnce{"permissionTestReadingOnce", [](Watch& w) {
    return taskMirrorAccess(w, w.watch(permissionTestShown), false).isConnected;
}};

Task permissionTestTask(const QString& id, const QString& creator, std::optional<QString> teamId = std::nullopt)
{
    TaskData data;
    data.id = id;
    data.title = id;
    data.createdBy = creator;
    data.teamId = std::move(teamId);
    data.visibility = TaskVisibility::team;
    return Task(std::move(data));
}

Task permissionTestMirrored(std::optional<QString> teamId, const QString& vendor)
{
    Task task = permissionTestTask(QStringLiteral("m1"), QStringLiteral("someone"), std::move(teamId));
    task.edit().source = TaskSource{vendor, {}, {}, {}, {}, {QStringLiteral("title")}};
    return task;
}

OAuthAccount permissionTestAccount(const QString& vendor, std::optional<QString> teamId, bool invalid = false)
{
    OAuthAccount account;
    account.id = vendor + QLatin1Char(':') + teamId.value_or(QStringLiteral("personal"));
    account.provider = vendor;
    account.teamId = std::move(teamId);
    if (invalid)
        account.invalidAt = QStringLiteral("2024-04-01T00:00:00Z");
    return account;
}

class TaskPermissionProvidersTest : public ::testing::Test
{
protected:
    StateContainer& scope()
    {
        if (!_scope) {
            _scope = std::make_unique<StateContainer>(
                _root,
                std::vector<ProviderOverride>{
                    taskRulesUserIdProvider.overrideWith([](Watch& w) { return w.watch(permissionTestUser); }),
                    taskRulesWorkspaceRolesProvider.overrideWith([](Watch& w) { return w.watch(permissionTestRoles); }),
                    taskRulesSharesProvider.overrideWith([](Watch& w) { return w.watch(permissionTestShares); }),
                    taskMirrorAccountsProvider.overrideWith([](Watch& w) { return w.watch(permissionTestAccounts); }),
                    personalTeamIdProvider.overrideWith([](Watch& w) { return w.watch(permissionTestPersonal); }),
                    taskRulesClockProvider.overrideWithValue(static_cast<Clock*>(&clock)),
                    currentUserCanEditTaskProvider.inScope(),
                    taskMirrorConnectedProvider.inScope(),
                    permissionTestWatching.inScope(),
                    permissionTestReadingOnce.inScope(),
                });
        }
        return *_scope;
    }
    template <typename P, typename V>
    void set(const P& input, V value)
    {
        scope().read(input).setState(std::move(value));
    }
    Share grant(const QString& taskId, SharePermission permission, std::optional<Instant> expiresAt)
    {
        Share share;
        share.id = QStringLiteral("s-") + taskId;
        share.resourceType = ResourceType::Task;
        share.resourceId = taskId;
        share.permission = permission;
        share.expiresAt = expiresAt;
        return share;
    }

    test::FakeClock clock;
    StateContainer _root;
    std::unique_ptr<StateContainer> _scope;
};

TEST_F(TaskPermissionProvidersTest, EditRightFollowsTheUserTheirRolesAndTheirLiveGrants)
{
    const Task task = permissionTestTask(QStringLiteral("t1"), QStringLiteral("ann"), QStringLiteral("acme"));
    auto& canEdit = scope().read(currentUserCanEditTaskProvider(task));
    QList<bool> heard;
    listen(canEdit, &_root, [&heard](bool value) { heard.append(value); });
    EXPECT_FALSE(canEdit.state()) << "nobody signed in";

    set(permissionTestUser, std::optional<QString>(QStringLiteral("bo")));
    set(permissionTestRoles, WorkspaceRoles{{QStringLiteral("acme"), QStringLiteral("guest")}});
    EXPECT_FALSE(canEdit.state()) << "a guest of the task's workspace";

    // A grant counts only while it has not expired, by the clock's time.
    set(permissionTestShares, QList<Share>{grant(QStringLiteral("t1"), SharePermission::Edit,
                                                 clock.now().plusMillis(60000))});
    EXPECT_TRUE(canEdit.state());
    clock.advanceMs(61000);
    set(permissionTestShares, QList<Share>{grant(QStringLiteral("t1"), SharePermission::Edit, clock.now())});
    EXPECT_FALSE(canEdit.state()) << "a grant ending now no longer counts";

    set(permissionTestRoles, WorkspaceRoles{{QStringLiteral("acme"), QStringLiteral("member")}});
    EXPECT_TRUE(canEdit.state()) << "a member of the workspace";
    set(permissionTestUser, std::optional<QString>(QStringLiteral("ann")));
    EXPECT_TRUE(canEdit.state());
    EXPECT_EQ(heard, (QList<bool>{true, false, true})) << "told only when the answer changes";

    // The same record is the same holder; an edited copy is another one with its own answer.
    EXPECT_EQ(&scope().read(currentUserCanEditTaskProvider(Task(task))), &canEdit);
    Task refused = task;
    refused.edit().canEdit = false;
    EXPECT_FALSE(scope().read(currentUserCanEditTaskProvider(refused)).state()) << "the server's verdict wins";
}

// A draft shared with bo comes to his client with the server's verdict for him: it reaches him
// either way, and his edit right follows the verdict (a view grant reads only).
TEST_F(TaskPermissionProvidersTest, ADraftSharedWithTheViewerReachesThemWithTheGrantsEditRight)
{
    const std::optional<QString> bo(QStringLiteral("bo"));
    set(permissionTestUser, bo);
    set(permissionTestRoles, WorkspaceRoles{{QStringLiteral("acme"), QStringLiteral("member")}});
    const auto draft = [](const char* id, Json more) {
        Json row{{"id", id}, {"title", id}, {"created_by", "ann"}, {"team_id", "acme"}, {"visibility", "private"}};
        row.update(more);
        return row;
    };
    const struct
    {
        Json row;
        bool reaches;
        bool editable;
    } cases[] = {
        {draft("viewed", {{"can_edit", false}}), true, false},
        {draft("edited", {{"can_edit", true}}), true, true},
        {draft("not-shared", Json::object()), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row["id"].get<std::string>());
        EXPECT_EQ(taskRowReachesViewer(c.row, bo), c.reaches);
        EXPECT_FALSE(taskRowReachesViewer(c.row, std::nullopt)) << "nobody signed in";
        if (!c.reaches)
            continue;
        const Task task = taskFromApiRow(c.row, clock.now());
        EXPECT_EQ(scope().read(currentUserCanEditTaskProvider(task)).state(), c.editable);
    }
}

TEST_F(TaskPermissionProvidersTest, AMirrorIsConnectedOnlyThroughAValidAccountOfItsWorkspace)
{
    set(permissionTestPersonal, std::optional<QString>(QStringLiteral("me")));
    struct Case
    {
        const char* what;
        QList<OAuthAccount> accounts;
        std::optional<QString> taskTeam;
        bool connected;
    };
    const QString linear = QStringLiteral("linear");
    const Case cases[] = {
        {"no account", {}, QStringLiteral("acme"), false},
        {"an account of the workspace", {permissionTestAccount(linear, QStringLiteral("acme"))}, QStringLiteral("acme"),
         true},
        {"marked invalid", {permissionTestAccount(linear, QStringLiteral("acme"), true)}, QStringLiteral("acme"), false},
        {"another tracker", {permissionTestAccount(QStringLiteral("jira"), QStringLiteral("acme"))},
         QStringLiteral("acme"), false},
        {"another workspace", {permissionTestAccount(linear, QStringLiteral("beta"))}, QStringLiteral("acme"), false},
        {"a personal account, a workspace task", {permissionTestAccount(linear, std::nullopt)}, QStringLiteral("acme"),
         false},
        {"a personal account, a personal task", {permissionTestAccount(linear, std::nullopt)}, std::nullopt, true},
        {"the personal team's account, a personal task", {permissionTestAccount(linear, QStringLiteral("me"))},
         std::nullopt, true},
        {"an invalid one beside a valid one",
         {permissionTestAccount(linear, QStringLiteral("acme"), true), permissionTestAccount(linear, QStringLiteral("acme"))},
         QStringLiteral("acme"), true},
    };
    for (const Case& c : cases) {
        set(permissionTestAccounts, c.accounts);
        EXPECT_EQ(scope().read(taskMirrorConnectedProvider(TaskMirrorKey{c.taskTeam, linear})).state(), c.connected)
            << c.what;
    }

    // Without a personal workspace known, a personal account belongs everywhere.
    set(permissionTestPersonal, std::optional<QString>());
    set(permissionTestAccounts, QList<OAuthAccount>{permissionTestAccount(linear, std::nullopt)});
    EXPECT_TRUE(scope().read(taskMirrorConnectedProvider(TaskMirrorKey{QStringLiteral("acme"), linear})).state());
}

TEST_F(TaskPermissionProvidersTest, MirrorAccessIsWatchedOrReadOnceAndAPlainTaskReadsNothing)
{
    const Task plain = permissionTestTask(QStringLiteral("p1"), QStringLiteral("ann"), QStringLiteral("acme"));
    EXPECT_EQ(taskMirrorAccess(scope(), plain), TaskMirrorAccess::unmirrored());
    EXPECT_FALSE(scope().contains(taskMirrorConnectedProvider(TaskMirrorKey{QStringLiteral("acme"), QString()})));

    const Task mirrored = permissionTestMirrored(QStringLiteral("acme"), QStringLiteral("linear"));
    set(permissionTestShown, mirrored);
    auto& watched = scope().read(permissionTestWatching);
    auto& once = scope().read(permissionTestReadingOnce);
    EXPECT_FALSE(watched.state());
    EXPECT_FALSE(once.state());
    EXPECT_TRUE(taskMirrorAccess(scope(), mirrored).isMirrored);

    set(permissionTestAccounts, QList<OAuthAccount>{permissionTestAccount(QStringLiteral("linear"), QStringLiteral("acme"))});
    EXPECT_TRUE(watched.state()) << "a watching view follows the connection";
    EXPECT_FALSE(once.state()) << "a one-time read does not";
    const TaskMirrorAccess access = taskMirrorAccess(scope(), mirrored);
    EXPECT_TRUE(access.isConnected);
    EXPECT_TRUE(access.canChange(MirroredTaskField::title));
    EXPECT_FALSE(access.canChange(MirroredTaskField::status));
}

} // namespace
} // namespace tolvik
