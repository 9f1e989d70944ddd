#include "api_context.h"
#include "providers/admin/server_admin_notifiers.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/state/state_container.h"
#include "services/admin/server_admins_service.h"
#include "services/backend/backend_api_exception.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

const Provider<ValueNotifier<std::optional<QString>>> serverHoldersTestOwner{
    "serverHoldersTestOwner",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt); }};

class ServerAdminHoldersTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        devbackend::standInSetServerOwners(backend->store(), {me.email});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    }

    void TearDown() override { scope.reset(); }

    void open(std::optional<QString> owner)
    {
        root.read(serverHoldersTestOwner).setState(std::move(owner));
        std::vector<ProviderOverride> overrides;
        overrides.push_back(serverAdminsServiceProvider.overrideWithValue(&service));
        overrides.push_back(serverAdminsOwnerIdProvider.overrideWith(
            [](Watch& w) { return w.watch(serverHoldersTestOwner); }));
        overrides.push_back(serverAdminEventsProvider.overrideWithValue(ServerAdminEvents{
            [this](std::function<void(Json)> sink) {
                events = std::move(sink);
                return std::function<void()>([this] { events = nullptr; });
            }}));
        overrides.push_back(gatewayConnectProvider.overrideWithValue(GatewayConnect{
            [this](std::function<void()> callback) {
                gatewayOpened = std::move(callback);
                return std::function<void()>([] {});
            }}));
        for (ProviderOverride& own : serverAdminHoldersInScope())
            overrides.push_back(std::move(own));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
    }

    StateContainer& state() { return *scope; }
    void setOwner(std::optional<QString> owner) { root.read(serverHoldersTestOwner).setState(std::move(owner)); }
    int requestsTo(const char* path) { return int(backend->requestsTo(QString::fromLatin1(path)).size()); }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ServerAdminsService service{[this] { return token; }, [this] { return &prefs; }};
    test::DevBackendAccount ada;
    std::function<void(Json)> events;
    std::function<void()> gatewayOpened;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
};

TEST_F(ServerAdminHoldersTest, StandingShowsTheCacheThenTheBackendAndFollowsEvents)
{
    // Cached as admin, while the backend now says otherwise.
    service.writeStanding(ada.userId, ServerStanding{true, false});
    token = ada.accessToken;
    open(ada.userId);
    ComputedNotifier<bool>& admin = state().read(isServerAdminProvider);
    EXPECT_TRUE(admin.state()) << "the cached standing counts before the backend answers";
    ASSERT_TRUE(test::pumpUntil([&] { return !admin.state(); }));
    EXPECT_EQ(service.readStanding(ada.userId), (ServerStanding{false, false}));

    // An event without the flag reads as not an admin, and is cached.
    ASSERT_TRUE(events);
    events(Json{{"is_server_admin", true}});
    ASSERT_TRUE(test::pumpUntil([&] { return admin.state(); }));
    events(Json{{"is_server_owner", true}});
    ASSERT_TRUE(test::pumpUntil([&] { return !admin.state(); }));
    EXPECT_EQ(service.readStanding(ada.userId), (ServerStanding{false, true}));

    // Every gateway opening reads the standing again.
    const int before = requestsTo("/api/v1/auth/me");
    ASSERT_TRUE(gatewayOpened);
    gatewayOpened();
    EXPECT_TRUE(test::pumpUntil([&] { return requestsTo("/api/v1/auth/me") > before; }));
}

TEST_F(ServerAdminHoldersTest, AFailedStandingKeepsWhatIsKnown)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(503, Json{{"message", "Down for a moment"}});
    down.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/auth/me"), down);
    open(me.userId);
    ServerStandingNotifier& standing = state().read(serverStandingProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return standing.state().error.has_value(); }));
    EXPECT_FALSE(standing.state().standing) << "nothing cached: nothing to show";

    scope.reset();
    service.writeStanding(me.userId, ServerStanding{true, true});
    open(me.userId);
    ServerStandingNotifier& again = state().read(serverStandingProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return again.state().error.has_value(); }));
    EXPECT_EQ(again.state().standing, (ServerStanding{true, true}));
}

