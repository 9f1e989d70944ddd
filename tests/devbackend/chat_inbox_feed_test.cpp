#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "chat/chat_service.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Alice and Bob in one group room with one message of Bob's.
class ChatInboxFeedTest : public ::testing::Test
{
protected:
    ChatInboxFeedTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("General"), QString(), alice.userId,
                                  {alice.userId, bob.userId});
        server->chat().send(bob.userId,
                            Json{{"id", "m1"}, {"room_id", room.toStdString()}, {"content", "hi"}, {"message_type", "text"}},
                            QString());
    }

    // "<type> <scope> <data>" of the user's inbox entries since the last call.
    QStringList newEvents(const DevBackendAccount& who)
    {
        QStringList seen;
        const auto entries = server->store().inboxAfter(who.userId, 0, 0, 1000);
        for (const auto& [id, entry] : entries) {
            seen << QString::fromStdString(entry["type"].get<std::string>() + " " + entry["scope"].get<std::string>()
                                           + " " + entry["data"].dump());
        }
        QStringList fresh = seen.mid(_seen.value(who.userId));
        _seen.insert(who.userId, seen.size());
        return fresh;
    }
    QString scope() const { return QStringLiteral("chat:") + room; }
    QString bearer(const DevBackendAccount& who) const { return QStringLiteral("Bearer ") + who.accessToken; }
    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body)
    {
        return http.send(method, path, QByteArray::fromStdString(body.dump()),
                         {{"Authorization", bearer(who).toUtf8()}, {"Content-Type", "application/json"}});
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice, bob, carol;
    QString room;
    QHash<QString, qsizetype> _seen;
};

TEST_F(ChatInboxFeedTest, RoomAndMessageCommandsPublishTheirInboxEvents)
{
    newEvents(alice);
    newEvents(bob);
    const QString s = scope();
    struct Case
    {
        QByteArray method;
        QString path;
        Json body;
        QStringList alice; // what reaches alice's inbox
        QStringList bob;
    };
    const QString chatId = QStringLiteral("\"chat_id\":\"") + room + QLatin1Char('"');
    const QList<Case> cases{
        {"POST", "/api/v1/chat/messages/m1/star", Json::object(),
         {"chat.star " + s + R"( {"message_id":"m1","starred":true})"}, {}},
        {"DELETE", "/api/v1/chat/messages/m1/star", Json::object(),
         {"chat.star " + s + R"( {"message_id":"m1","starred":false})"}, {}},
        {"POST", "/api/v1/chat/messages/m1/dismiss", Json::object(),
         {"chat.message.dismissed " + s + R"( {"message_ids":["m1"]})"}, {}},
        {"POST", "/api/v1/chats/" + room + "/block", Json{{"blocked_user_id", bob.userId.toStdString()}},
         {"chat.participant " + s + " {" + chatId + R"(,"viewer_blocks_peer":true})"},
         {"chat.participant " + s + " {" + chatId + R"(,"viewer_blocked_by_peer":true})"}},
        {"POST", "/api/v1/chats/" + room + "/clear", Json{{"cleared_at", "2024-05-01T10:00:00"}},
         {"chat.participant " + s + " {" + chatId + R"(,"cleared_at":"2024-05-01T10:00:00"})"}, {}},
        {"POST", "/api/v1/chats/" + room + "/participants", Json{{"actor_ids", {carol.userId.toStdString()}}},
         {"chat.roster " + s + " {}"}, {"chat.roster " + s + " {}"}},
    };
    for (const Case& c : cases) {
        const HttpResult answer = call(alice, c.method, c.path, c.body);
        ASSERT_GE(answer.status, 200) << c.path.toStdString();
        ASSERT_LT(answer.status, 300) << c.path.toStdString() << " " << answer.body.toStdString();
        EXPECT_EQ(newEvents(alice), c.alice) << c.method.toStdString() << " " << c.path.toStdString();
        EXPECT_EQ(newEvents(bob), c.bob) << c.method.toStdString() << " " << c.path.toStdString();
    }

    // A seat change reaches the viewer with the whole seat; a read dismisses the banners of other devices.
    ASSERT_EQ(call(alice, "PATCH", "/api/v1/chats/" + room + "/settings", Json{{"is_archived", true}}).status, 200);
    const QStringList seat = newEvents(alice);
    ASSERT_EQ(seat.size(), 1);
    EXPECT_TRUE(seat[0].startsWith("chat.participant " + s)) << seat[0].toStdString();
    EXPECT_TRUE(seat[0].contains(R"("is_archived":true)")) << seat[0].toStdString();
    EXPECT_TRUE(seat[0].contains(chatId)) << seat[0].toStdString();
    ASSERT_LT(call(bob, "POST", "/api/v1/chat/rooms/" + room + "/read", Json{{"device_id", "dev-2"}}).status, 300);
    const QStringList read = newEvents(bob);
    EXPECT_TRUE(read.contains("notification.dismiss " + s
                              + R"( {"origin_device_id":"dev-2","banner_only":false,"up_to_message_id":"m1","read_through_seq":1})"))
        << read.join(QLatin1Char('|')).toStdString();
}

