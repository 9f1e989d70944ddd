#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "dev_backend.h"
#include "store.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QMap>
#include <QUrl>

namespace tolvik::test {

// One account in a call from two devices: the device it joined first hears that it joined
// elsewhere, and the replaced device's leave does not take the person out of the call.
class CallDevicesTest : public ::testing::Test
{
protected:
    CallDevicesTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        ben = server.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ana.userId,
                                  {ana.userId, ben.userId});
        server->setMediaUrl(QStringLiteral("http://127.0.0.1:7"));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }
    void mediaJoined(const DevBackendAccount& who, const char* device)
    {
        ASSERT_EQ(call(who, "POST", QStringLiteral("/api/v1/calls/c1/media-joined"),
                       device ? Json{{"device_id", device}} : Json())
                      .status,
                  200);
    }
    QList<Json> joinedElsewhere(const DevBackendAccount& who)
    {
        QList<Json> events;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000)) {
            if (entry["type"] == "calls.joined_elsewhere")
                events.append(entry["data"]);
        }
        return events;
    }
    std::string status()
    {
        return call(ana, "GET", QStringLiteral("/api/v1/calls/c1")).json().value("status", std::string());
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, ben;
    QString room;
};

TEST_F(CallDevicesTest, ASecondDeviceJoiningTellsTheAccountAndTheFirstDevicesLeaveIsIgnored)
{
    ASSERT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/calls/c1"),
                   Json{{"chat_id", room.toStdString()}, {"callee_ids", {ben.userId.toStdString()}}, {"media", "voice"}})
                  .status,
              200);
    mediaJoined(ana, nullptr);
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c1/accept")).status, 200);
    mediaJoined(ben, "laptop");
    mediaJoined(ben, "laptop");
    EXPECT_TRUE(joinedElsewhere(ben).isEmpty()) << "the first device, and the same device again";

    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c1/join")).status, 200);
    mediaJoined(ben, "phone");
    const QList<Json> told = joinedElsewhere(ben);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].value("session_id", std::string()), "c1");
    EXPECT_EQ(told[0].value("joined_by_device_id", std::string()), "phone");
    EXPECT_TRUE(told[0]["seq"].is_number_integer());
    EXPECT_TRUE(joinedElsewhere(ana).isEmpty()) << "only the account that joined twice hears it";

    // The released laptop leaves; Ben is still in on his phone, so Ana leaving does not end it.
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c1/leave"), Json{{"device_id", "laptop"}}).status, 200);
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/c1/leave")).status, 200);
    EXPECT_EQ(status(), "ongoing");
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c1/leave"), Json{{"device_id", "phone"}}).status, 200);
    EXPECT_EQ(status(), "ended");

    // Media joining an ended call moves no device and tells nobody.
    mediaJoined(ben, "laptop");
    EXPECT_EQ(joinedElsewhere(ben).size(), 1);
}

// "Copy invite link" asks for invites to nobody: the answer carries one link that opens the call;
// addresses get one each, and a word that is no address fails.
TEST_F(CallDevicesTest, AnInviteToNobodyAnswersOneLinkToTheCall)
{
    ASSERT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/calls/c1"),
                   Json{{"chat_id", room.toStdString()}, {"callee_ids", {ben.userId.toStdString()}}, {"media", "voice"}})
                  .status,
              200);
    const HttpResult link = call(ana, "POST", QStringLiteral("/api/v1/call-invites"),
                                 Json{{"call_id", "c1"}, {"emails", Json::array()}});
    ASSERT_EQ(link.status, 200);
    const Json links = link.json()["links"];
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0]["email"].is_null());
    const QUrl url(QString::fromStdString(links[0].value("url", std::string())));
    EXPECT_EQ(url.path(), QStringLiteral("/call/c1"));
    // On the stand-in's own address, port and all, so the link opens where it was made.
    EXPECT_EQ(url.port(), server.baseUrl().port());
    EXPECT_EQ(url.host(), server.baseUrl().host());

    const Json invited = call(ana, "POST", QStringLiteral("/api/v1/call-invites"),
                              Json{{"call_id", "c1"}, {"emails", {"cat@example.com", "nobody"}}})
                             .json();
    EXPECT_EQ(invited["sent"], Json::array({"cat@example.com"}));
    EXPECT_EQ(invited["failed"], Json::array({"nobody"}));
    ASSERT_EQ(invited["links"].size(), 1u);
    EXPECT_EQ(invited["links"][0]["email"], "cat@example.com");
}

// A ring nobody answers ends when it expires, told to the caller and the callee; the callee's
// history lists it as missed, and so does a call its caller left while it rang.
TEST(CallRingExpiry, AnUnansweredRingEndsToldToAllAndIsMissedInTheCalleesHistory)
{
    devbackend::DevBackendSettings settings = DevBackendFixture::testSettings();
    settings.ringExpiryMs = 300;
    DevBackendFixture server(settings);
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    const DevBackendAccount ben = server.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ana.userId,
                                            {ana.userId, ben.userId});
    const auto call = [&](const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body) {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    };
    const Json made{{"chat_id", room.toStdString()}, {"callee_ids", {ben.userId.toStdString()}}, {"media", "voice"}};
    ASSERT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/calls/c1"), made).status, 200);
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/c1/ring"), Json::object()).status, 200);
    const auto ended = [&](const DevBackendAccount& who) -> std::optional<Json> {
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000)) {
            if (entry["type"] == "calls.session" && entry["data"].value("status", std::string()) == "missed")
                return entry["data"];
        }
        return std::nullopt;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return ended(ana) && ended(ben); }, 5000));
    EXPECT_EQ(ended(ben)->value("end_reason", std::string()), "no_answer_timeout");
    EXPECT_EQ(call(ben, "GET", QStringLiteral("/api/v1/calls/c1"), Json()).json().value("status", std::string()), "missed");

    // Another call its caller leaves while it rings.
    ASSERT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/calls/c2"), made).status, 200);
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/c2/ring"), Json::object()).status, 200);
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/c2/leave"), Json::object()).status, 200);
    const Json history = call(ben, "GET", QStringLiteral("/api/v1/call_history/list?kind=calls"), Json()).json();
    QMap<QString, QString> statuses;
    for (const Json& row : history["calls"])
        statuses.insert(QString::fromStdString(row.value("session_id", std::string())),
                        QString::fromStdString(row.value("status", std::string())));
    EXPECT_EQ(statuses.value(QStringLiteral("c1")), QStringLiteral("missed"));
    EXPECT_EQ(statuses.value(QStringLiteral("c2")), QStringLiteral("missed"));
    // The caller's own list keeps how each ended for them.
    const Json own = call(ana, "GET", QStringLiteral("/api/v1/call_history/list?kind=calls"), Json()).json();
    for (const Json& row : own["calls"]) {
        if (row.value("session_id", std::string()) == "c2")
            EXPECT_EQ(row.value("status", std::string()), "ended");
    }
}

} // namespace tolvik::test
