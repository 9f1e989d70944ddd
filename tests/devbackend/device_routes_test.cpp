#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

class DeviceRoutesTest : public ::testing::Test
{
protected:
    DeviceRoutesTest()
    {
        ana = server.createAccount(QStringLiteral("Ana@Example.com"), QStringLiteral("Ana"));
        bo = server.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }
    HttpResult registerDevice(const DevBackendAccount& who, Json extra = Json::object())
    {
        Json body{{"user_id", who.userId.toLower().toStdString()}, {"device_id", "dev-1"}, {"platform", "macos"}};
        body.update(extra);
        return call(who, "POST", QStringLiteral("/api/notifications/register-device"), body);
    }
    Json devices(const DevBackendAccount& who)
    {
        const HttpResult answer = call(who, "GET", QStringLiteral("/api/v1/devices"));
        EXPECT_EQ(answer.status, 200);
        return answer.json()["devices"];
    }
    QList<Json> alertEvents(const DevBackendAccount& who)
    {
        QList<Json> events;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000)) {
            if (entry["type"] == "notify.alert")
                events.append(entry["data"]);
        }
        return events;
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, bo;
};

TEST_F(DeviceRoutesTest, DevicesRegisterPerUserAndAlertsNameThem)
{
    ASSERT_EQ(registerDevice(ana, Json{{"device_info", {{"provider", "apns"}}}}).status, 200);
    // Registering again replaces the row and keeps a token it had.
    ASSERT_EQ(registerDevice(ana, Json{{"apns_token", "apns-1"}}).status, 200);
    ASSERT_EQ(registerDevice(ana).status, 200);
    Json listed = devices(ana);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["device_id"], "dev-1");
    EXPECT_EQ(listed[0]["platform"], "macos");
    EXPECT_EQ(listed[0]["apns_token"], "apns-1");
    EXPECT_FALSE(listed[0].contains("device_info")) << "the latest registration's description";
    EXPECT_TRUE(devices(bo).empty());

    ASSERT_EQ(http.postJson(QStringLiteral("/api/v1/dev/alerts"),
                            Json{{"user_id", ana.userId.toStdString()}, {"alert", {{"alert_id", "a1"}, {"kind", "mention"}}}})
                  .status,
              200);
    const QList<Json> alerts = alertEvents(ana);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]["device_ids"], Json::array({"dev-1"}));
    EXPECT_EQ(alerts[0]["alert_id"], "a1");

    const HttpResult removed = call(ana, "DELETE", QStringLiteral("/api/v1/devices?device_id=dev-1&platform=macos"));
    ASSERT_EQ(removed.status, 200);
    EXPECT_EQ(removed.json()["deleted"], 1);
    EXPECT_TRUE(devices(ana).empty());
}

TEST_F(DeviceRoutesTest, RegistrationsAreCheckedAndOwnedByTheBearer)
{
    EXPECT_EQ(http.postJson(QStringLiteral("/api/notifications/register-device"), Json{{"device_id", "d"}}).status, 401);
    Json forBo{{"user_id", bo.userId.toStdString()}, {"device_id", "dev-9"}, {"platform", "macos"}};
    EXPECT_EQ(call(ana, "POST", QStringLiteral("/api/notifications/register-device"), forBo).status, 403);
    EXPECT_TRUE(devices(bo).empty());
    EXPECT_EQ(registerDevice(ana, Json{{"device_id", ""}}).status, 422);
    EXPECT_EQ(registerDevice(ana, Json{{"fcm_token", 5}}).status, 422);
    EXPECT_EQ(call(ana, "DELETE", QStringLiteral("/api/v1/devices")).status, 422);
}

TEST_F(DeviceRoutesTest, EntryTracesAreStoredAndAListIsRequired)
{
    const HttpResult accepted = call(ana, "POST", QStringLiteral("/api/v1/client/entry-trace"),
                                     Json{{"source", "desktop"}, {"platform", "macos"}, {"events", {{{"entry_id", "e1"}}}}});
    ASSERT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.json()["accepted"], 1);
    EXPECT_EQ(server->store().meta(QStringLiteral("entry_traces:") + ana.userId.toLower()).value_or(QString()),
              QStringLiteral("[{\"entry_id\":\"e1\"}]"));
    EXPECT_EQ(call(ana, "POST", QStringLiteral("/api/v1/client/entry-trace"), Json{{"events", "no"}}).status, 422);
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/client/entry-trace"), Json{{"events", Json::array()}}).status, 401);
}

} // namespace tolvik::test
