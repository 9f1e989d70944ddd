#include "api_context.h"
#include "core/links/desktop_links.h"
#include "dev_backend.h"
#include "models/common/record_json.h"
#include "services/backend/backend_api_exception.h"
#include "services/connectors/oauth_connections_service.h"
#include "services/gateway/inbox_events.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QUrl>

#include <functional>
#include <map>
#include <memory>

namespace tolvik {
namespace {

// The gateway's openings, fired by the test.
struct OAuthHandOpenings
{
    std::map<int, std::function<void()>> callbacks;
    int next = 0;

    GatewayConnectHook hook()
    {
        return [this](std::function<void()> callback) {
            const int id = next++;
            callbacks[id] = std::move(callback);
            return std::function<void()>([this, id] { callbacks.erase(id); });
        };
    }
    void open()
    {
        const auto copy = callbacks;
        for (const auto& [id, callback] : copy)
            callback();
    }
};

// The inbox's integration stream, fed by the test.
struct OAuthHandEvents
{
    std::map<int, std::function<void(InboxEvent)>> sinks;
    int next = 0;

    OAuthConnectionsService::IntegrationEvents source()
    {
        return [this](std::function<void(InboxEvent)> sink) {
            const int id = next++;
            sinks[id] = std::move(sink);
            return std::function<void()>([this, id] { sinks.erase(id); });
        };
    }
    void connected(const char* provider)
    {
        const auto copy = sinks;
        for (const auto& [id, sink] : copy)
            sink(InboxEvent{QStringLiteral("integration.connected"), {}, Json{{"provider", provider}}, std::nullopt});
    }
};

class OAuthConnectionsServiceTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    OAuthConnectionsServiceTest()
    {
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
    }

    OAuthConnectionsService::Deps deps()
    {
        OAuthConnectionsService::Deps d;
        d.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return opens;
        };
        d.integrations = events.source();
        d.onConnect = openings.hook();
        d.tokens = [this] { return token; };
        return d;
    }

    // What the user's browser does with the provider's page: consents.
    int consent(const QUrl& url)
    {
        HttpRequest request;
        request.url = url;
        return test::waitForTask(HttpTransport::instance().send(request)).status;
    }

    int requestsTo(const QString& path) { return int(backend->requestsTo(path).size()); }

    QStringList publishedProviders()
    {
        QStringList providers;
        for (const auto& [id, entry] : backend->store().inboxAfter(me.userId, 0, 0, 1000)) {
            if (entry.value("type", "") == "integration.connected")
                providers << QString::fromStdString(entry["data"]["provider"].get<std::string>());
        }
        return providers;
    }

    test::FakeClock clock;
    QString team;
    QList<QUrl> opened;
    bool opens = true;
    OAuthHandEvents events;
    OAuthHandOpenings openings;
    OAuthConnectionsService service{deps()};
};

TEST_F(OAuthConnectionsServiceTest, ASignInWithoutAPageOrABrowserAnswersFalseAtOnce)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/oauth/github/authorize"),
                           devbackend::ScriptedAnswer::json(200, Json{{"url", ""}}));
    EXPECT_FALSE(test::waitForTask(service.authorize(QStringLiteral("github"), std::nullopt)));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/oauth/connections/github")), 0) << "no count without a page";
    EXPECT_TRUE(opened.isEmpty());
    backend->clearOverrides();

    opens = false;
    EXPECT_FALSE(test::waitForTask(service.authorize(QStringLiteral("github"), std::nullopt)));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/oauth/connections/github")), 1) << "the baseline comes first";
    EXPECT_TRUE(events.sinks.empty()) << "no wait starts";
    EXPECT_EQ(clock.pendingTimers(), 0);

    // The desktop opener takes web pages only.
    QList<QUrl> desktop;
    setWebLinkOpener([&desktop](const QUrl& url) {
        desktop.append(url);
        return true;
    });
    OAuthConnectionsService::Deps plain = deps();
    plain.openUrl = nullptr;
    OAuthConnectionsService desktopService(plain);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/oauth/github/authorize"),
                           devbackend::ScriptedAnswer::json(200, Json{{"url", "file:///etc/passwd"}}));
    EXPECT_FALSE(test::waitForTask(desktopService.authorize(QStringLiteral("github"), std::nullopt)));
    EXPECT_TRUE(desktop.isEmpty());
    setWebLinkOpener({});
}

