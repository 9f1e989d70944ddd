#include "models/chat/messages/chat_message.h"

#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

// The stand-in's count and the app's transcript rule answer alike for each kind of stored row.
TEST(StandInUnreadRuleTest, StoredRowsCountAsTheAppCountsThem)
{
    const Json base{{"id", "m1"},          {"room_id", "r1"},       {"content", "hello"},
                    {"message_type", "text"}, {"sender_id", "bob"}, {"created_at", "2026-01-02T10:00:00Z"}};
    struct Case
    {
        const char* name;
        Json patch;
        bool counts;
    };
    const Case cases[] = {
        {"plain text", Json::object(), true},
        {"agent reply without a status", {{"message_type", "aiResponse"}}, false},
        {"agent reply still queued", {{"message_type", "aiResponse"}, {"generation_status", "queued"}}, false},
        {"agent reply being written", {{"message_type", "aiResponse"}, {"generation_status", "streaming"}}, false},
        {"agent reply done", {{"message_type", "aiResponse"}, {"generation_status", "complete"}}, true},
        {"agent reply waiting for the user", {{"message_type", "aiResponse"}, {"generation_status", "needs_input"}}, true},
        {"agent run status stands in", {{"message_type", "aiResponse"}, {"agent_run", {{"status", "streaming"}}}}, false},
        {"suppressed text", {{"suppress_unread", true}}, false},
        {"suppress flag off on a running reply",
         {{"message_type", "aiResponse"}, {"generation_status", "streaming"}, {"suppress_unread", false}}, true},
        {"discarded placeholder",
         {{"message_type", "aiResponse"}, {"generation_status", "cancelled"}, {"content", ""}, {"is_deleted", true},
          {"actor_kind", "agent"}},
         false},
        {"stopped reply with text", {{"message_type", "aiResponse"}, {"generation_status", "cancelled"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json body = base;
        body.update(c.patch);
        EXPECT_EQ(devbackend::storedMessageCountsUnread(body), c.counts);
        EXPECT_EQ(ChatMessage::fromMap(body).countsUnread(), c.counts) << "the app's own rule";
    }
}

// Every demo room lists the unread count its transcript shows: the other people's
// messages that count, so the list badge and the room's unread divider agree.
TEST(StandInUnreadRuleTest, DemoRoomsListTheCountTheirTranscriptsShow)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-unread"));
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);
    const HttpResult listed = http.get(QStringLiteral("/api/v1/chat/rooms"), token);
    ASSERT_EQ(listed.status, 200);
    bool sawAgentRoom = false;
    const Json rooms = listed.json();
    ASSERT_FALSE(rooms["data"].empty());
    for (const Json& room : rooms["data"]) {
        const QString roomId = QString::fromStdString(room["id"].get<std::string>());
        SCOPED_TRACE(roomId.toStdString() + " " + room.value("name", Json()).dump());
        const HttpResult page =
            http.get(QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/messages?limit=1000"), token);
        ASSERT_EQ(page.status, 200);
        qint64 counted = 0;
        qint64 others = 0;
        const Json rows = page.json();
        for (const Json& row : rows["messages"]) {
            const ChatMessage message = ChatMessage::fromMap(row);
            if (message.senderId == seeded.demoUserId)
                continue;
            ++others;
            if (message.countsUnread())
                ++counted;
        }
        sawAgentRoom = sawAgentRoom || counted < others;
        EXPECT_EQ(room["unread_count"].get<qint64>(), counted);
    }
    EXPECT_TRUE(sawAgentRoom) << "the demo holds replies that do not count (the agent desk)";
}

} // namespace
} // namespace tolvik::test