TEST_F(ChatInboxFeedTest, RefusedAndScriptedAnswersPublishNothing)
{
    newEvents(alice);
    newEvents(carol);
    // Carol is no member: the star is refused and nothing is published.
    EXPECT_EQ(call(carol, "POST", QStringLiteral("/api/v1/chat/messages/m1/star"), Json::object()).status, 404);
    server->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/m1/dismiss"), devbackend::ScriptedAnswer{204});
    EXPECT_EQ(call(alice, "POST", QStringLiteral("/api/v1/chat/messages/m1/dismiss"), Json::object()).status, 204);
    EXPECT_TRUE(newEvents(alice).isEmpty());
    EXPECT_TRUE(newEvents(carol).isEmpty());
}

TEST_F(ChatInboxFeedTest, BookedMeetingsAndTheirChangesReachTheRoomsMembersOnly)
{
    newEvents(alice);
    newEvents(bob);
    newEvents(carol);
    const Json booking{{"chat_room_id", room.toStdString()}, {"title", "Sync"}, {"scheduled_start_at", "2026-05-01T10:00:00Z"}};
    EXPECT_EQ(call(carol, "POST", "/api/v1/scheduled-calls/", booking).status, 403) << "not in the room";
    Json badTime = booking;
    badTime["scheduled_start_at"] = "tomorrow";
    EXPECT_EQ(call(alice, "POST", "/api/v1/scheduled-calls/", badTime).status, 422);

    const HttpResult booked = call(alice, "POST", "/api/v1/scheduled-calls/", booking);
    ASSERT_EQ(booked.status, 201) << booked.body.toStdString();
    const std::string id = booked.json()["id"].get<std::string>();
    EXPECT_EQ(booked.json()["status"], "scheduled");
    // The meeting, then its post in the room.
    const QStringList told = newEvents(bob);
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].startsWith("meetings.meeting " + scope())) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QString::fromStdString(id)));
    EXPECT_TRUE(told[1].startsWith("chat.message " + scope())) << told[1].toStdString();
    EXPECT_TRUE(told[1].contains(QString::fromStdString(id)));
    EXPECT_EQ(newEvents(alice).size(), 2);
    EXPECT_TRUE(newEvents(carol).isEmpty());

    const QString path = QStringLiteral("/api/v1/scheduled-calls/") + QString::fromStdString(id);
    EXPECT_EQ(call(alice, "PATCH", path, Json{{"status", "finished-ish"}}).status, 422);
    EXPECT_EQ(call(carol, "PATCH", path, Json{{"status", "started"}}).status, 404);
    EXPECT_EQ(call(carol, "GET", path, Json()).status, 404);
    ASSERT_EQ(call(bob, "PATCH", path, Json{{"status", "started"}}).status, 200);
    const QStringList started = newEvents(alice);
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started[0].contains(R"("status":"started")")) << started[0].toStdString();
    EXPECT_EQ(call(bob, "GET", path, Json()).json()["status"], "started");

    // The room's list holds one entry per meeting; finished ones leave the upcoming list.
    ASSERT_EQ(call(bob, "PATCH", path, Json{{"status", "completed"}}).status, 200);
    const HttpResult upcoming = http.send("GET", "/api/v1/scheduled-calls/?chat_room_id=" + room + "&upcoming_only=true",
                                          QByteArray(), {{"Authorization", bearer(alice).toUtf8()}});
    EXPECT_EQ(upcoming.json(), Json::array());
    const HttpResult all = http.send("GET", "/api/v1/scheduled-calls/?chat_room_id=" + room, QByteArray(),
                                     {{"Authorization", bearer(alice).toUtf8()}});
    ASSERT_EQ(all.json().size(), 1u);
    EXPECT_EQ(all.json()[0]["status"], "completed");
}

} // namespace tolvik::test
