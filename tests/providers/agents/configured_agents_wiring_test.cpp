#include "api_context.h"
#include "core/config/app_constants.h"
#include "providers/agents/configured_agents.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_configured_agents_service.h"
#include "support/requests_settled.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "services/auth_http/dio_service.h"
#include "support/process_tokens.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>

namespace tolvik {
namespace {

inline const Provider<ValueNotifier<std::optional<QString>>> agentsWiringUserProvider{
    "agentsWiringUserProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(QStringLiteral("u1")); }};
inline const Provider<ValueNotifier<std::optional<QString>>> agentsWiringWorkspaceProvider{
    "agentsWiringWorkspaceProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(QStringLiteral("t1")); }};

TEST(ConfiguredAgentsWiring, TheHolderStartsOverWhenTheSignedInUserOrWorkspaceChanges)
{
    test::FakeConfiguredAgentsService service;
    ConfiguredAgent agent;
    agent.actorId = QStringLiteral("a1");
    service.server = {agent};
    StateContainer window;
    StateContainer scope(window, {
        configuredAgentsOwnerIdProvider.overrideWith([](Watch& w) { return w.watch(agentsWiringUserProvider); }),
        activeWorkspaceTeamIdProvider.overrideWith([](Watch& w) { return w.watch(agentsWiringWorkspaceProvider); }),
        configuredAgentsServiceProvider.overrideWith([&service](StateContainer&) {
            return std::make_unique<AccountServiceNotifier<ConfiguredAgentsService>>(&service);
        }),
        configuredAgentsScopeProvider.inScope(),
        configuredAgentsProvider.inScope(),
    });

    EXPECT_EQ(scope.read(configuredAgentsScopeProvider).state(),
              (ConfiguredAgentsScope{QStringLiteral("u1"), QStringLiteral("t1")}));
    ConfiguredAgentsNotifier& agents = scope.read(configuredAgentsProvider);
    EXPECT_EQ(agents.state().userId, std::nullopt); // the first scope comes with hydrate
    test::waitForTask(agents.hydrate(QStringLiteral("u1"), QStringLiteral("t1")));
    ASSERT_EQ(agents.state().agents.size(), 1);
    EXPECT_EQ(service.callsOf(QStringLiteral("list")).last().teamId, QStringLiteral("t1"));

    scope.read(agentsWiringWorkspaceProvider).setState(QStringLiteral("t2"));
    EXPECT_EQ(agents.state().workspaceId, QStringLiteral("t2"));
    EXPECT_TRUE(agents.state().agents.isEmpty());
    EXPECT_FALSE(agents.state().hydrated);

    scope.read(agentsWiringUserProvider).setState(std::nullopt);
    EXPECT_EQ(agents.state().userId, std::nullopt);
    // Nothing of the signed-out scope is committed.
    test::waitForTask(agents.refresh(QStringLiteral("u1"), QStringLiteral("t2")));
    EXPECT_TRUE(agents.state().agents.isEmpty());
}

// The holder over the real client and the stand-in: Ana's personal agent.
class ConfiguredAgentsOverStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
        test::waitForTask(auth->signInWithPassword(ana.email, ana.password));
        devbackend::standInPutConfiguredAgent(backend->store(), Json{{"actor_id", "agent-1"}, {"display_name", "Scout"},
                                                                     {"kind", "personal"}, {"owner_id", ana.userId.toStdString()},
                                                                     {"brief", "v0"}, {"brief_content_sha256", "h0"}});
        test::waitForTask(notifier.hydrate(ana.userId, std::nullopt));
        test::settleRequests();
        ASSERT_EQ(notifier.state().agents.size(), 1);
    }
    void TearDown() override
    {
        test::settleRequests();
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    QList<devbackend::HttpRequest> patches() const
    {
        return const_cast<test::DevBackendFixture&>(backend)->requestsTo(QStringLiteral("/api/v1/chat/agents/agent-1"), "PATCH");
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ana;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    // Ana's signed client, over the sign-in the process shows.
    ConfiguredAgentsService service{std::make_shared<DioService>(DioService::defaultOptions(), nullptr, test::shownDioTokens()),
                                    &prefs};
    ConfiguredAgentsNotifier notifier{service};
};

TEST_F(ConfiguredAgentsOverStandInTest, ASeatChangeAnsweredMoreRoomsElevenTimesSendsOneUpdateAndTenRepeats)
{
    devbackend::standInAnswerMoreRooms(backend->store(), 11);
    ConfiguredAgentPatch seats;
    seats.seatTeamIds = QStringList{QStringLiteral("g1")};
    test::waitForTask(notifier.update(ana.userId, QStringLiteral("agent-1"), seats));
    const QList<devbackend::HttpRequest> sent = patches();
    ASSERT_EQ(sent.size(), 11);
    for (const devbackend::HttpRequest& request : sent)
        EXPECT_EQ(request.body, QByteArray(R"({"seat_team_ids":["g1"]})"));
    EXPECT_EQ(notifier.state().saves.value(QStringLiteral("agent-1")).state.status, SaveStatus::saved);
    EXPECT_EQ(notifier.state().agents[0].seatTeamIds, seats.seatTeamIds);
}

TEST_F(ConfiguredAgentsOverStandInTest, ABriefChangedElsewhereIsRefusedReloadedAndReportedStale)
{
    const BriefSaveResult saved = test::waitForTask(notifier.saveBrief(ana.userId, QStringLiteral("agent-1"), QStringLiteral("v1")));
    EXPECT_EQ(saved, (BriefSaveResult{std::nullopt, true, false}));
    EXPECT_EQ(Json::parse(patches().last().body.toStdString())["brief_base_content_sha256"], "h0");
    const std::optional<QString> hash = notifier.state().agents[0].brief.contentSha256;
    ASSERT_TRUE(hash);
    EXPECT_NE(*hash, QStringLiteral("h0"));

    // Another device saves on top of v1.
    ConfiguredAgentsService elsewhere{
        std::make_shared<DioService>(DioService::defaultOptions(), nullptr, test::shownDioTokens()), &prefs};
    test::waitForTask(elsewhere.update(QStringLiteral("agent-1"), ConfiguredAgentPatch::empty(), std::nullopt,
                                       ConfiguredAgentBriefEdit{QStringLiteral("theirs"), hash}));

    const int listsBefore = int(backend->requestsTo(QStringLiteral("/api/v1/chat/agents"), "GET").size());
    const BriefSaveResult stale = test::waitForTask(notifier.saveBrief(ana.userId, QStringLiteral("agent-1"), QStringLiteral("mine")));
    EXPECT_EQ(stale, (BriefSaveResult{std::nullopt, false, true}));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/agents"), "GET").size(), listsBefore + 1);
    EXPECT_EQ(notifier.state().agents[0].brief.content, QStringLiteral("theirs"));
}

} // namespace
} // namespace tolvik
