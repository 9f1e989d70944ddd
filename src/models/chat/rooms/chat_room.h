#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/direct_member.h"
#include "models/chat/rooms/embed_room_records.h"
#include "utils/json/json_fwd.h"
#include "utils/memory/optional_text.h"
#include "utils/time/instant.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One conversation: direct chat, group, team or project room, task or document
// room, mail or messenger room, the assistant's room, a thread, an embed room.
struct ChatRoom
{
    QString id;
    OptionalText name;
    OptionalText description;
    OptionalText avatarUrl;
    ChatRoomType type = ChatRoomType::unknown;
    bool isPrivate = true;
    RoomVisibility visibility = RoomVisibility::private_;
    QStringList participantIds;
    QStringList adminIds;
    OptionalText teamId;
    OptionalText taskId;
    OptionalText documentId;
    OptionalText pinnedDocumentId;
    OptionalText lastMessageId;
    std::optional<Instant> lastMessageAt;
    OptionalText lastMessageContent;
    OptionalText lastMessageSender;
    OptionalText lastMessageSenderId;
    OptionalText lastMessageSenderKind;
    qint64 messageCount = 0;
    qint64 unreadCount = 0;
    qint64 unreadMentionCount = 0;
    bool allowAiAssistant = true;
    QMap<QString, bool> notificationSettings = defaultNotificationSettings();
    OptionalText notificationLevel;
    QString createdBy;
    Instant createdAt;
    Instant updatedAt;
    OptionalText gmailThreadId;
    OptionalText gmailUserId;
    OptionalText mailSubject;
    std::optional<QStringList> participantEmails;
    OptionalText mailSource;
    OptionalText mailAggregationType;
    OptionalText googleEmail;
    OptionalText externalSource;
    OptionalText whatsappJid;
    OptionalText whatsappChatType;
    bool hasExternalParticipants = false;
    qint64 internalMemberCount = 0;
    bool hasEmailGuests = false;
    bool hasInboundEmail = false;
    bool hasOutboundEmail = false;
    bool markedUnread = false;
    bool isArchived = false;
    OptionalText lastMessageAudience;
    std::optional<Instant> viewerLastActivityAt;
    bool isPending = false; // exists only in the application so far
    OptionalText parentRoomId;
    OptionalText rootRoomId;
    OptionalText sourceMessageId;
    OptionalText asideOfMessageId;
    qint64 threadDepth = 0;
    bool isFollowing = false;
    bool inheritsMembership = true;
    std::optional<qint64> replyCount;
    std::optional<Instant> replyCountAt;
    std::optional<qint64> replyCountSeq;
    std::optional<bool> viewerMayShare;
    std::optional<bool> viewerMayManage;
    std::optional<bool> viewerMayRename;
    std::optional<bool> viewerBlockedByPeer;
    std::optional<bool> viewerBlocksPeer;
    OptionalText viewerAccessLevel; // "participate" or "view"
    std::optional<Instant> leftAt;
    std::optional<QList<DirectMember>> directMembers;
    std::optional<ChatListSection> listSection;
    std::optional<ChatListSection> defaultListSection;
    bool hasEventSources = false;
    std::optional<EmbedRoomInfo> embed;
    std::optional<EmbedThreadRecord> embedRecord;
    std::optional<RoomMirror> mirror;
    bool mirrorKnown = true; // false when the server sent no metadata

    // Out of line: the many members made these a large part of every unit that copies one.
    ChatRoom();
    ChatRoom(const ChatRoom&);
    ChatRoom(ChatRoom&&) noexcept;
    ChatRoom& operator=(const ChatRoom&);
    ChatRoom& operator=(ChatRoom&&) noexcept;
    ~ChatRoom();

    // {"all_messages": true, "mentions_only": false, "muted": false}
    static QMap<QString, bool> defaultNotificationSettings();

    // From the backend's room JSON or a cache row's map. Throws ChatFormatError
    // without a text "id", "created_at" or "updated_at", on a time that does not
    // parse, or on a value of the wrong type.
    static ChatRoom fromMap(const Json& map);

    // An absent value keeps the field. Passing `mirror` marks it known.
    struct Changes
    {
        std::optional<QString> name;
        std::optional<RoomVisibility> visibility;
        std::optional<QStringList> participantIds;
        std::optional<QStringList> adminIds;
        std::optional<QString> lastMessageId;
        std::optional<Instant> lastMessageAt;
        std::optional<QString> lastMessageContent;
        std::optional<QString> lastMessageSender;
        std::optional<QString> lastMessageSenderId;
        std::optional<QString> lastMessageSenderKind;
        std::optional<qint64> unreadCount;
        std::optional<qint64> unreadMentionCount;
        std::optional<QMap<QString, bool>> notificationSettings;
        std::optional<QString> notificationLevel;
        std::optional<Instant> updatedAt;
        std::optional<QString> gmailThreadId;
        std::optional<QString> gmailUserId;
        std::optional<QString> mailSubject;
        std::optional<QStringList> participantEmails;
        std::optional<QString> mailSource;
        std::optional<QString> mailAggregationType;
        std::optional<QString> googleEmail;
        std::optional<QString> whatsappJid;
        std::optional<QString> whatsappChatType;
        std::optional<bool> hasExternalParticipants;
        std::optional<bool> hasEmailGuests;
        std::optional<bool> markedUnread;
        std::optional<bool> isArchived;
        std::optional<QString> lastMessageAudience;
        std::optional<Instant> viewerLastActivityAt;
        std::optional<bool> isFollowing;
        std::optional<bool> inheritsMembership;
        std::optional<qint64> replyCount;
        std::optional<Instant> replyCountAt;
        std::optional<qint64> replyCountSeq;
        std::optional<bool> viewerMayShare;
        std::optional<bool> viewerMayManage;
        std::optional<bool> viewerMayRename;
        std::optional<bool> viewerBlockedByPeer;
        std::optional<bool> viewerBlocksPeer;
        std::optional<QString> viewerAccessLevel;
        std::optional<Instant> leftAt;
        std::optional<QList<DirectMember>> directMembers;
        std::optional<ChatListSection> listSection;
        std::optional<ChatListSection> defaultListSection;
        std::optional<RoomMirror> mirror;
        bool clearListSection = false; // wins over `listSection`
    };
    ChatRoom copyWith(const Changes& changes) const;

    // The later of the last message and the viewer's own last activity.
    std::optional<Instant> activityAt() const;
    bool isExternalChat() const;
    bool isWhatsAppChat() const;
    bool viewerIsViewOnly() const;
    bool lastMessageSentByAgent() const;

    // Every field but externalSource, whatsappJid, whatsappChatType, isPending and mirrorKnown.
    bool operator==(const ChatRoom& other) const;
};

size_t qHash(const ChatRoom& room, size_t seed = 0);

// None for none; JSON text is decoded (malformed: empty map); a non-object gives
// an empty map; each value is true only for the boolean true.
std::optional<QMap<QString, bool>> decodeNotificationSettings(const Json& value);

} // namespace tolvik

// Lists of these are everywhere; their members compile once, in chat_room.cpp.
extern template class QList<tolvik::ChatRoom>;
