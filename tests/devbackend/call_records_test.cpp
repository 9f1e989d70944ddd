#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "dev_backend.h"
#include "store.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QMap>

namespace tolvik::test {

namespace {

// Every call ends as one call message in its room and a row in each person's history and calendar.
class CallRecordsTest : public ::testing::Test
{
protected:
    static devbackend::DevBackendSettings settings()
    {
        devbackend::DevBackendSettings made = DevBackendFixture::testSettings();
        made.ringExpiryMs = 300;
        return made;
    }

    CallRecordsTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        ben = server.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
        cy = server.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ana.userId,
                                  {ana.userId, ben.userId, cy.userId});
        server->setMediaUrl(QStringLiteral("http://127.0.0.1:7"));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }

    void place(const QString& id, const QList<const DevBackendAccount*>& callees)
    {
        Json ids = Json::array();
        for (const DevBackendAccount* callee : callees)
            ids.push_back(callee->userId.toStdString());
        const Json made{{"chat_id", room.toStdString()}, {"callee_ids", ids}, {"media", "voice"}};
        ASSERT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/calls/") + id, made).status, 200);
        ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/") + id + QStringLiteral("/ring"), Json::object()).status, 200);
    }

    void move(const DevBackendAccount& who, const QString& id, const char* step)
    {
        ASSERT_EQ(call(who, "POST", QStringLiteral("/api/v1/calls/%1/%2").arg(id, QLatin1String(step)), Json::object()).status,
                  200);
    }

    // The room's call messages by the session they stand for.
    QMap<QString, Json> callMessages()
    {
        QMap<QString, Json> found;
        for (const Json& row : server->store().roomMessages(room, 0, 0, 200, true)) {
            if (row.value("message_type", std::string()) == "call")
                found.insert(QString::fromStdString(row["metadata"].value("call_session_id", std::string())), row);
        }
        return found;
    }

    QMap<QString, std::string> historyOf(const DevBackendAccount& who)
    {
        QMap<QString, std::string> statuses;
        const Json history = call(who, "GET", QStringLiteral("/api/v1/call_history/list?kind=calls")).json();
        for (const Json& row : history["calls"])
            statuses.insert(QString::fromStdString(row.value("session_id", std::string())), row.value("status", std::string()));
        for (const Json& row : history["ongoing"])
            statuses.insert(QString::fromStdString(row.value("session_id", std::string())), "ongoing");
        return statuses;
    }

    QMap<QString, Json> calendarOf(const DevBackendAccount& who)
    {
        QMap<QString, Json> calls;
        const Json answer = call(who, "GET",
                                 QStringLiteral("/api/v1/calendar/entries?from=2000-01-01T00:00:00Z&until=2100-01-01T00:00:00Z"))
                                .json();
        for (const Json& item : answer["items"]) {
            if (item.value("kind", std::string()) == "call")
                calls.insert(QString::fromStdString(item.value("session_id", std::string())), item);
        }
        return calls;
    }

    DevBackendFixture server{settings()};
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, ben, cy;
    QString room;
};

} // namespace

TEST_F(CallRecordsTest, EachCallIsOneMessageInItsRoomWithItsOutcome)
{
    // Declined, answered and left, and one nobody answered in time.
    place(QStringLiteral("declined"), {&ben});
    EXPECT_EQ(callMessages().value(QStringLiteral("declined")).value("call_status", std::string()), "started")
        << "the card is there while it rings";
    move(ben, QStringLiteral("declined"), "decline");
    place(QStringLiteral("answered"), {&ben});
    move(ben, QStringLiteral("answered"), "accept");
    move(ana, QStringLiteral("answered"), "leave");
    move(ben, QStringLiteral("answered"), "leave");
    place(QStringLiteral("missed"), {&ben});
    ASSERT_TRUE(pumpUntil(
        [&] { return callMessages().value(QStringLiteral("missed")).value("call_status", std::string()) == "missed"; }, 5000));

    const QMap<QString, Json> messages = callMessages();
    ASSERT_EQ(messages.size(), 3) << "one message per call, rewritten as it moves";
    struct Case
    {
        const char* id;
        const char* status;
        std::vector<std::string> joined;
    };
    for (const Case& c : {Case{"declined", "declined", {ana.userId.toStdString()}},
                          Case{"answered", "completed", {ana.userId.toStdString(), ben.userId.toStdString()}},
                          Case{"missed", "missed", {ana.userId.toStdString()}}}) {
        SCOPED_TRACE(c.id);
        const Json& row = messages.value(QString::fromLatin1(c.id));
        EXPECT_EQ(row.value("sender_id", std::string()), ana.userId.toStdString());
        EXPECT_EQ(row.value("call_status", std::string()), c.status);
        EXPECT_EQ(row["metadata"].value("call_settled", false), true);
        EXPECT_EQ(row["metadata"]["invitee_ids"], Json::array({ben.userId.toStdString()}));
        EXPECT_EQ(row["metadata"]["joined_ids"], Json(c.joined));
        EXPECT_EQ(row["call_duration"].is_number(), std::string(c.status) == "completed");
    }
    // The room heard each rewrite.
    int updates = 0;
    for (const auto& [id, entry] : server->store().inboxAfter(cy.userId, 0, 0, 1000))
        updates += entry["type"] == "chat.message.updated" ? 1 : 0;
    EXPECT_GE(updates, 3);
}

