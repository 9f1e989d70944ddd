#include "providers/presence/presence_providers.h"

#include "providers/presence/own_chosen_status_controller.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_gateway.h"
#include "services/presence/gateway_presence_service.h"
#include "support/fakes/hand_gateway_connection.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class PresenceProvidersTest : public ::testing::Test
{
protected:
    PresenceProvidersTest()
        : gateway([this](const QString&, const std::optional<QString>&) {
              auto made = std::make_unique<test::HandGatewayConnection>();
              connection = made.get();
              return made;
          }),
          service(gateway)
    {
    }

    void report(const QString& userId, const Json& data)
    {
        connection->deliver(QStringLiteral("presence:") + userId, Json{{"type", "presence.changed"}, {"data", data}});
    }

    test::HandGatewayConnection* connection = nullptr;
    ChatGateway gateway;
    GatewayPresenceService service;
};

TEST_F(PresenceProvidersTest, StatusAndOnlineFollowTheWatchedPresence)
{
    UserPresenceNotifier presence(service, QStringLiteral("u1"));
    UserStatusNotifier status(presence);
    IsUserOnlineNotifier online(status);
    // Watched, but nothing known yet: a value without a presence reads offline.
    EXPECT_TRUE(presence.state().hasValue);
    EXPECT_EQ(status.state(), UserStatus::offline);
    EXPECT_FALSE(online.state());

    report(QStringLiteral("u1"), Json{{"online", true}, {"away", true}});
    EXPECT_EQ(status.state(), UserStatus::away);
    EXPECT_TRUE(online.state());
    report(QStringLiteral("u2"), Json{{"online", false}}); // another topic: not watched here
    EXPECT_TRUE(online.state());
    report(QStringLiteral("u1"), Json{{"online", false}, {"in_call", true}});
    EXPECT_EQ(status.state(), UserStatus::offline);
    EXPECT_FALSE(presence.state().presence->inCall);
    EXPECT_FALSE(online.state());
}

TEST_F(PresenceProvidersTest, TheOwnPresenceFollowsTheSignedInId)
{
    std::optional<QString> signedIn;
    OwnPresenceNotifier own(service, [&] { return signedIn; });
    EXPECT_EQ(own.state(), (PresenceValue{true, std::nullopt}));
    signedIn = QStringLiteral("me");
    own.follow();
    report(QStringLiteral("me"), Json{{"online", true}, {"chosen_status", "in_meeting"}});
    ASSERT_TRUE(own.state().presence);
    EXPECT_EQ(own.state().presence->chosenStatus, ChosenStatus::inMeeting);
    signedIn.reset();
    own.follow();
    EXPECT_FALSE(own.state().presence);
    // Released: the service no longer keeps the old id.
    EXPECT_TRUE(service.snapshot().entries.empty());
}

TEST_F(PresenceProvidersTest, TheChosenStatusControllerFollowsTheOwnPresence)
{
    StateContainer root;
    StateContainer scope(root, {ownPresenceProvider.overrideWith([this](StateContainer&) {
                                    return std::make_unique<OwnPresenceNotifier>(
                                        service, [] { return std::optional<QString>(QStringLiteral("me")); });
                                }),
                                presenceApiProvider.overrideWithValue(nullptr), ownChosenStatusProvider.inScope(),
                                ownStatusProvider.inScope()});
    OwnChosenStatusController& chosen = scope.read(ownChosenStatusProvider);
    EXPECT_EQ(chosen.state(), std::nullopt);
    EXPECT_EQ(scope.read(ownStatusProvider).state(), UserStatus::offline); // until the own presence arrives
    report(QStringLiteral("me"), Json{{"online", false}, {"chosen_status", "DND"}});
    EXPECT_EQ(chosen.state(), ChosenStatus::dnd);
    EXPECT_EQ(scope.read(ownStatusProvider).state(), UserStatus::dnd);
    report(QStringLiteral("me"), Json{{"online", false}});
    EXPECT_EQ(chosen.state(), std::nullopt);
    EXPECT_EQ(scope.read(ownStatusProvider).state(), UserStatus::online); // this device is on
}

TEST(OwnStatusTest, TheOwnStatusIgnoresTheReportedStatus)
{
    const auto presence = [](std::optional<ChosenStatus> chosen, bool inCall, bool away, UserStatus reported) {
        UserPresence p;
        p.userId = p.key = QStringLiteral("me");
        p.chosenStatus = chosen;
        p.inCall = inCall;
        p.away = away;
        p.status = reported;
        return PresenceValue{true, p};
    };
    struct Case
    {
        PresenceValue value;
        UserStatus status;
        std::optional<UserActivity> activity;
    };
    const std::vector<Case> cases{
        {PresenceValue{}, UserStatus::offline, std::nullopt},
        {PresenceValue{true, std::nullopt}, UserStatus::offline, std::nullopt},
        {presence(ChosenStatus::inMeeting, true, false, UserStatus::inMeeting), UserStatus::inMeeting, UserActivity::inCall},
        {presence(std::nullopt, true, true, UserStatus::inCall), UserStatus::inCall, UserActivity::inCall},
        {presence(std::nullopt, false, true, UserStatus::away), UserStatus::away, std::nullopt},
        {presence(std::nullopt, false, false, UserStatus::offline), UserStatus::online, std::nullopt},
        {presence(ChosenStatus::dnd, false, false, UserStatus::offline), UserStatus::dnd, std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ownStatusOf(cases[i].value), cases[i].status) << i;
        EXPECT_EQ(ownActivityOf(cases[i].value), cases[i].activity) << i;
    }
}

} // namespace
} // namespace tolvik