TEST_F(ServerAdminHoldersTest, AdminsLoadGrantAndRevoke)
{
    open(me.userId);
    ServerAdminsNotifier& admins = state().read(serverAdminsProvider);
    ServerAuditNotifier& audit = state().read(serverAuditProvider);
    test::waitForTask(admins.load());
    ASSERT_TRUE(admins.state().list);
    EXPECT_EQ(admins.state().list->admins.size(), 1);

    auto granting = admins.grant(ada.email);
    EXPECT_TRUE(admins.state().granting);
    EXPECT_EQ(test::waitForTask(admins.grant(QStringLiteral("other@example.com"))), std::nullopt)
        << "one grant at a time";
    EXPECT_EQ(test::waitForTask(std::move(granting)), std::nullopt);
    EXPECT_FALSE(admins.state().granting);
    EXPECT_EQ(admins.state().list->admins.size(), 2) << "reloaded";
    ASSERT_TRUE(audit.state().entries) << "the audit log reloaded with it";
    EXPECT_EQ(audit.state().entries->size(), 1);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/admin/server/admins"), "POST").size(), 1);

    const std::optional<QString> unknown = test::waitForTask(admins.grant(QStringLiteral("nobody@example.com")));
    EXPECT_EQ(unknown, QStringLiteral("No one has signed up with that email."));

    // A refused removal keeps the row and says why under it; trying again clears that first.
    const QString path = QStringLiteral("/api/v1/admin/server/admins/") + ada.userId;
    backend->overrideRoute("DELETE", path, devbackend::ScriptedAnswer::json(500, Json{{"error", {{"message", "Not now"}}}}));
    test::waitForTask(admins.revoke(ada.userId));
    EXPECT_EQ(admins.state().revokeErrors.value(ada.userId), QStringLiteral("Not now"));
    EXPECT_EQ(admins.state().list->admins.size(), 2);
    EXPECT_FALSE(admins.state().revokingId);
    auto revoking = admins.revoke(ada.userId);
    EXPECT_FALSE(admins.state().revokeErrors.contains(ada.userId));
    EXPECT_EQ(admins.state().revokingId, ada.userId);
    test::waitForTask(std::move(revoking));
    EXPECT_EQ(admins.state().list->admins.size(), 1);
    EXPECT_EQ(service.readAdmins(me.userId)->admins.size(), 1) << "the smaller list is cached";
}

TEST_F(ServerAdminHoldersTest, AdminsListErrors)
{
    open(ada.userId);
    token = ada.accessToken;
    ServerAdminsNotifier& admins = state().read(serverAdminsProvider);
    test::waitForTask(admins.load());
    EXPECT_EQ(admins.state().error, QStringLiteral("Only this server's owners and admins can see this."));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/admin/server/admins"),
                           devbackend::ScriptedAnswer::json(500, Json{{"error", {{"message", "Broken"}}}}));
    test::waitForTask(admins.load());
    EXPECT_EQ(admins.state().error, QStringLiteral("Broken"));
}