TEST_F(CallRecordsTest, EveryoneOfTheRoomHasTheCallInTheirHistoryAndCalendar)
{
    place(QStringLiteral("c1"), {&ben});
    move(ben, QStringLiteral("c1"), "decline");
    place(QStringLiteral("c2"), {&ben});
    ASSERT_TRUE(pumpUntil([&] { return historyOf(ben).value(QStringLiteral("c2")) == "missed"; }, 5000));

    EXPECT_EQ(historyOf(ana).value(QStringLiteral("c1")), "declined");
    EXPECT_EQ(historyOf(ben).value(QStringLiteral("c1")), "declined");
    // Cy was never rung, but the call was her room's.
    EXPECT_EQ(historyOf(cy).value(QStringLiteral("c1")), "declined");
    EXPECT_EQ(historyOf(cy).value(QStringLiteral("c2")), "ended") << "a member never rung missed nothing";

    const QMap<QString, Json> bens = calendarOf(ben);
    ASSERT_TRUE(bens.contains(QStringLiteral("c1")) && bens.contains(QStringLiteral("c2")));
    EXPECT_EQ(bens.value(QStringLiteral("c1")).value("status", std::string()), "declined");
    EXPECT_EQ(bens.value(QStringLiteral("c2")).value("status", std::string()), "missed");
    EXPECT_EQ(bens.value(QStringLiteral("c2")).value("direction", std::string()), "in");
    EXPECT_EQ(bens.value(QStringLiteral("c2"))["counterpart"].value("user_id", std::string()), ana.userId.toStdString());
    const QMap<QString, Json> anas = calendarOf(ana);
    EXPECT_EQ(anas.value(QStringLiteral("c2")).value("direction", std::string()), "out");
    EXPECT_TRUE(anas.value(QStringLiteral("c2")).contains("end_at"));
}

TEST_F(CallRecordsTest, OneDeclineOfAThreePersonCallLeavesItRingingForTheOther)
{
    place(QStringLiteral("group"), {&ben, &cy});
    move(ben, QStringLiteral("group"), "decline");
    EXPECT_EQ(call(cy, "GET", QStringLiteral("/api/v1/calls/group")).json().value("status", std::string()), "ringing");
    move(cy, QStringLiteral("group"), "accept");
    move(ana, QStringLiteral("group"), "end");

    const Json row = callMessages().value(QStringLiteral("group"));
    EXPECT_EQ(row.value("call_status", std::string()), "completed");
    EXPECT_EQ(row["metadata"]["joined_ids"], Json::array({ana.userId.toStdString(), cy.userId.toStdString()}));
    EXPECT_EQ(historyOf(ben).value(QStringLiteral("group")), "declined");
    EXPECT_EQ(historyOf(cy).value(QStringLiteral("group")), "ended");
    EXPECT_EQ(historyOf(ana).value(QStringLiteral("group")), "ended");
    EXPECT_EQ(calendarOf(cy).value(QStringLiteral("group")).value("status", std::string()), "completed");
    // The caller's counterpart in a call to several people is the room.
    EXPECT_EQ(calendarOf(ana).value(QStringLiteral("group"))["counterpart"].value("name", std::string()), "Launch");
}

} // namespace tolvik::test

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
