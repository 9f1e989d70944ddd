#include "models/chat/rooms/chat_room.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json roomBase(Json extra = Json::object())
{
    Json map = {{"id", "r1"}, {"created_at", "2025-03-01T10:00:00"}, {"updated_at", "2025-03-02T10:00:00Z"}};
    for (const auto& [key, value] : extra.items())
        map[key] = value;
    return map;
}

} // namespace

TEST(ChatRoomFromMap, DefaultsAndTypes)
{
    const ChatRoom room = ChatRoom::fromMap(roomBase({{"type", "direct"}}));
    EXPECT_EQ(room.type, ChatRoomType::direct);
    EXPECT_TRUE(room.isPrivate);
    EXPECT_TRUE(room.allowAiAssistant);
    EXPECT_TRUE(room.inheritsMembership);
    EXPECT_FALSE(room.isFollowing);
    EXPECT_TRUE(room.notificationSettings.isEmpty());
    EXPECT_EQ(room.participantEmails, std::nullopt);
    EXPECT_TRUE(room.participantIds.isEmpty());
    EXPECT_FALSE(room.mirrorKnown);
    EXPECT_EQ(room.createdAt, *parseIsoStrict(QStringLiteral("2025-03-01T10:00:00Z")));
    EXPECT_EQ(ChatRoom::fromMap(roomBase()).type, ChatRoomType::unknown);

    // Made in the application, a room starts with the default switches and a known mirror.
    const ChatRoom made;
    EXPECT_EQ(made.notificationSettings.value(QStringLiteral("all_messages")), true);
    EXPECT_TRUE(made.mirrorKnown);
}

TEST(ChatRoomFromMap, LenientFlagsAndTruncatedCounts)
{
    const ChatRoom room = ChatRoom::fromMap(roomBase({{"has_email_guests", 1},
                                                      {"has_inbound_email", true},
                                                      {"has_outbound_email", "true"},
                                                      {"is_archived", 0},
                                                      {"internal_member_count", 4.8},
                                                      {"reply_count", 2.5},
                                                      {"reply_count_at", 12},
                                                      {"left_at", "2025-03-03T00:00:00Z"},
                                                      {"gmail_user_id", 12345},
                                                      {"list_section", "Inbox"},
                                                      {"default_list_section", "updates"}}));
    EXPECT_TRUE(room.hasEmailGuests);
    EXPECT_TRUE(room.hasInboundEmail);
    EXPECT_FALSE(room.hasOutboundEmail);
    EXPECT_FALSE(room.isArchived);
    EXPECT_EQ(room.internalMemberCount, 4);
    EXPECT_EQ(room.replyCount, 2);
    EXPECT_EQ(room.replyCountAt, std::nullopt);
    EXPECT_TRUE(room.leftAt);
    EXPECT_EQ(room.gmailUserId, QStringLiteral("12345"));
    EXPECT_EQ(room.listSection, std::nullopt);
    EXPECT_EQ(room.defaultListSection, ChatListSection::updates);
}

TEST(ChatRoomFromMap, StrictFieldsFailTheRead)
{
    const Json failing[] = {
        Json{{"id", "r1"}, {"created_at", "2025-03-01T10:00:00Z"}},
        roomBase({{"id", 5}}),
        roomBase({{"updated_at", "soon"}}),
        roomBase({{"last_message_at", "soon"}}),
        roomBase({{"last_message_at", 5}}),
        roomBase({{"name", 5}}),
        roomBase({{"is_private", 1}}),
        roomBase({{"unread_count", 2.0}}),
        roomBase({{"participant_ids", Json::array({"a", 1})}}),
        roomBase({{"admin_ids", "a"}}),
        roomBase({{"reply_count_at", "soon"}}),
    };
    for (const Json& map : failing)
        EXPECT_THROW(ChatRoom::fromMap(map), ChatFormatError) << map.dump();
}

