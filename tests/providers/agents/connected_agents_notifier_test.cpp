#include "providers/agents/connected_agents_notifier.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_connected_agents_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

inline const Provider<ValueNotifier<std::optional<QString>>> connectedTestUser{
    "connectedTestUser",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(QStringLiteral("u1")); }};

QStringList connectedIds(const ConnectedAgentsState& state)
{
    QStringList ids;
    for (const ConnectedAgent& agent : state.agents.value_or(QList<ConnectedAgent>())) {
        ids.append(agent.actorId);
        for (const AgentCredential& credential : agent.credentials)
            ids.append(QStringLiteral("  ") + credential.id);
    }
    return ids;
}

template<typename T>
bool connectedFails(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (...) {
        // Any failure is what is asked about.
        return true;
    }
    return false;
}

class ConnectedAgentsNotifierTest : public ::testing::Test
{
protected:
    StateContainer& scope()
    {
        if (!_scope) {
            _scope = std::make_unique<StateContainer>(
                _window, std::vector<ProviderOverride>{
                             connectedAgentsOwnerIdProvider.overrideWith([](Watch& w) { return w.watch(connectedTestUser); }),
                             connectedAgentsServiceProvider.overrideWith([this](StateContainer&) {
                                 return std::make_unique<AccountServiceNotifier<ConnectedAgentsService>>(&service);
                             }),
                             connectedAgentsProvider.inScope(),
                         });
        }
        return *_scope;
    }
    ConnectedAgentsNotifier& agents() { return scope().read(connectedAgentsProvider); }
    void settle()
    {
        ASSERT_TRUE(test::pumpUntil([&] { return service.held() == 0 && !agents().state().isLoading(); }));
        test::drainEvents();
    }

    test::FakeConnectedAgentsService service;
    StateContainer _window;
    std::unique_ptr<StateContainer> _scope;
};

TEST_F(ConnectedAgentsNotifierTest, NobodySignedInIsAnEmptyListAndNoRequest)
{
    scope().read(connectedTestUser).setState(std::nullopt);
    EXPECT_EQ(agents().state().agents, QList<ConnectedAgent>());
    test::waitForTask(agents().refreshAgents());
    test::drainEvents();
    EXPECT_TRUE(service.calls.isEmpty());
}

TEST_F(ConnectedAgentsNotifierTest, ShowsTheLocalCopyAtOnceThenTheFetchedList)
{
    service.writeCache(QStringLiteral("u1"), {test::fakeConnectedAgent(QStringLiteral("old"), QStringLiteral("Old"))});
    service.server = {test::fakeConnectedAgent(QStringLiteral("new"), QStringLiteral("New"))};
    service.holdReplies = true;
    EXPECT_EQ(connectedIds(agents().state()), QStringList{QStringLiteral("old")});
    ASSERT_TRUE(test::pumpUntil([&] { return service.held() == 1; }));
    service.releaseNext();
    ASSERT_TRUE(test::pumpUntil([&] { return connectedIds(agents().state()) == QStringList{QStringLiteral("new")}; }));
    EXPECT_EQ(service.readCache(QStringLiteral("u1")), service.server);
}

TEST_F(ConnectedAgentsNotifierTest, AFirstLoadFailureIsTheStateAndAFailedRefreshKeepsAShownList)
{
    service.refuseNext(QStringLiteral("list"));
    ASSERT_TRUE(test::pumpUntil([&] { return agents().state().error != nullptr; }));
    EXPECT_FALSE(agents().state().agents);

    service.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("A"))};
    test::waitForTask(agents().refreshAgents());
    EXPECT_EQ(connectedIds(agents().state()), QStringList{QStringLiteral("a1")});
    service.refuseNext(QStringLiteral("list"));
    EXPECT_TRUE(connectedFails(agents().refreshAgents()));
    EXPECT_EQ(connectedIds(agents().state()), QStringList{QStringLiteral("a1")});
    EXPECT_EQ(agents().state().error, nullptr);
}

TEST_F(ConnectedAgentsNotifierTest, AFailedRevokeGoesBackInPlaceOnTheListOfThatMoment)
{
    using test::fakeCredential;
    service.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("A"),
                                               {fakeCredential(QStringLiteral("k1")), fakeCredential(QStringLiteral("k2")),
                                                fakeCredential(QStringLiteral("k3"))})};
    settle();
    service.holdReplies = true;
    QCoro::Task<void> second = agents().revokeCredential(QStringLiteral("k2"));
    QCoro::Task<void> first = agents().revokeCredential(QStringLiteral("k1"));
    EXPECT_EQ(connectedIds(agents().state()), (QStringList{"a1", "  k3"}));
    ASSERT_EQ(service.held(), 2);
    service.release(1); // k1 is revoked
    test::waitForTask(std::move(first));
    service.refuseNext(QStringLiteral("revoke"));
    service.releaseNext(); // k2 is refused
    EXPECT_TRUE(connectedFails(std::move(second)));
    // Index 1, clamped to the one key left.
    EXPECT_EQ(connectedIds(agents().state()), (QStringList{"a1", "  k3", "  k2"}));
    EXPECT_EQ(connectedIds(ConnectedAgentsState{service.readCache(QStringLiteral("u1")), nullptr}),
              (QStringList{"a1", "  k3", "  k2"}));
}

