#include "screens/presence/presence_line.h"

#include "core/theme/theme_controller.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_gateway.h"
#include "services/presence/gateway_presence_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/hand_gateway_connection.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class PresenceLineTest : public ::testing::Test
{
protected:
    PresenceLineTest()
        : gateway([this](const QString&, const std::optional<QString>&) {
              auto made = std::make_unique<test::HandGatewayConnection>();
              connection = made.get();
              return made;
          }),
          service(gateway),
          scope(root, {ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                       userPresenceProvider.overrideWith([this](StateContainer&, const QString& id) {
                           return std::make_unique<UserPresenceNotifier>(service, id);
                       }),
                       ownPresenceProvider.overrideWith([this](StateContainer&) {
                           return std::make_unique<OwnPresenceNotifier>(
                               service, [] { return std::optional<QString>(QStringLiteral("me")); });
                       }),
                       ownStatusProvider.inScope()})
    {
    }

    void report(const QString& userId, const Json& data)
    {
        connection->deliver(QStringLiteral("presence:") + userId, Json{{"type", "presence.changed"}, {"data", data}});
    }

    static QColor secondary()
    {
        const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
        return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
    }

    test::FakeClock clock;
    test::HandGatewayConnection* connection = nullptr;
    ChatGateway gateway;
    GatewayPresenceService service;
    StateContainer root;
    StateContainer scope;
};

TEST_F(PresenceLineTest, AnotherPersonsLineShowsTheStatusOrTheLastSeenTime)
{
    const Instant fallback = clock.now().plusMicros(-5LL * 60 * 1'000'000);
    PresenceLine line(scope, QStringLiteral("ann"), fallback);
    EXPECT_EQ(line.lineText(), QStringLiteral("last seen 5m ago"));
    EXPECT_EQ(line.textColor(), secondary());

    report(QStringLiteral("ann"), Json{{"online", true}, {"chosen_status", "in_meeting"}});
    EXPECT_EQ(line.lineText(), QStringLiteral("in a meeting"));
    EXPECT_EQ(line.textColor().rgba(), 0xFF5E5CE6u);

    report(QStringLiteral("ann"), Json{{"online", false}, {"last_seen_at", "2024-05-01T08:00:00Z"}});
    EXPECT_EQ(line.lineText(), QStringLiteral("last seen 2h ago"));
    EXPECT_EQ(line.textColor(), secondary());
}

TEST_F(PresenceLineTest, TheOwnLineFollowsTheOwnStatus)
{
    PresenceLine line(scope, QStringLiteral("me"));
    EXPECT_EQ(line.lineText(), QStringLiteral("offline")); // until the own presence arrives
    report(QStringLiteral("me"), Json{{"online", false}});
    EXPECT_EQ(line.lineText(), QStringLiteral("online"));
    EXPECT_EQ(line.textColor().rgba(), 0xFF30D158u);
    report(QStringLiteral("me"), Json{{"online", false}, {"chosen_status", "busy"}});
    EXPECT_EQ(line.lineText(), QStringLiteral("busy"));
}

} // namespace
} // namespace tolvik
