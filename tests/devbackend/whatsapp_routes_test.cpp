#include "chat/whatsapp_routes.h"

#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

TEST(WhatsAppRoutes, PlayedEventsAreStoredAndPublishedOnThatUsersInboxOnly)
{
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount alice = server.createAccount(QStringLiteral("wa-alice@example.com"));
    const DevBackendAccount bob = server.createAccount(QStringLiteral("wa-bob@example.com"));
    const QString path = QStringLiteral("/api/v1/dev/whatsapp/events");

    const Json qr{{"qr", "2@abc"}, {"generated_at", "2026-12-19T12:00:00Z"}};
    EXPECT_EQ(http.postJson(path, Json{{"user_id", alice.userId.toStdString()}, {"type", "whatsapp.qr"}, {"data", qr}}).status,
              200);
    const Json session{{"status", "active"}, {"push_name", "Alice"}};
    ASSERT_TRUE(devbackend::standInPublishWhatsApp(server->store(), server->events(), alice.userId,
                                                   QStringLiteral("whatsapp.session_changed"), session));

    const auto entries = server->store().inboxAfter(alice.userId, 0, 0, 1000);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).second.at("type"), "whatsapp.qr");
    EXPECT_EQ(entries.at(0).second.at("data"), qr);
    EXPECT_EQ(entries.at(1).second.at("type"), "whatsapp.session_changed");
    EXPECT_TRUE(server->store().inboxAfter(bob.userId, 0, 0, 1000).isEmpty());

    const HttpResult latest = http.get(path + QStringLiteral("?user_id=") + alice.userId);
    ASSERT_EQ(latest.status, 200);
    EXPECT_EQ(latest.json(), (Json{{"qr", qr}, {"session", session}, {"selection", nullptr}}));
    EXPECT_EQ(http.get(path + QStringLiteral("?user_id=") + bob.userId).json().at("session"), nullptr);
}

TEST(WhatsAppRoutes, RefusesOtherKindsShapesAndUnknownUsersWithoutPublishing)
{
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount alice = server.createAccount(QStringLiteral("wa-refuse@example.com"));
    const QString path = QStringLiteral("/api/v1/dev/whatsapp/events");
    const std::string user = alice.userId.toStdString();
    struct Case
    {
        Json body;
        int status;
    };
    const Case cases[] = {
        {Json{{"user_id", user}, {"type", "chat.message"}, {"data", Json::object()}}, 422},
        {Json{{"user_id", user}, {"type", "whatsapp.qr"}, {"data", "2@abc"}}, 422},
        {Json{{"user_id", user}, {"type", "whatsapp.qr"}}, 422},
        {Json{{"user_id", "nobody"}, {"type", "whatsapp.qr"}, {"data", Json::object()}}, 404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(http.postJson(path, c.body).status, c.status) << c.body.dump();
    EXPECT_FALSE(devbackend::standInPublishWhatsApp(server->store(), server->events(), alice.userId,
                                                    QStringLiteral("whatsapp.other"), Json::object()));
    EXPECT_TRUE(server->store().inboxAfter(alice.userId, 0, 0, 1000).isEmpty());
}

} // namespace tolvik::test