TEST_F(OAuthConnectionsServiceTest, ASecondWorkingAccountEndsTheWaitAtTheNextCatchUp)
{
    devbackend::standInSetOAuthAccounts(
        backend->store(), me.userId,
        Json::array({Json{{"id", "github:1"}, {"provider", "github"}, {"invalid_at", nullptr}},
                     Json{{"id", "github:2"}, {"provider", "github"}, {"invalid_at", "2026-01-01T00:00:00Z"}},
                     Json{{"id", "slack:1"}, {"provider", "slack"}}}));
    const auto outcome = test::followTask(service.authorize(QStringLiteral("github"), team));
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 1; }));
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/oauth/github/authorize"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("team_id")), team);

    // The first catch-up read still sees one working account.
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(QStringLiteral("/api/v1/oauth/connections/github")) == 2; }));
    test::drainEvents();
    EXPECT_FALSE(outcome->done);

    EXPECT_EQ(consent(opened[0]), 200);
    EXPECT_EQ(publishedProviders(), QStringList{QStringLiteral("github")});
    EXPECT_EQ(consent(opened[0]), 404) << "a consent is taken once";
    openings.open(); // the gateway came back: the event may have been missed
    ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
    ASSERT_FALSE(outcome->error);
    EXPECT_TRUE(*outcome->value);
    // The clock has not moved: the wait's limit is the timer due a whole limit from now, and the
    // catch-up reads' own come and go with a loaded machine's timing.
    EXPECT_EQ(clock.pendingTimersDueInMs(OAuthConnectionsService::kWaitLimitMs), 0) << "the time limit is cancelled";
    EXPECT_TRUE(events.sinks.empty() && openings.callbacks.empty()) << "the catch-up is disposed";

    const QList<OAuthAccount> accounts = test::waitForTask(service.listAccounts());
    ASSERT_EQ(accounts.size(), 4);
    EXPECT_EQ(accounts[3].provider, QStringLiteral("github"));
    EXPECT_EQ(accounts[3].teamId, team) << "the account belongs to the workspace it was asked for";
}

TEST_F(OAuthConnectionsServiceTest, OnlyTheEventOfTheAwaitedProviderSettles)
{
    const auto outcome = test::followTask(service.connectWorkspace(QStringLiteral("slack"), team));
    // Two reads come first (on two loaded cores one read has taken over 5 s).
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 1; }, 30000));
    test::drainEvents();
    events.connected("github");
    events.connected("slack");
    test::drainEvents();
    EXPECT_FALSE(outcome->done) << "neither another provider nor the account form of the vendor";
    events.connected("slack_app");
    ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
    EXPECT_TRUE(outcome->value.value_or(false));
    // The time limit goes with the wait: its moment passing changes nothing. (A catch-up read still
    // in flight on a loaded machine keeps timers of its own, so the clock's count would not say.)
    clock.advanceMs(OAuthConnectionsService::kWaitLimitMs);
    test::drainEvents();
    EXPECT_TRUE(outcome->value.value_or(false));
    EXPECT_TRUE(events.sinks.empty()) << "the wait no longer listens";
}

// The consent's event ends the wait while the catch-up read is still out: it is not held back
// behind a read that a slow or silent backend keeps waiting.
TEST_F(OAuthConnectionsServiceTest, TheProvidersEventEndsTheWaitWhileACatchUpReadHangs)
{
    const QString path = QStringLiteral("/api/v1/oauth/workspace/slack");
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    backend->overrideRoute("GET", path, silent);
    // The read before the sign-in is answered (the later override is taken first), the catch-up's is not.
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{{"connected", false}}));
    const auto outcome = test::followTask(service.connectWorkspace(QStringLiteral("slack"), team));
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(path) == 2; }, 30000)) << "the catch-up read went out";
    test::drainEvents();
    ASSERT_FALSE(outcome->done);
    // The clock has not moved, so the wait's limit is the one timer due a whole limit from now; the
    // read's own come and go with a loaded machine's timing.
    ASSERT_EQ(clock.pendingTimersDueInMs(OAuthConnectionsService::kWaitLimitMs), 1);

    events.connected("slack_app");
    test::drainEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->value.value_or(false));
    EXPECT_EQ(clock.pendingTimersDueInMs(OAuthConnectionsService::kWaitLimitMs), 0) << "the time limit goes with the wait";
    EXPECT_TRUE(events.sinks.empty() && openings.callbacks.empty()) << "nothing more is heard";

    // The silent read ends at its own time limit (and its retries at theirs), and nothing of it is left.
    EXPECT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(1000);
        return clock.pendingTimers() == 0;
    }, 30000));
}

