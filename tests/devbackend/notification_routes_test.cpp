#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

class NotificationRoutesTest : public ::testing::Test
{
protected:
    NotificationRoutesTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = server.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }
    QList<Json> inbox(const DevBackendAccount& who, const char* type)
    {
        QList<Json> events;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000)) {
            if (entry["type"] == type)
                events.append(entry);
        }
        return events;
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, bo;
};

TEST_F(NotificationRoutesTest, ASwipedBannerIsKeptAndToldToTheUsersOtherDevices)
{
    const QString path = QStringLiteral("/api/v1/notifications/banner-cleared");
    EXPECT_EQ(http.postJson(path, Json{{"room_id", "r1"}}).status, 401);
    EXPECT_EQ(call(ana, "POST", path, Json{{"message_id", "m1"}}).status, 422);
    EXPECT_EQ(call(ana, "POST", path, Json{{"room_id", "r1"}, {"server_seq_id", "7"}}).status, 422);
    ASSERT_EQ(call(ana, "POST", path, Json{{"room_id", "r1"}, {"server_seq_id", 7}, {"device_id", "dev-1"}}).status, 200);
    ASSERT_EQ(call(ana, "POST", path, Json{{"panel_id", "p1"}}).status, 200);

    const QList<Json> dismissals = inbox(ana, "notification.dismiss");
    ASSERT_EQ(dismissals.size(), 1);
    EXPECT_EQ(dismissals[0]["data"]["read_through_seq"], 7);
    EXPECT_EQ(dismissals[0]["data"]["origin_device_id"], "dev-1");
    const QList<Json> reads = inbox(ana, "notifications.read");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0]["data"]["ids"], Json::array({"p1"}));
    EXPECT_TRUE(inbox(bo, "notification.dismiss").isEmpty());
    EXPECT_EQ(Json::parse(server->store().meta(QStringLiteral("banner_clears:") + ana.userId.toLower())->toStdString()).size(),
              2u);
}

TEST_F(NotificationRoutesTest, SettingsArePerUserAndAPutChangesOnlyWellTypedKnownKeys)
{
    const QString path = QStringLiteral("/api/v1/notifications/settings");
    const HttpResult first = call(ana, "GET", path);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json()["sound"], "default");
    EXPECT_EQ(first.json()["quiet_hours_tz"], nullptr);

    const HttpResult put = call(ana, "PUT", path, Json{{"sound", "none"}, {"unknown", 1}});
    ASSERT_EQ(put.status, 200);
    EXPECT_EQ(put.json()["sound"], "none");
    EXPECT_EQ(put.json()["push_enabled"], true);
    EXPECT_FALSE(put.json().contains("unknown"));
    EXPECT_EQ(call(ana, "PUT", path, Json{{"dnd_enabled", "yes"}}).status, 422);
    EXPECT_EQ(call(ana, "GET", path).json()["dnd_enabled"], false);
    EXPECT_EQ(call(ana, "GET", path).json()["sound"], "none");
    EXPECT_EQ(call(bo, "GET", path).json()["sound"], "default");
    EXPECT_EQ(http.send("GET", path, {}, {}).status, 401);
}

TEST_F(NotificationRoutesTest, ADevReadPublishesNotificationsRead)
{
    ASSERT_EQ(http.postJson(QStringLiteral("/api/v1/dev/notifications-read"),
                            Json{{"user_id", ana.userId.toStdString()}, {"all", true}, {"badge", 4}})
                  .status,
              200);
    const QList<Json> reads = inbox(ana, "notifications.read");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0]["data"]["all"], true);
    EXPECT_EQ(reads[0]["data"]["badge"], 4);
}

} // namespace tolvik::test