TEST_F(ConnectedAgentsNotifierTest, RevokingTheOnlyKeyKeepsTheAgentAndNoRefreshFollows)
{
    service.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("A"), {test::fakeCredential(QStringLiteral("k1"))})};
    settle();
    const int lists = int(service.callsOf(QStringLiteral("list")).size());
    test::waitForTask(agents().revokeCredential(QStringLiteral("k1")));
    test::drainEvents();
    EXPECT_EQ(connectedIds(agents().state()), QStringList{QStringLiteral("a1")});
    EXPECT_EQ(service.callsOf(QStringLiteral("list")).size(), lists);
}

TEST_F(ConnectedAgentsNotifierTest, AFailedDisconnectPutsTheAgentBackOnceAtItsPlace)
{
    service.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("A")),
                      test::fakeConnectedAgent(QStringLiteral("a2"), QStringLiteral("B"))};
    settle();
    service.refuseNext(QStringLiteral("disconnect"));
    EXPECT_TRUE(connectedFails(agents().disconnect(QStringLiteral("a2"))));
    // The last agent is back at the end.
    EXPECT_EQ(connectedIds(agents().state()), (QStringList{"a1", "a2"}));

    // A refresh brought it back before the refusal came: one copy only.
    service.holdReplies = true;
    QCoro::Task<void> disconnecting = agents().disconnect(QStringLiteral("a2"));
    EXPECT_EQ(connectedIds(agents().state()), QStringList{QStringLiteral("a1")});
    QCoro::Task<void> refreshing = agents().refreshAgents();
    ASSERT_EQ(service.held(), 2);
    service.release(1); // the list, still with a2
    test::waitForTask(std::move(refreshing));
    EXPECT_EQ(connectedIds(agents().state()), (QStringList{"a1", "a2"}));
    service.refuseNext(QStringLiteral("disconnect"));
    service.releaseNext();
    EXPECT_TRUE(connectedFails(std::move(disconnecting)));
    EXPECT_EQ(connectedIds(agents().state()), (QStringList{"a1", "a2"}));
}

TEST_F(ConnectedAgentsNotifierTest, AnIdWithASlashFailsWithoutARequestAndRollsBack)
{
    service.server = {test::fakeConnectedAgent(QStringLiteral("a/1"), QStringLiteral("A"),
                                               {test::fakeCredential(QStringLiteral("k/1"))})};
    settle();
    service.calls.clear();
    EXPECT_TRUE(connectedFails(agents().revokeCredential(QStringLiteral("k/1"))));
    EXPECT_TRUE(connectedFails(agents().disconnect(QStringLiteral("a/1"))));
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(connectedIds(agents().state()), (QStringList{"a/1", "  k/1"}));
}

TEST_F(ConnectedAgentsNotifierTest, TheIssuedSecretIsNeitherInTheStateNorInTheLocalCopy)
{
    settle();
    const IssuedAgentKey agent = test::waitForTask(agents().createAgent(QStringLiteral("Coder"), {QStringLiteral("brisko:read")}));
    const IssuedAgentKey key = test::waitForTask(agents().createKey(agent.actorId, QString(), {QStringLiteral("brisko:write")}));
    ASSERT_TRUE(test::pumpUntil([&] { return connectedIds(agents().state()).size() == 3; }));
    const QString stored = service.preferences().getString(ConnectedAgentsService::cacheKey(QStringLiteral("u1"))).value_or(QString());
    EXPECT_TRUE(stored.contains(agent.actorId));
    for (const QString& secret : {agent.secret, key.secret}) {
        EXPECT_FALSE(stored.contains(secret));
        for (const ConnectedAgent& listed : *agents().state().agents) {
            for (const AgentCredential& credential : listed.credentials)
                EXPECT_FALSE(credential.toJson().dump().find(secret.toStdString()) != std::string::npos);
        }
    }
}

TEST_F(ConnectedAgentsNotifierTest, ASwitchOfUserDropsWhatArrivesForTheEarlierOne)
{
    service.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("A"))};
    service.holdReplies = true;
    agents();
    ASSERT_TRUE(test::pumpUntil([&] { return service.held() == 1; }));
    scope().read(connectedTestUser).setState(QStringLiteral("u2"));
    EXPECT_EQ(agents().owner(), QStringLiteral("u2"));
    service.releaseNext(); // u1's list
    test::drainEvents();
    EXPECT_TRUE(agents().state().isLoading());
    service.server.clear();
    service.releaseNext(); // u2's list
    ASSERT_TRUE(test::pumpUntil([&] { return agents().state().agents.has_value(); }));
    EXPECT_TRUE(agents().state().agents->isEmpty());
}

} // namespace
} // namespace tolvik