TEST_F(OAuthConnectionsServiceTest, AnAbandonedSignInEndsFalseAfterFiveMinutes)
{
    const auto outcome = test::followTask(service.authorize(QStringLiteral("linear"), std::nullopt));
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 1; }));
    test::drainEvents();
    clock.advanceMs(OAuthConnectionsService::kWaitLimitMs - 1);
    test::drainEvents();
    EXPECT_FALSE(outcome->done);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->value.value_or(true));
    events.connected("linear"); // late: harmless
    EXPECT_TRUE(events.sinks.empty());
}

// A service dropped while a sign-in waits (the account went away): the wait still ends at its
// limit, but a later gateway opening reads nothing through the gone service.
TEST_F(OAuthConnectionsServiceTest, AWaitOutlivingItsServiceAsksNothingMoreOfIt)
{
    auto dropped = std::make_unique<OAuthConnectionsService>(deps());
    const auto outcome = test::followTask(dropped->authorize(QStringLiteral("github"), std::nullopt));
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 1; }));
    // The wait's first catch-up read reaches the stand-in before it is counted (on a loaded
    // machine it can still be on its way after a few turns).
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(QStringLiteral("/api/v1/oauth/connections/github")) >= 1; }));
    // Reads sent before the drop may still be on their way: counted once they have all landed.
    ASSERT_TRUE(test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 30000));
    test::drainEvents();
    const int reads = requestsTo(QStringLiteral("/api/v1/oauth/connections/github"));

    dropped.reset();
    openings.open();
    test::drainEvents();
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/oauth/connections/github")), reads);
    EXPECT_FALSE(outcome->done);

    clock.advanceMs(OAuthConnectionsService::kWaitLimitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->value.value_or(true));
}

// The account signs out while a sign-in's first read is out: its answer goes to no one, so
// nothing more is asked, no page opens and no wait starts through the gone service.
TEST_F(OAuthConnectionsServiceTest, ASignInWhoseServiceWentDuringItsFirstReadGoesNoFurther)
{
    struct Case
    {
        const char* name;
        std::function<QCoro::Task<bool>(OAuthConnectionsService&)> start;
        QString next; // what a sign-in that went on would ask next
    };
    const QList<Case> cases{
        {"account", [](OAuthConnectionsService& s) { return s.authorize(QStringLiteral("github"), std::nullopt); },
         QStringLiteral("/api/v1/oauth/connections/github")},
        {"workspace", [this](OAuthConnectionsService& s) { return s.connectWorkspace(QStringLiteral("linear"), team); },
         QStringLiteral("/api/v1/oauth/workspace/linear/connect")},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        backend->clearRequestLog();
        auto dropped = std::make_unique<OAuthConnectionsService>(deps());
        // Out, and waiting for the answer, which no event has delivered yet.
        const auto outcome = test::followTask(one.start(*dropped));
        dropped.reset();
        ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
        ASSERT_TRUE(outcome->error);
        EXPECT_THROW(std::rethrow_exception(outcome->error), BackendApiException);
        ASSERT_TRUE(test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 30000));
        EXPECT_EQ(requestsTo(one.next), 0);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(events.sinks.empty());
    }
}

TEST_F(OAuthConnectionsServiceTest, AReconnectedWorkspaceIsNotTakenForANewConnectionByTheCatchUp)
{
    // Connected once, through the consent and the catch-up read.
    auto first = test::followTask(service.connectWorkspace(QStringLiteral("linear"), team));
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(consent(opened[0]), 200);
    openings.open();
    ASSERT_TRUE(test::pumpUntil([&] { return first->done; }));
    EXPECT_TRUE(first->value.value_or(false));
    EXPECT_EQ(publishedProviders(), QStringList{QStringLiteral("linear_app")});

    auto again = test::followTask(service.connectWorkspace(QStringLiteral("linear"), team));
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(consent(opened[1]), 200);
    openings.open();
    ASSERT_TRUE(test::pumpUntilSent([&] { return requestsTo(QStringLiteral("/api/v1/oauth/workspace/linear")) >= 3; }));
    test::drainEvents();
    EXPECT_FALSE(again->done);
    clock.advanceMs(OAuthConnectionsService::kWaitLimitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return again->done; }));
    EXPECT_FALSE(again->value.value_or(true));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/oauth/workspace/linear/connect"),
                           devbackend::ScriptedAnswer::json(200, Json{{"url", nullptr}}));
    try {
        (void)test::waitForTask(service.connectWorkspace(QStringLiteral("linear"), team));
        ADD_FAILURE() << "no page must fail";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("no_url"));
        EXPECT_EQ(error.message(), QStringLiteral("No sign-in page came back. Try again."));
        EXPECT_FALSE(error.status());
    }
}