TEST(ChatRoomFromMap, NotificationSettings)
{
    auto room = ChatRoom::fromMap(roomBase({{"notification_settings", "{\"muted\":true,\"all_messages\":1}"}}));
    EXPECT_EQ(room.notificationSettings,
              (QMap<QString, bool>{{QStringLiteral("muted"), true}, {QStringLiteral("all_messages"), false}}));
    room = ChatRoom::fromMap(roomBase({{"notification_settings", "not json"}}));
    EXPECT_TRUE(room.notificationSettings.isEmpty());
    EXPECT_EQ(decodeNotificationSettings(Json(nullptr)), std::nullopt);
    EXPECT_EQ(decodeNotificationSettings(Json::array()), (QMap<QString, bool>()));
}

TEST(ChatRoomFromMap, MetadataMirrorAndEmbed)
{
    const ChatRoom room = ChatRoom::fromMap(roomBase(
        {{"metadata", {{"mirror", {{"vendor", "slack"}, {"reference", "C1"}}},
                       {"embed_record", {{"kind", "order"}, {"id", "o1"}, {"status", {{"label", "Paid"}}}}}}},
         {"embed", "{\"group\":\"team\",\"members\":3}"},
         {"direct_members", "[{\"actor_id\":\"a\",\"display_name\":\"A\"},{\"actor_id\":2}]"}}));
    EXPECT_TRUE(room.mirrorKnown);
    ASSERT_TRUE(room.mirror);
    EXPECT_EQ(room.mirror->reference, QStringLiteral("C1"));
    ASSERT_TRUE(room.embedRecord);
    EXPECT_EQ(room.embedRecord->status->tone, QStringLiteral("neutral"));
    ASSERT_TRUE(room.embed);
    EXPECT_EQ(room.embed->group, EmbedRoomGroup::team);
    ASSERT_TRUE(room.directMembers);
    EXPECT_EQ(*room.directMembers, (QList<DirectMember>{{QStringLiteral("a"), QStringLiteral("A"), std::nullopt}}));

    // Metadata as JSON text is not decoded by the room reader.
    EXPECT_FALSE(ChatRoom::fromMap(roomBase({{"metadata", "{}"}})).mirrorKnown);
    EXPECT_THROW(ChatRoom::fromMap(roomBase({{"direct_members", Json::array({{{"actor_id", "a"}, {"avatar_url", 1}}})}})),
                 ChatFormatError);
}

TEST(ChatRoom, CopyWithGettersAndEquality)
{
    const ChatRoom room = ChatRoom::fromMap(roomBase({{"list_section", "inbox"}, {"whatsapp_jid", "j1"}}));
    EXPECT_EQ(room.copyWith({.listSection = ChatListSection::updates, .clearListSection = true}).listSection,
              std::nullopt);
    const ChatRoom mirrored = room.copyWith({.mirror = RoomMirror{QStringLiteral("C9"), std::nullopt}});
    EXPECT_TRUE(mirrored.mirrorKnown);
    EXPECT_EQ(room.copyWith({.name = std::nullopt}).listSection, ChatListSection::inbox);

    ChatRoom other = room;
    other.whatsappJid = QStringLiteral("j2");
    other.isPending = true;
    other.mirrorKnown = true;
    EXPECT_EQ(other, room);
    EXPECT_EQ(qHash(other), qHash(room));
    EXPECT_NE(room.copyWith({.unreadCount = 3}), room);

    const Instant t1 = Instant::fromSeconds(100);
    const Instant t2 = Instant::fromSeconds(200);
    EXPECT_EQ(room.copyWith({.viewerLastActivityAt = t1}).activityAt(), t1);
    EXPECT_EQ(room.copyWith({.lastMessageAt = t2, .viewerLastActivityAt = t1}).activityAt(), t2);
    EXPECT_EQ(room.activityAt(), std::nullopt);

    ChatRoom wa = room;
    wa.externalSource = QStringLiteral("whatsapp");
    EXPECT_TRUE(wa.isWhatsAppChat());
    EXPECT_TRUE(wa.isExternalChat());
    EXPECT_FALSE(room.isExternalChat());
    EXPECT_TRUE(room.copyWith({.viewerAccessLevel = QStringLiteral("view")}).viewerIsViewOnly());
    EXPECT_TRUE(room.copyWith({.lastMessageSenderKind = QStringLiteral("agent")}).lastMessageSentByAgent());
}

} // namespace tolvik