TEST_F(ServerAdminHoldersTest, WorkspacesSearchPagingAndStaleAnswers)
{
    const QString acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.userId);
    const QString acmi = backend->createTeam(QStringLiteral("Acmi"), QStringLiteral("company"), ada.userId);
    for (int i = 0; i < 31; ++i)
        backend->createTeam(QStringLiteral("Team %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("company"), ada.userId);
    open(me.userId);
    ServerWorkspacesNotifier& workspaces = state().read(serverWorkspacesProvider);
    test::waitForTask(workspaces.load(QString()));
    ASSERT_TRUE(workspaces.state().workspaces);
    EXPECT_EQ(workspaces.state().workspaces->size(), 30);
    ASSERT_TRUE(workspaces.state().cursor);
    EXPECT_TRUE(service.readWorkspaces(me.userId)) << "the unfiltered first page is cached";
    test::waitForTask(workspaces.loadMore());
    EXPECT_EQ(workspaces.state().workspaces->size(), 33);
    EXPECT_FALSE(workspaces.state().cursor);
    EXPECT_EQ(service.readWorkspaces(me.userId)->workspaces.size(), 30) << "further pages are not cached";

    // A new query drops the list at once; the shorter query's answer is dropped.
    prefs.remove(ServerAdminsService::workspacesKey(me.userId));
    auto shorter = workspaces.load(QStringLiteral("acm"));
    EXPECT_FALSE(workspaces.state().workspaces);
    EXPECT_TRUE(workspaces.state().loading);
    auto longer = workspaces.load(QStringLiteral("acme"));
    test::waitForTask(std::move(longer));
    test::waitForTask(std::move(shorter));
    ASSERT_EQ(workspaces.state().workspaces->size(), 1);
    EXPECT_EQ(workspaces.state().workspaces->first().workspaceId, acme);
    EXPECT_FALSE(service.readWorkspaces(me.userId)) << "a search is never cached";
    (void)acmi;
}

TEST_F(ServerAdminHoldersTest, SetCeilingIsOptimisticAndPutsBackOnRefusal)
{
    const QString acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.userId);
    devbackend::standInSetWorkspaceAi(backend->store(), acme, 10, 5000.0, 3000.0);
    open(me.userId);
    ServerWorkspacesNotifier& workspaces = state().read(serverWorkspacesProvider);
    ServerAuditNotifier& audit = state().read(serverAuditProvider);
    test::waitForTask(workspaces.load(QString()));
    const WorkspaceAiLimit before = workspaces.state().workspaces->first();

    const QString path = QStringLiteral("/api/v1/admin/server/workspaces/") + acme + QStringLiteral("/ai-ceiling");
    backend->overrideRoute("PATCH", path, devbackend::ScriptedAnswer::json(422, Json{{"error", {{"message", "Too low"}}}}));
    auto refused = workspaces.setCeiling(acme, 1000.0);
    EXPECT_EQ(workspaces.state().workspaces->first().ceilingInr, 1000.0) << "shown at once";
    EXPECT_EQ(workspaces.state().workspaces->first().limitInr, 1000.0);
    EXPECT_THROW(test::waitForTask(std::move(refused)), BackendApiException);
    EXPECT_EQ(workspaces.state().workspaces->first(), before);
    EXPECT_EQ(requestsTo("/api/v1/admin/audit"), 0) << "a refusal does not reload the audit log";

    const WorkspaceAiLimit saved = test::waitForTask(workspaces.setCeiling(acme, 2000.0));
    EXPECT_EQ(saved.limitInr, 2000.0);
    EXPECT_EQ(saved.name, QStringLiteral("Acme"));
    EXPECT_EQ(workspaces.state().workspaces->first(), saved);
    EXPECT_TRUE(test::pumpUntil([&] { return audit.state().entries && audit.state().entries->size() == 1; }));
}

TEST_F(ServerAdminHoldersTest, AuditPagingMergesNamesAndAnotherUserStartsOver)
{
    open(me.userId);
    ServerAuditNotifier& audit = state().read(serverAuditProvider);
    const QString path = QStringLiteral("/api/v1/admin/audit");
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{
        {"entries", Json::array({Json{{"id", "e1"}, {"action", "a"}}})},
        {"names", Json{{"u1", "Old"}, {"u2", "Two"}}}, {"next_cursor", "1"}}));
    test::waitForTask(audit.load());
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{
        {"entries", Json::array({Json{{"id", "e2"}, {"action", "b"}}})}, {"names", Json{{"u1", "New"}}}}));
    test::waitForTask(audit.loadMore());
    ASSERT_EQ(audit.state().entries->size(), 2);
    EXPECT_EQ(audit.state().names.value(QStringLiteral("u1")), QStringLiteral("New"));
    EXPECT_EQ(audit.state().names.value(QStringLiteral("u2")), QStringLiteral("Two"));
    EXPECT_FALSE(audit.state().cursor);
    EXPECT_EQ(service.readAudit(me.userId)->entries.size(), 1) << "only the first page is cached";

    // An answer that lands after the user changed is dropped; the holder starts empty.
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(200, Json{{"entries", Json::array()}});
    slow.delayMs = 50;
    backend->overrideRoute("GET", path, slow);
    auto late = audit.load();
    setOwner(std::nullopt);
    EXPECT_EQ(audit.state(), ServerAuditState{});
    test::waitForTask(std::move(late));
    EXPECT_EQ(audit.state(), ServerAuditState{});
    test::waitForTask(audit.load());
    EXPECT_EQ(audit.state(), ServerAuditState{}) << "nobody signed in: nothing happens";
    ServerAdminsNotifier& admins = state().read(serverAdminsProvider);
    EXPECT_EQ(test::waitForTask(admins.grant(ada.email)), std::nullopt);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/admin/server/admins"), "POST").isEmpty());
}

} // namespace
} // namespace tolvik
