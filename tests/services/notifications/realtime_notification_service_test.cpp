#include "models/chat/messages/chat_message.h"
#include "services/notifications/realtime_notification_service.h"

#include "services/gateway/chat_inbox_router.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json realtimeRow(Json extra = Json::object())
{
    Json row{{"id", "m1"},
             {"room_id", "r1"},
             {"content", "hello"},
             {"sender_id", "bob"},
             {"sender_name", "Bob"},
             {"created_at", "2026-03-01T10:00:00.123456+02:00"}};
    for (auto& [key, value] : extra.items())
        row[key] = value;
    return row;
}

TEST(RealtimeChatMessages, AnEventMapsToAReceivedMessage)
{
    const std::optional<ChatMessage> m = RealtimeNotificationService::mapToChatMessage(
        realtimeRow(Json{{"is_edited", true}, {"thread_count", 3.0}, {"reply_to_message_id", "m0"},
                         {"call_participants", "[\"a\", 1, \"b\"]"}, {"call_duration", 61.9}, {"is_forwarded", "yes"},
                         {"ai_context", Json{{"k", 1}}}}));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->id, QStringLiteral("m1"));
    EXPECT_EQ(m->roomId, QStringLiteral("r1"));
    EXPECT_EQ(m->senderName, QStringLiteral("Bob"));
    EXPECT_EQ(m->createdAt.micros(), Instant::fromMicros(1772352000123456).micros()) << "read as UTC";
    EXPECT_TRUE(m->isEdited);
    EXPECT_EQ(m->threadCount, 3);
    EXPECT_EQ(m->replyToId, QStringLiteral("m0"));
    EXPECT_EQ(m->callParticipants, (QStringList{"a", "b"}));
    EXPECT_EQ(m->callDuration, std::chrono::seconds(61));
    EXPECT_FALSE(m->isForwarded) << "only a yes/no value counts";
    EXPECT_EQ(m->aiContext, (Json{{"k", 1}}));
    EXPECT_TRUE(m->isDelivered);
    EXPECT_FALSE(m->isRead);
    EXPECT_EQ(m->status, MessageStatus::sent);

    // Empty texts read as absent.
    const std::optional<ChatMessage> bare = RealtimeNotificationService::mapToChatMessage(
        realtimeRow(Json{{"room_id", ""}, {"content", nullptr}}));
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->roomId.has_value());
    EXPECT_TRUE(bare->content.isEmpty());
}

TEST(RealtimeChatMessages, UnreadableEventsGiveNoMessage)
{
    for (const Json& row : {realtimeRow(Json{{"id", 7}}), realtimeRow(Json{{"created_at", "yesterday"}}),
                            realtimeRow(Json{{"created_at", 1700000000}}), Json("not a map")}) {
        SCOPED_TRACE(row.dump());
        EXPECT_FALSE(RealtimeNotificationService::mapToChatMessage(row).has_value());
    }
    Json noId = realtimeRow();
    noId.erase("id");
    EXPECT_FALSE(RealtimeNotificationService::mapToChatMessage(noId).has_value());
}

TEST(RealtimeChatMessages, CallFieldsReadByExactMemberNames)
{
    struct Case
    {
        Json fields;
        std::optional<CallType> type;
        std::optional<CallStatus> status;
    };
    const Case cases[] = {
        {Json{{"call_type", "video"}, {"call_status", "noAnswer"}}, CallType::video, CallStatus::noAnswer},
        {Json{{"call_type", "screen"}, {"call_status", "no_answer"}}, CallType::voice, CallStatus::answered},
        {Json{{"call_type", 1}, {"call_status", 2}}, std::nullopt, std::nullopt},
        {Json{{"call_status", "missed"}}, std::nullopt, CallStatus::missed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        const std::optional<ChatMessage> m = RealtimeNotificationService::mapToChatMessage(realtimeRow(c.fields));
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->callType, c.type);
        EXPECT_EQ(m->callStatus, c.status);
    }
}

TEST(RealtimeChatMessages, OnlyChatMessageEventsReachTheStreamUntilUnsubscribed)
{
    ChatInboxRouter router{nullptr};
    RealtimeNotificationService service(router);
    QStringList heard;
    const auto remove = service.listen([&heard](const ChatMessage& m) { heard.append(m.id); });
    test::waitForTask(service.initialize(QStringLiteral("me")));
    EXPECT_TRUE(service.subscribed());

    router.route(QStringLiteral("chat.message"), QStringLiteral("chat:r1"), realtimeRow(), QStringLiteral("me"));
    router.route(QStringLiteral("chat.message.updated"), QStringLiteral("chat:r1"), realtimeRow(Json{{"id", "m2"}}),
                 QStringLiteral("me"));
    router.route(QStringLiteral("chat.message"), QStringLiteral("chat:r1"), realtimeRow(Json{{"id", 3}}),
                 QStringLiteral("me"));
    EXPECT_EQ(heard, QStringList{"m1"});

    // Initializing again replaces the subscription: still one delivery per event.
    test::waitForTask(service.initialize(QStringLiteral("me")));
    router.route(QStringLiteral("chat.message"), QStringLiteral("chat:r1"), realtimeRow(Json{{"id", "m4"}}),
                 QStringLiteral("me"));
    EXPECT_EQ(heard, (QStringList{"m1", "m4"}));

    test::waitForTask(service.unsubscribeChannels());
    EXPECT_FALSE(service.subscribed());
    router.route(QStringLiteral("chat.message"), QStringLiteral("chat:r1"), realtimeRow(Json{{"id", "m5"}}),
                 QStringLiteral("me"));
    EXPECT_EQ(heard.size(), 2);
    remove();
}


TEST(RealtimeChatMessages, AMessagePrivateToOthersIsToldToNobody)
{
    ChatInboxRouter router{nullptr};
    RealtimeNotificationService service(router);
    QStringList heard;
    const auto remove = service.listen([&heard](const ChatMessage& m) { heard.append(m.id); });
    test::waitForTask(service.initialize(QStringLiteral("me")));
    const QList<Json> rows{realtimeRow(Json{{"id", "others"}, {"audience", "private"}, {"private_to", {"bob", "cy"}}}),
                           realtimeRow(Json{{"id", "bare"}, {"audience", "private"}}),
                           realtimeRow(Json{{"id", "to-me"}, {"audience", "private"}, {"private_to", {"bob", "me"}}}),
                           realtimeRow(Json{{"id", "shared"}})};
    for (const Json& row : rows)
        router.route(QStringLiteral("chat.message"), QStringLiteral("chat:r1"), row, QStringLiteral("me"));
    EXPECT_EQ(heard, (QStringList{"to-me", "shared"}));
    remove();
}
} // namespace
} // namespace tolvik
