#include "models/chat/rooms/chat_room.h"

#include "core/chat/chat_wire_readers.h"
#include "models/common/apply_change.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHash>

namespace tolvik {
namespace {

[[noreturn]] void roomFieldError(std::string_view key, const char* expected)
{
    throw ChatFormatError("room " + std::string(key) + " is not " + expected);
}

std::optional<QString> roomText(const Json& map, std::string_view key)
{
    const Json* value = JsonRead::field(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        roomFieldError(key, "text");
    return JsonRead::text(*value);
}

std::optional<bool> roomBool(const Json& map, std::string_view key)
{
    const Json* value = JsonRead::field(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        roomFieldError(key, "a boolean");
    return value->get<bool>();
}

std::optional<qint64> roomCount(const Json& map, std::string_view key)
{
    const Json* value = JsonRead::field(map, key);
    if (!value)
        return std::nullopt;
    const auto count = JsonRead::integer(*value);
    if (!count)
        roomFieldError(key, "an integer");
    return count;
}

std::optional<qint64> roomTruncated(const Json& map, std::string_view key)
{
    return JsonRead::truncatedInteger(map, key);
}

Instant roomRequiredTime(const Json& map, std::string_view key)
{
    const auto text = roomText(map, key);
    if (!text)
        roomFieldError(key, "text");
    return parseServerUtc(*text);
}

std::optional<Instant> roomOptionalTime(const Json& map, std::string_view key)
{
    const auto text = roomText(map, key);
    if (!text)
        return std::nullopt;
    return parseServerUtc(*text);
}

// Read only when text; then strictly.
std::optional<Instant> roomTimeIfText(const Json& map, std::string_view key)
{
    const auto text = JsonRead::text(map, key);
    if (!text)
        return std::nullopt;
    return parseServerUtc(*text);
}

std::optional<QStringList> roomStringList(const Json& map, std::string_view key)
{
    const Json* value = JsonRead::field(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_array())
        roomFieldError(key, "a list of texts");
    QStringList out;
    for (const Json& item : *value) {
        if (!item.is_string())
            roomFieldError(key, "a list of texts");
        out.append(qStringFromUtf8(item.get_ref<const std::string&>()));
    }
    return out;
}

} // namespace

ChatRoom::ChatRoom() = default;
ChatRoom::ChatRoom(const ChatRoom&) = default;
ChatRoom::ChatRoom(ChatRoom&&) noexcept = default;
ChatRoom& ChatRoom::operator=(const ChatRoom&) = default;
ChatRoom& ChatRoom::operator=(ChatRoom&&) noexcept = default;
ChatRoom::~ChatRoom() = default;

QMap<QString, bool> ChatRoom::defaultNotificationSettings()
{
    return {{QStringLiteral("all_messages"), true},
            {QStringLiteral("mentions_only"), false},
            {QStringLiteral("muted"), false}};
}

std::optional<QMap<QString, bool>> decodeNotificationSettings(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    std::optional<Json> decoded = value;
    if (value.is_string())
        decoded = tryJsonDecode(qStringFromUtf8(value.get_ref<const std::string&>()));
    QMap<QString, bool> settings;
    if (!decoded || !decoded->is_object())
        return settings;
    for (const auto& [key, setting] : decoded->items())
        settings.insert(qStringFromUtf8(key), setting.is_boolean() && setting.get<bool>());
    return settings;
}

ChatRoom ChatRoom::fromMap(const Json& map)
{
    ChatRoom r;
    const auto id = roomText(map, "id");
    if (!id)
        throw ChatFormatError("room without a text id");
    r.id = *id;
    r.name = roomText(map, "name");
    r.description = roomText(map, "description");
    r.avatarUrl = roomText(map, "avatar_url");
    r.type = readChatRoomType(map);
    r.isPrivate = roomBool(map, "is_private").value_or(true);
    r.visibility = roomVisibilityFromString(JsonRead::text(map, "visibility"));
    r.participantIds = roomStringList(map, "participant_ids").value_or(QStringList());
    r.adminIds = roomStringList(map, "admin_ids").value_or(QStringList());
    r.teamId = roomText(map, "team_id");
    r.taskId = roomText(map, "task_id");
    r.documentId = roomText(map, "document_id");
    r.pinnedDocumentId = roomText(map, "pinned_document_id");
    r.lastMessageId = roomText(map, "last_message_id");
    r.lastMessageAt = roomOptionalTime(map, "last_message_at");
    r.lastMessageContent = roomText(map, "last_message_content");
    r.lastMessageSender = roomText(map, "last_message_sender");
    r.lastMessageSenderId = roomText(map, "last_message_sender_id");
    r.lastMessageSenderKind = roomText(map, "last_message_sender_kind");
    r.messageCount = roomCount(map, "message_count").value_or(0);
    r.unreadCount = roomCount(map, "unread_count").value_or(0);
    r.unreadMentionCount = roomCount(map, "unread_mention_count").value_or(0);
    r.allowAiAssistant = roomBool(map, "allow_ai_assistant").value_or(true);
    r.notificationSettings = QMap<QString, bool>();
    if (const Json* settings = JsonRead::field(map, "notification_settings"))
        r.notificationSettings = decodeNotificationSettings(*settings).value_or(QMap<QString, bool>());
    r.notificationLevel = roomText(map, "notification_level");
    r.createdBy = roomText(map, "created_by").value_or(QString());
    r.createdAt = roomRequiredTime(map, "created_at");
    r.updatedAt = roomRequiredTime(map, "updated_at");
    r.gmailThreadId = roomText(map, "gmail_thread_id");
    if (const Json* gmailUser = JsonRead::field(map, "gmail_user_id"))
        r.gmailUserId = displayText(*gmailUser);
    r.mailSubject = roomText(map, "mail_subject");
    r.participantEmails = roomStringList(map, "participant_emails");
    r.mailSource = roomText(map, "mail_source");
    r.mailAggregationType = roomText(map, "mail_aggregation_type");
    r.googleEmail = roomText(map, "google_email");
    r.externalSource = roomText(map, "external_source");
    r.whatsappJid = roomText(map, "whatsapp_jid");
    r.whatsappChatType = roomText(map, "whatsapp_chat_type");
    r.hasExternalParticipants = isTrueOrOne(map, "has_external_participants");
    r.internalMemberCount = roomTruncated(map, "internal_member_count").value_or(0);
    r.hasEmailGuests = isTrueOrOne(map, "has_email_guests");
    r.hasInboundEmail = isTrueOrOne(map, "has_inbound_email");
    r.hasOutboundEmail = isTrueOrOne(map, "has_outbound_email");
    r.markedUnread = isTrueOrOne(map, "marked_unread");
    r.isArchived = isTrueOrOne(map, "is_archived");
    r.lastMessageAudience = roomText(map, "last_message_audience");
    r.viewerLastActivityAt = roomOptionalTime(map, "viewer_last_activity_at");
    r.isPending = false;
    r.parentRoomId = roomText(map, "parent_room_id");
    r.rootRoomId = roomText(map, "root_room_id");
    r.sourceMessageId = roomText(map, "source_message_id");
    r.asideOfMessageId = roomText(map, "aside_of_message_id");
    r.threadDepth = roomCount(map, "thread_depth").value_or(0);
    r.isFollowing = roomBool(map, "is_following").value_or(false);
    r.inheritsMembership = roomBool(map, "inherits_membership").value_or(true);
    r.replyCount = roomTruncated(map, "reply_count");
    r.replyCountAt = roomTimeIfText(map, "reply_count_at");
    r.replyCountSeq = roomTruncated(map, "reply_count_seq");
    r.viewerMayShare = roomBool(map, "viewer_may_share");
    r.viewerMayManage = roomBool(map, "viewer_may_manage");
    r.viewerMayRename = roomBool(map, "viewer_may_rename");
    r.viewerBlockedByPeer = roomBool(map, "viewer_blocked_by_peer");
    r.viewerBlocksPeer = roomBool(map, "viewer_blocks_peer");
    r.viewerAccessLevel = roomText(map, "viewer_access_level");
    r.leftAt = roomTimeIfText(map, "left_at");
    if (const Json* members = JsonRead::field(map, "direct_members"))
        r.directMembers = DirectMember::listFrom(*members);
    if (const Json* section = JsonRead::field(map, "list_section"))
        r.listSection = chatListSectionFromWire(*section);
    if (const Json* section = JsonRead::field(map, "default_list_section"))
        r.defaultListSection = chatListSectionFromWire(*section);
    r.hasEventSources = isTrueOrOne(map, "has_event_sources");
    if (const Json* embed = JsonRead::field(map, "embed"))
        r.embed = EmbedRoomInfo::from(*embed);
    // Metadata as JSON text is not decoded here; the cache row reader hands an object.
    const Json* metadata = JsonRead::object(map, "metadata");
    r.mirrorKnown = metadata != nullptr;
    if (metadata) {
        if (const Json* record = JsonRead::field(*metadata, "embed_record"))
            r.embedRecord = EmbedThreadRecord::from(*record);
        if (const Json* mirror = JsonRead::field(*metadata, "mirror"))
            r.mirror = RoomMirror::from(*mirror);
    }
    return r;
}

ChatRoom ChatRoom::copyWith(const Changes& c) const
{
    ChatRoom r = *this;
    applyChange(r.name, c.name);
    applyChange(r.visibility, c.visibility);
    applyChange(r.participantIds, c.participantIds);
    applyChange(r.adminIds, c.adminIds);
    applyChange(r.lastMessageId, c.lastMessageId);
    applyChange(r.lastMessageAt, c.lastMessageAt);
    applyChange(r.lastMessageContent, c.lastMessageContent);
    applyChange(r.lastMessageSender, c.lastMessageSender);
    applyChange(r.lastMessageSenderId, c.lastMessageSenderId);
    applyChange(r.lastMessageSenderKind, c.lastMessageSenderKind);
    applyChange(r.unreadCount, c.unreadCount);
    applyChange(r.unreadMentionCount, c.unreadMentionCount);
    applyChange(r.notificationSettings, c.notificationSettings);
    applyChange(r.notificationLevel, c.notificationLevel);
    applyChange(r.updatedAt, c.updatedAt);
    applyChange(r.gmailThreadId, c.gmailThreadId);
    applyChange(r.gmailUserId, c.gmailUserId);
    applyChange(r.mailSubject, c.mailSubject);
    applyChange(r.participantEmails, c.participantEmails);
    applyChange(r.mailSource, c.mailSource);
    applyChange(r.mailAggregationType, c.mailAggregationType);
    applyChange(r.googleEmail, c.googleEmail);
    applyChange(r.whatsappJid, c.whatsappJid);
    applyChange(r.whatsappChatType, c.whatsappChatType);
    applyChange(r.hasExternalParticipants, c.hasExternalParticipants);
    applyChange(r.hasEmailGuests, c.hasEmailGuests);
    applyChange(r.markedUnread, c.markedUnread);
    applyChange(r.isArchived, c.isArchived);
    applyChange(r.lastMessageAudience, c.lastMessageAudience);
    applyChange(r.viewerLastActivityAt, c.viewerLastActivityAt);
    applyChange(r.isFollowing, c.isFollowing);
    applyChange(r.inheritsMembership, c.inheritsMembership);
    applyChange(r.replyCount, c.replyCount);
    applyChange(r.replyCountAt, c.replyCountAt);
    applyChange(r.replyCountSeq, c.replyCountSeq);
    applyChange(r.viewerMayShare, c.viewerMayShare);
    applyChange(r.viewerMayManage, c.viewerMayManage);
    applyChange(r.viewerMayRename, c.viewerMayRename);
    applyChange(r.viewerBlockedByPeer, c.viewerBlockedByPeer);
    applyChange(r.viewerBlocksPeer, c.viewerBlocksPeer);
    applyChange(r.viewerAccessLevel, c.viewerAccessLevel);
    applyChange(r.leftAt, c.leftAt);
    applyChange(r.directMembers, c.directMembers);
    applyChange(r.defaultListSection, c.defaultListSection);
    if (c.clearListSection)
        r.listSection.reset();
    else
        applyChange(r.listSection, c.listSection);
    if (c.mirror) {
        r.mirror = c.mirror;
        r.mirrorKnown = true;
    }
    return r;
}

std::optional<Instant> ChatRoom::activityAt() const
{
    return laterOf(lastMessageAt, viewerLastActivityAt);
}

bool ChatRoom::isExternalChat() const
{
    return externalSource && !externalSource->isEmpty();
}

bool ChatRoom::isWhatsAppChat() const
{
    return externalSource == QLatin1String("whatsapp");
}

bool ChatRoom::viewerIsViewOnly() const
{
    return viewerAccessLevel == QLatin1String("view");
}

bool ChatRoom::lastMessageSentByAgent() const
{
    return lastMessageSenderKind == QLatin1String("agent");
}

bool ChatRoom::operator==(const ChatRoom& o) const
{
    return id == o.id && name == o.name && description == o.description && avatarUrl == o.avatarUrl
           && type == o.type && isPrivate == o.isPrivate && visibility == o.visibility
           && participantIds == o.participantIds && adminIds == o.adminIds && teamId == o.teamId
           && taskId == o.taskId && documentId == o.documentId && pinnedDocumentId == o.pinnedDocumentId
           && lastMessageId == o.lastMessageId && lastMessageAt == o.lastMessageAt
           && lastMessageContent == o.lastMessageContent && lastMessageSender == o.lastMessageSender
           && lastMessageSenderId == o.lastMessageSenderId && lastMessageSenderKind == o.lastMessageSenderKind
           && messageCount == o.messageCount && unreadCount == o.unreadCount
           && unreadMentionCount == o.unreadMentionCount && allowAiAssistant == o.allowAiAssistant
           && notificationSettings == o.notificationSettings && notificationLevel == o.notificationLevel
           && createdBy == o.createdBy && createdAt == o.createdAt && updatedAt == o.updatedAt
           && gmailThreadId == o.gmailThreadId && gmailUserId == o.gmailUserId && mailSubject == o.mailSubject
           && participantEmails == o.participantEmails && mailSource == o.mailSource
           && mailAggregationType == o.mailAggregationType && googleEmail == o.googleEmail
           && hasExternalParticipants == o.hasExternalParticipants && internalMemberCount == o.internalMemberCount
           && hasEmailGuests == o.hasEmailGuests && hasInboundEmail == o.hasInboundEmail
           && hasOutboundEmail == o.hasOutboundEmail && markedUnread == o.markedUnread && isArchived == o.isArchived
           && lastMessageAudience == o.lastMessageAudience && viewerLastActivityAt == o.viewerLastActivityAt
           && parentRoomId == o.parentRoomId && rootRoomId == o.rootRoomId && sourceMessageId == o.sourceMessageId
           && asideOfMessageId == o.asideOfMessageId && threadDepth == o.threadDepth && isFollowing == o.isFollowing
           && inheritsMembership == o.inheritsMembership && replyCount == o.replyCount
           && replyCountAt == o.replyCountAt && replyCountSeq == o.replyCountSeq
           && viewerMayShare == o.viewerMayShare && viewerMayManage == o.viewerMayManage
           && viewerMayRename == o.viewerMayRename && viewerBlockedByPeer == o.viewerBlockedByPeer
           && viewerBlocksPeer == o.viewerBlocksPeer && viewerAccessLevel == o.viewerAccessLevel
           && leftAt == o.leftAt && directMembers == o.directMembers && listSection == o.listSection
           && defaultListSection == o.defaultListSection && hasEventSources == o.hasEventSources
           && embed == o.embed && embedRecord == o.embedRecord && mirror == o.mirror;
}

size_t qHash(const ChatRoom& r, size_t seed)
{
    const auto micros = [](const std::optional<Instant>& instant) { return instant ? instant->micros() : qint64(-1); };
    const auto section = [](const std::optional<ChatListSection>& s) { return s ? int(*s) : -1; };
    return qHashMulti(seed, r.id, r.name.value_or(QString()), int(r.type), r.lastMessageId.value_or(QString()),
                      micros(r.lastMessageAt), r.lastMessageContent.value_or(QString()), r.messageCount,
                      r.unreadCount, r.unreadMentionCount, r.markedUnread, r.updatedAt.micros(),
                      r.teamId.value_or(QString()), r.taskId.value_or(QString()), r.parentRoomId.value_or(QString()),
                      r.isFollowing, section(r.listSection), section(r.defaultListSection));
}

} // namespace tolvik

template class QList<tolvik::ChatRoom>;