TEST_F(OAuthConnectionsServiceTest, AccountsAreListedMovedAndDisconnected)
{
    devbackend::standInSetOAuthAccounts(backend->store(), me.userId,
                                        Json::array({Json{{"id", "notion:1"}, {"provider", "notion_mcp"}}, "junk"}));
    ASSERT_EQ(test::waitForTask(service.listAccounts()).size(), 1) << "entries that are no objects are skipped";

    EXPECT_EQ(test::waitForTask(service.moveConnection(QStringLiteral("notion:1"), true, QStringLiteral("notion_mcp"), team)),
              team);
    const auto moves = backend->requestsTo(QStringLiteral("/api/v1/oauth/connections/move"));
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(moves[0].body)).value_or(Json()),
              (Json{{"provider", "notion_mcp"}, {"connection", "notion:1"}, {"team_id", team}, {"move_imports", true}}));
    EXPECT_EQ(test::waitForTask(service.moveConnection(QStringLiteral("notion:1"), false, QStringLiteral("notion_mcp"),
                                                       std::nullopt)),
              std::nullopt);
    EXPECT_EQ(parseJson(QByteArrayView(backend->requestsTo(QStringLiteral("/api/v1/oauth/connections/move"))[1].body))
                  .value_or(Json())["team_id"],
              Json()) << "the personal space is sent as null";

    test::waitForTask(service.disconnectAccount(QStringLiteral("notion:1")));
    EXPECT_TRUE(test::waitForTask(service.listAccounts()).isEmpty());
    try {
        test::waitForTask(service.disconnectAccount(QStringLiteral("notion:1")));
        ADD_FAILURE() << "a refusal must reach the caller";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 404);
    }

    backend->overrideRoute("GET", QStringLiteral("/api/v1/oauth/connections"),
                           devbackend::ScriptedAnswer::json(200, Json{{"connections", Json::object()}}));
    EXPECT_THROW(test::waitForTask(service.listAccounts()), RecordFormatError);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/oauth/connections"),
                           devbackend::ScriptedAnswer::json(200, Json::array()));
    EXPECT_THROW(test::waitForTask(service.listAccounts()), JsonFormatError);
}

