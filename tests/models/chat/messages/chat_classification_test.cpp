#include "models/chat/messages/chat_message.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage classified(Json extra)
{
    Json map = {{"id", "m"}, {"created_at", "2025-03-01T10:00:00Z"}};
    for (const auto& [key, value] : extra.items())
        map[key] = value;
    return ChatMessage::fromMap(map);
}

} // namespace

TEST(ChatClassification, UnreadCountingAndPlaceholders)
{
    const ChatMessage placeholder = classified(
        {{"actor_kind", "agent"}, {"is_deleted", true}, {"generation_status", "cancelled"}, {"content", "   "}});
    EXPECT_TRUE(placeholder.isDiscardedAgentPlaceholder());
    EXPECT_FALSE(placeholder.countsUnread());
    EXPECT_FALSE(classified({{"actor_kind", "agent"}, {"is_deleted", true}, {"generation_status", "cancelled"},
                             {"content", "partial"}})
                     .isDiscardedAgentPlaceholder());

    struct Case
    {
        Json fields;
        bool counts;
    };
    const Case cases[] = {
        {{{"message_type", "aiResponse"}, {"suppress_unread", false}}, true},
        {{{"message_type", "text"}, {"suppress_unread", true}}, false},
        {{{"message_type", "aiResponse"}}, false},
        {{{"message_type", "text"}}, true},
        {{{"generation_status", "needs_input"}, {"message_type", "aiResponse"}}, true},
        {{{"generation_status", "streaming"}}, false},
        {{{"agent_run", {{"status", "queued"}}}}, false},
        {{{"suppress_unread", 0}, {"message_type", "aiResponse"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classified(c.fields).countsUnread(), c.counts) << c.fields.dump();

    const QList<ChatMessage> list = {classified({{"content", "a"}}), placeholder};
    EXPECT_EQ(withoutDiscardedAgentPlaceholders(list).size(), 1);
}

TEST(ChatClassification, RoomEventsAndFoldedRows)
{
    const ChatMessage added = classified({{"message_type", "system"}, {"metadata", {{"system_event", "member_added"}}}});
    EXPECT_TRUE(added.isHiddenRoomEvent());
    const ChatMessage callMoved = classified(
        {{"message_type", "system"},
         {"metadata", {{"system_event", "thread_moved"}, {"thread_moved", {{"call_session_pk", 7}}}}}});
    EXPECT_TRUE(callMoved.isCallMovedMarker());
    EXPECT_FALSE(callMoved.isHiddenRoomEvent());
    EXPECT_TRUE(classified({{"message_type", "system"}, {"metadata", {{"system_event", "thread_moved"},
                                                                       {"thread_moved", {{"call_session_pk", nullptr}}}}}})
                    .isHiddenRoomEvent());
    EXPECT_FALSE(classified({{"metadata", {{"system_event", "member_added"}}}}).isHiddenRoomEvent());
    EXPECT_EQ(withoutHiddenRoomEvents({added, callMoved}).size(), 1);

    const Json external = {{"kind", "external_event"}};
    EXPECT_FALSE(classified({{"metadata", {{"embed_post", nullptr}, {"coordination", external}}}}).isActivationMessage());
    EXPECT_TRUE(classified({{"metadata", {{"coordination", external}}}}).foldsToLine());
    EXPECT_TRUE(classified({{"metadata", {{"detail", true}}}}).foldsToLine());
    EXPECT_FALSE(classified({{"metadata", {{"detail", 1}}}}).isDetailMessage());

    const Json handoff = {{"kind", "handoff"}};
    EXPECT_TRUE(classified({{"message_type", "system"}, {"metadata", {{"coordination", handoff}}}})
                    .isTechnicalCoordinationRow());
    EXPECT_FALSE(classified({{"message_type", "system"},
                             {"metadata", {{"coordination", handoff}, {"ephemeral", Json::object()}}}})
                     .isTechnicalCoordinationRow());
    EXPECT_FALSE(classified({{"message_type", "system"}, {"metadata", {{"coordination", external}}}})
                     .isTechnicalCoordinationRow());
}

TEST(ChatClassification, Attribution)
{
    const ChatMessage emptyAuthority = classified(
        {{"user_id", "u1"}, {"sender_name", "Sam"}, {"authority", {{"id", "p1"}, {"display_name", ""}}}});
    EXPECT_FALSE(emptyAuthority.hasSenderAuthority());
    EXPECT_EQ(emptyAuthority.attributedSenderName(), QStringLiteral("Sam"));
    EXPECT_EQ(emptyAuthority.senderPersonId(), QStringLiteral("u1"));

    const ChatMessage attributed =
        classified({{"actor_kind", "agent"}, {"user_id", "bot"}, {"authority", {{"id", "p1"}, {"name", "Pat"}}}});
    EXPECT_EQ(attributed.attributedSenderName(), QStringLiteral("Pat"));
    EXPECT_EQ(attributed.attributedSenderId(), QStringLiteral("p1"));
    EXPECT_EQ(attributed.senderPersonId(), QStringLiteral("p1"));

    for (const Json& fields : {Json{{"actor_kind", "agent"}, {"user_id", "bot"}},
                               Json{{"message_type", "system"}, {"user_id", "u"}},
                               Json{{"sender_external_identity_id", "e"}},
                               Json{{"whatsapp_direction", "inbound"}, {"user_id", "u"}},
                               Json{{"user_id", "u"}, {"metadata", {{"embed_author", {{"name", "V"}}}}}},
                               Json::object()})
        EXPECT_EQ(classified(fields).senderPersonId(), std::nullopt) << fields.dump();

    const ChatMessage embed = classified({{"sender_name", "Site"}, {"metadata", {{"embed_author", {{"company", "Acme"}}}}}});
    EXPECT_EQ(embed.embedAuthorName(), QStringLiteral("Site"));
    EXPECT_EQ(classified(Json::object()).embedAuthorName(), std::nullopt);
}

TEST(ChatClassification, SourceAndContent)
{
    EXPECT_TRUE(classified({{"whatsapp_direction", "outbound_template"}}).isWhatsAppOutbound());
    EXPECT_FALSE(classified({{"whatsapp_direction", "inbound"}}).isWhatsAppOutbound());
    EXPECT_TRUE(classified({{"gmail_message_id", "g"}}).isMailMessage());
    EXPECT_FALSE(classified({{"mail_source", ""}}).isMailMessage());
    EXPECT_FALSE(classified({{"reactions", {{"ok", Json::array()}}}}).hasReactions());
    EXPECT_TRUE(classified({{"reactions", {{"ok", Json::array()}, {"no", Json::array({"u"})}}}}).hasReactions());
    EXPECT_TRUE(classified({{"ai_context", {{"is_video_note", true}}}}).isVideoNote());
    EXPECT_EQ(classified({{"ai_context", {{"call_session_id", ""}}}}).callSessionId(), QString());
    EXPECT_EQ(classified({{"ai_context", {{"scheduled_call_id", 3}}}}).scheduledCallId(), std::nullopt);

    const auto spoken = [](Json heardOn) {
        return classified({{"metadata", {{"source", "meeting_voice"}, {"heard_on", heardOn}}}}).spokenMessageLabel();
    };
    EXPECT_EQ(spoken("room"), QStringLiteral("Heard in the room"));
    EXPECT_EQ(spoken("system"), QStringLiteral("Heard on the call"));
    EXPECT_EQ(spoken(nullptr), QStringLiteral("Said in the meeting"));
    EXPECT_EQ(classified({{"metadata", {{"source", "typed"}}}}).spokenMessageLabel(), std::nullopt);

    const auto points = [](Json value) {
        return classified({{"metadata", {{"knowledge_reward", {{"points", value}}}}}}).knowledgeRewardPoints();
    };
    EXPECT_EQ(points(5.0), 5);
    EXPECT_EQ(points(7), 7);
    EXPECT_EQ(points(5.5), std::nullopt);
    EXPECT_EQ(points(0), std::nullopt);
    EXPECT_EQ(points(-2.0), std::nullopt);
    EXPECT_EQ(points("5"), std::nullopt);
}

} // namespace tolvik
