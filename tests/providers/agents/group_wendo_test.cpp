#include "providers/agents/configured_agents.h"
#include "providers/agents/group_wendo.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

inline const Provider<ValueNotifier<std::optional<QString>>> groupWendoTestUserProvider{
    "groupWendoTestUserProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(QStringLiteral("u1")); }};

// The holder over a fetch the test answers, with reconnects the test fires.
class GroupWendoHolderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Preferences::instance().remove(groupWendoCacheKey(QStringLiteral("u1"), QStringLiteral("ws1"), QStringLiteral("g1")));
    }

    std::unique_ptr<StateContainer> scopeFetching()
    {
        GroupWendoFetch fetch;
        fetch.read = [this](QString groupId, QString workspaceId) -> QCoro::Task<GroupWendoInfo> {
            fetches.append(groupId + QLatin1Char('@') + workspaceId);
            if (holdFetch) {
                const Completer<void> wait = gate;
                co_await wait.task();
            }
            if (failFetch)
                throw std::runtime_error("down");
            co_return GroupWendoInfo::fromJson(answer);
        };
        return std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{
                        configuredAgentsOwnerIdProvider.overrideWith([](Watch& w) { return w.watch(groupWendoTestUserProvider); }),
                        groupWendoFetchProvider.overrideWithValue(fetch),
                        groupWendoProvider.inScope(),
                    });
    }
    LinkedWorkReconnectHook reconnects()
    {
        return [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return std::function<void()>([this] { reconnect = {}; });
        };
    }

    StateContainer window;
    QStringList fetches;
    Json answer = Json{{"wendo", nullptr}, {"can_add_wendo", true}};
    bool failFetch = false;
    bool holdFetch = false;
    Completer<void> gate;
    std::function<void()> reconnect;
};

TEST_F(GroupWendoHolderTest, TheCacheKeyNamesUserWorkspaceAndGroup)
{
    EXPECT_EQ(groupWendoCacheKey(QStringLiteral("u1"), QStringLiteral("ws1"), QStringLiteral("g1")),
              QStringLiteral("group_wendo_v1_u1_ws1_g1"));
    EXPECT_EQ(groupWendoCacheKey(std::nullopt, QStringLiteral("ws1"), QStringLiteral("g1")), QString());
}

TEST_F(GroupWendoHolderTest, TheStoredCopyShowsFirstThenTheFetchReplacesAndStoresItAgainOnReconnect)
{
    Preferences::instance().setString(QStringLiteral("group_wendo_v1_u1_ws1_g1"),
                                      QStringLiteral(R"({"wendo":{"actor_id":"old","name":"Old","can_configure":false},"can_add_wendo":false})"));
    answer = Json{{"id", "g1"}, {"name", "Ops"}, {"wendo", {{"actor_id", "agent-2"}, {"name", "Ops's Wendo"}}}, {"can_add_wendo", false}};
    auto scope = scopeFetching();
    holdFetch = true;
    GroupWendoNotifier holder(*scope, {QStringLiteral("g1"), QStringLiteral("ws1")}, reconnects());
    ASSERT_TRUE(holder.state().data);
    EXPECT_EQ(holder.state().data->wendo->actorId, QStringLiteral("old"));
    holdFetch = false;
    gate.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().data->wendo->actorId == QStringLiteral("agent-2"); }));
    EXPECT_EQ(fetches, QStringList{QStringLiteral("g1@ws1")});
    // Only the two keys are kept, not the group's record.
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("group_wendo_v1_u1_ws1_g1")),
              QStringLiteral(R"({"wendo":{"actor_id":"agent-2","name":"Ops's Wendo","can_configure":false},"can_add_wendo":false})"));

    // A failed fetch keeps what is shown.
    failFetch = true;
    ASSERT_TRUE(reconnect);
    reconnect();
    ASSERT_TRUE(test::pumpUntil([&] { return fetches.size() == 2; }));
    EXPECT_FALSE(holder.state().failed);
    EXPECT_EQ(holder.state().data->wendo->actorId, QStringLiteral("agent-2"));
}

TEST_F(GroupWendoHolderTest, AFailedFirstFetchWithoutACopyIsFailedAndSignedOutNothingIsReadOrFetched)
{
    failFetch = true;
    auto scope = scopeFetching();
    {
        GroupWendoNotifier holder(*scope, {QStringLiteral("g1"), QStringLiteral("ws1")}, reconnects());
        ASSERT_TRUE(test::pumpUntil([&] { return holder.state().failed; }));
        EXPECT_FALSE(holder.state().data);
    }

    Preferences::instance().setString(QStringLiteral("group_wendo_v1_u1_ws1_g1"), QStringLiteral(R"({"can_add_wendo":true})"));
    scope->read(groupWendoTestUserProvider).setState(std::nullopt);
    fetches.clear();
    GroupWendoNotifier signedOut(*scope, {QStringLiteral("g1"), QStringLiteral("ws1")}, reconnects());
    test::pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(signedOut.state().data);
    EXPECT_FALSE(signedOut.state().failed);
    EXPECT_TRUE(fetches.isEmpty());
    EXPECT_FALSE(reconnect);

    // Signing in starts it for that user.
    failFetch = false;
    scope->read(groupWendoTestUserProvider).setState(QStringLiteral("u1"));
    ASSERT_TRUE(test::pumpUntil([&] { return fetches.size() == 1; }));
    ASSERT_TRUE(signedOut.state().data);
    EXPECT_TRUE(signedOut.state().data->canAddWendo);
}

TEST_F(GroupWendoHolderTest, TheFamilyIsOnePerGroupAndWorkspaceAndIsReleasedWhenUnwatched)
{
    auto scope = scopeFetching();
    QObject screen;
    GroupWendoNotifier& first = scope->read(groupWendoProvider({QStringLiteral("g1"), QStringLiteral("ws1")}));
    auto watching = listen(first, &screen, [](const auto&) {});
    EXPECT_EQ(&scope->read(groupWendoProvider({QStringLiteral("g1"), QStringLiteral("ws1")})), &first);
    EXPECT_NE(&scope->read(groupWendoProvider({QStringLiteral("g1"), QStringLiteral("ws2")})), &first);
    QObject::disconnect(watching);
    ASSERT_TRUE(test::pumpUntil([&] { return !scope->contains(groupWendoProvider({QStringLiteral("g1"), QStringLiteral("ws1")})); }));
}

} // namespace
} // namespace tolvik