TEST_F(OAuthConnectionsServiceTest, AVendorWorkspaceFilesItsTeamsHomeAndChannels)
{
    const QString linear = QStringLiteral("linear");
    auto connected = test::followTask(service.connectWorkspace(linear, team));
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(consent(opened[0]), 200);
    events.connected("linear_app");
    ASSERT_TRUE(test::pumpUntil([&] { return connected->done; }));

    const WorkspaceConnection connection = test::waitForTask(service.workspaceConnection(linear, team));
    EXPECT_TRUE(connection.connected);
    EXPECT_EQ(connection.parts, (QStringList{QStringLiteral("sync"), QStringLiteral("teams"), QStringLiteral("home")}));
    ASSERT_EQ(test::waitForTask(service.workspaceTeams(linear, team)).teams.size(), 2);

    const QString group = QStringLiteral("group-1");
    backend->store().insertTeam(devbackend::TeamRecord{group, QStringLiteral("Platform"), QStringLiteral("company"), team, me.userId, 0});
    const FiledVendorTeam filed = test::waitForTask(service.fileWorkspaceTeam(linear, team, QStringLiteral("lin-eng"), group));
    ASSERT_TRUE(filed.team);
    EXPECT_EQ(filed.team->groupId, group);
    const WorkspaceHomeChange home = test::waitForTask(service.setWorkspaceHome(linear, team, QStringLiteral("lin-ops")));
    EXPECT_EQ(home.vendorTeamId, QStringLiteral("lin-ops"));
    EXPECT_EQ(test::waitForTask(service.workspaceTeams(linear, team)).home()->id, QStringLiteral("lin-ops"));
    EXPECT_EQ(test::waitForTask(service.syncWorkspace(linear, team)), QStringLiteral("Syncing Linear"));

    // The backend's answers read as the backend meant them.
    struct HomeCase
    {
        Json answer;
        std::optional<QString> expected;
    };
    const QString homePath = QStringLiteral("/api/v1/oauth/workspace/linear/home");
    for (const HomeCase& c : {HomeCase{Json{{"effect", "Home set"}}, QStringLiteral("lin-eng")},
                              HomeCase{Json{{"vendor_team_id", nullptr}}, std::nullopt}}) {
        backend->overrideRoute("PUT", homePath, devbackend::ScriptedAnswer::json(200, c.answer));
        const WorkspaceHomeChange change = test::waitForTask(service.setWorkspaceHome(linear, team, QStringLiteral("lin-eng")));
        EXPECT_EQ(change.vendorTeamId, c.expected) << c.answer.dump();
    }
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/oauth/workspace/linear/teams/lin-eng"),
                           devbackend::ScriptedAnswer::json(200, Json{{"team", "lin-eng"}}));
    const FiledVendorTeam odd = test::waitForTask(service.fileWorkspaceTeam(linear, team, QStringLiteral("lin-eng"), std::nullopt));
    EXPECT_FALSE(odd.team);
    EXPECT_EQ(odd.effect, QStringLiteral("Saved"));
    backend->clearOverrides();

    backend->clearRequestLog();
    try {
        (void)test::waitForTask(service.fileWorkspaceTeam(linear, team, QStringLiteral("a/b"), group));
        ADD_FAILURE() << "a team id holding a slash must not be sent";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("not_found"));
    }
    EXPECT_TRUE(backend->requestLog().isEmpty());

    // A group of another workspace is no group here.
    const QString elsewhere = backend->createTeam(QStringLiteral("Beta"), QStringLiteral("company"), me.userId);
    backend->store().insertTeam(devbackend::TeamRecord{QStringLiteral("group-beta"), QStringLiteral("Beta ops"),
                                                       QStringLiteral("company"), elsewhere, me.userId, 0});
    try {
        (void)test::waitForTask(service.fileWorkspaceTeam(linear, team, QStringLiteral("lin-eng"), QStringLiteral("group-beta")));
        ADD_FAILURE() << "a group of another workspace must be refused";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 404);
    }
    EXPECT_EQ(test::waitForTask(service.workspaceTeams(linear, team)).teams[0].groupId, std::optional<QString>(group)) << "the team stays in its group";

    test::waitForTask(service.disconnectWorkspace(linear, team));
    EXPECT_FALSE(test::waitForTask(service.workspaceConnection(linear, team)).connected);
}

TEST_F(OAuthConnectionsServiceTest, AMemberReadsTheVendorConnectionButOnlyOwnersAndAdminsChangeIt)
{
    devbackend::standInConnectVendorWorkspace(backend->store(), team, QStringLiteral("slack"));
    const test::DevBackendAccount member = backend.createAccount(QStringLiteral("member@example.com"));
    const test::DevBackendAccount admin = backend.createAccount(QStringLiteral("admin@example.com"));
    backend->addTeamMember(team, member.userId, QStringLiteral("member"));
    backend->addTeamMember(team, admin.userId, QStringLiteral("admin"));
    const QString slack = QStringLiteral("slack");

    token = member.accessToken;
    EXPECT_TRUE(test::waitForTask(service.workspaceConnection(slack, team)).connected);
    const auto refused = [&](const char* what, auto task) {
        try {
            (void)test::waitForTask(std::move(task));
            ADD_FAILURE() << what << " by a member must be refused";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.status(), 403) << what;
            EXPECT_EQ(error.message(), QStringLiteral("Only a workspace owner or admin can change this.")) << what;
        }
    };
    refused("sync", service.syncWorkspace(slack, team));
    refused("disconnect", service.disconnectWorkspace(slack, team));
    refused("connect", service.connectWorkspace(slack, team));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(test::waitForTask(service.workspaceConnection(slack, team)).connected);

    token = admin.accessToken;
    EXPECT_EQ(test::waitForTask(service.syncWorkspace(slack, team)), QStringLiteral("Syncing Slack"));
    test::waitForTask(service.disconnectWorkspace(slack, team));
    EXPECT_FALSE(test::waitForTask(service.workspaceConnection(slack, team)).connected);
}

