#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "dev_backend.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

namespace {

// Ana rings Ben in their direct room and takes the ring back before he answers.
class CallCancelTest : public ::testing::Test
{
protected:
    CallCancelTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        ben = server.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
        room = server->createRoom(QStringLiteral("direct"), QString(), QString(), ana.userId, {ana.userId, ben.userId});
        server->setMediaUrl(QStringLiteral("http://127.0.0.1:7"));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }

    // Placed and rung under the id as its caller made it.
    void ring(const QString& id)
    {
        const Json made{{"chat_id", room.toStdString()}, {"callee_ids", {ben.userId.toStdString()}}, {"media", "voice"}};
        ASSERT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/calls/") + id, made).status, 200);
        ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/%1/ring").arg(id), Json::object()).status, 200);
    }

    int toldRingStopped(const DevBackendAccount& who, const std::string& id)
    {
        int told = 0;
        for (const auto& [seq, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000))
            told += entry["type"] == "calls.ring_stopped" && entry["data"].value("session_id", std::string()) == id ? 1 : 0;
        return told;
    }

    std::string cardStatus(const std::string& id)
    {
        for (const Json& row : server->store().roomMessages(room, 0, 0, 200, true)) {
            if (row.value("message_type", std::string()) == "call" && row["metadata"].value("call_session_id", std::string()) == id)
                return row.value("call_status", std::string());
        }
        return {};
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, ben;
    QString room;
};

} // namespace

// The caller's cancel or end of a ring nobody answered, sent with the call's canonical id as the
// app sends every intent after create: the call is cancelled, everyone's ring stops, the card says so.
TEST_F(CallCancelTest, TheCallersCancelOrEndOfAnUnansweredRingCancelsItAndTellsEveryone)
{
    struct Case
    {
        const char* made;
        QByteArray method;
        QString path;
        Json body;
    };
    const Case cases[] = {
        {"Call_Cancelled", "POST", QStringLiteral("/api/v1/calls/cancelled/cancel"), Json()},
        {"call_ended", "POST", QStringLiteral("/api/v1/calls/ended/end"), Json()},
        {"Call_Fallback", "POST", QStringLiteral("/api/v1/call_history/cancel"), Json{{"session_id", "Call_Fallback"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        ring(QString::fromLatin1(c.made));
        const std::string id = QString::fromLatin1(c.made).toLower().mid(5).toStdString();
        const HttpResult answer = call(ana, c.method, c.path, c.body);
        ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
        EXPECT_EQ(answer.json().value("session_status", std::string()), "cancelled");
        EXPECT_EQ(call(ben, "GET", QStringLiteral("/api/v1/calls/") + QString::fromStdString(id)).json().value("status", std::string()),
                  "cancelled");
        EXPECT_EQ(toldRingStopped(ben, id), 1) << "the callee's ring stops";
        EXPECT_EQ(toldRingStopped(ana, id), 1) << "the caller's other devices hear it";
        EXPECT_EQ(cardStatus(id), "cancelled");
    }
}

TEST_F(CallCancelTest, EndingAnAnsweredCallStillEndsItForEveryone)
{
    ring(QStringLiteral("talked"));
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/talked/accept")).status, 200);
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/talked/end")).status, 200);
    EXPECT_EQ(call(ben, "GET", QStringLiteral("/api/v1/calls/talked")).json().value("status", std::string()), "ended");
    EXPECT_EQ(toldRingStopped(ben, "talked"), 0);
    EXPECT_EQ(cardStatus("talked"), "completed");
    // Only the caller takes a ring back.
    ring(QStringLiteral("kept"));
    EXPECT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/kept/cancel")).status, 403);
    EXPECT_EQ(call(ben, "GET", QStringLiteral("/api/v1/calls/kept")).json().value("status", std::string()), "ringing");
}

} // namespace tolvik::test