TEST_F(OAuthConnectionsServiceTest, AWorkspaceChannelMirrorsIntoARoomAndStops)
{
    auto connected = test::followTask(service.connectWorkspace(QStringLiteral("slack"), team));
    ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(consent(opened[0]), 200);
    events.connected("slack_app");
    ASSERT_TRUE(test::pumpUntil([&] { return connected->done; }));

    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("General"), team, me.userId, {me.userId});
    const MirroredVendorChannel mirrored =
        test::waitForTask(service.mirrorWorkspaceChannel(QStringLiteral("slack"), team, QStringLiteral("C-general"), room));
    ASSERT_TRUE(mirrored.channel);
    EXPECT_EQ(mirrored.channel->roomId, room);
    EXPECT_EQ(mirrored.effect, QStringLiteral("#general now mirrors into this room."));
    const WorkspaceVendorChannels channels = test::waitForTask(service.workspaceChannels(QStringLiteral("slack"), team));
    ASSERT_EQ(channels.channels.size(), 2);
    EXPECT_EQ(channels.channels[0].roomId, room);

    // A room of another workspace is refused, and the mirror stays where it was.
    const QString elsewhere = backend->createTeam(QStringLiteral("Beta"), QStringLiteral("company"), me.userId);
    const QString away = backend->createRoom(QStringLiteral("group"), QStringLiteral("Beta"), elsewhere, me.userId, {me.userId});
    try {
        (void)test::waitForTask(service.mirrorWorkspaceChannel(QStringLiteral("slack"), team, QStringLiteral("C-general"), away));
        ADD_FAILURE() << "a room of another workspace must be refused";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 404);
    }
    EXPECT_EQ(test::waitForTask(service.workspaceChannels(QStringLiteral("slack"), team)).channels[0].roomId, room);

    const MirroredVendorChannel stopped = test::waitForTask(
        service.mirrorWorkspaceChannel(QStringLiteral("slack"), team, QStringLiteral("C-general"), std::nullopt));
    ASSERT_TRUE(stopped.channel);
    EXPECT_FALSE(stopped.channel->roomId);

    // A member reads the lists; only owners and admins change them.
    const test::DevBackendAccount member = backend.createAccount(QStringLiteral("member@example.com"));
    backend->store().setTeamMember(team, member.userId, QStringLiteral("member"), 0);
    const std::optional<QString> owner = token;
    token = member.accessToken;
    EXPECT_EQ(test::waitForTask(service.workspaceChannels(QStringLiteral("slack"), team)).channels.size(), 2);
    const std::function<QCoro::Task<void>()> writes[] = {
        [&]() -> QCoro::Task<void> {
            co_await service.mirrorWorkspaceChannel(QStringLiteral("slack"), team, QStringLiteral("C-general"), room);
        },
        [&]() -> QCoro::Task<void> {
            co_await service.fileWorkspaceTeam(QStringLiteral("slack"), team, QStringLiteral("lin-eng"), std::nullopt);
        },
        [&]() -> QCoro::Task<void> { co_await service.setWorkspaceHome(QStringLiteral("slack"), team, std::nullopt); },
    };
    for (const auto& write : writes) {
        try {
            test::waitForTask(write());
            ADD_FAILURE() << "a member's change must be refused";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.status(), 403);
            EXPECT_EQ(error.message(), QStringLiteral("Only a workspace owner or admin can change this."));
        }
    }
    backend->store().setTeamMember(team, member.userId, QStringLiteral("admin"), 0);
    EXPECT_TRUE(test::waitForTask(service.mirrorWorkspaceChannel(QStringLiteral("slack"), team, QStringLiteral("C-general"),
                                                                 std::nullopt)).channel);
    token = owner;

    // Someone outside the workspace is refused.
    const test::DevBackendAccount other = backend.createAccount(QStringLiteral("other@example.com"));
    token = other.accessToken;
    try {
        (void)test::waitForTask(service.workspaceChannels(QStringLiteral("slack"), team));
        ADD_FAILURE() << "an outsider must be refused";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 403);
    }
}

} // namespace
} // namespace tolvik
