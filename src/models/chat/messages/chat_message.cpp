#include "models/chat/messages/chat_message.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/media/chat_media_url.h"
#include "models/common/apply_change.h"
#include "models/common/optional_map_values.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QHash>

namespace tolvik {
namespace {

// The backend's nested sender snapshot loses to the flat keys when the name
// and avatar were pinned at send time (agents, inbound messenger messages).
bool readSenderSnapshotPinned(const Json& map)
{
    if (JsonRead::boolean(map, "sender_snapshot_pinned") == true)
        return true;
    if (JsonRead::text(map, "whatsapp_direction") == QLatin1String("inbound"))
        return true;
    if (readActorField(map, {"kind"}) == QLatin1String("agent"))
        return true;
    return JsonRead::text(map, "sender_actor_kind") == QLatin1String("agent");
}

std::optional<QString> readPinnableSenderField(const Json& map, bool pinned, std::string_view flatKey,
                                               std::initializer_list<std::string_view> snapshotKeys)
{
    if (pinned) {
        if (auto flat = readString(map, {flatKey}))
            return flat;
        return readActorField(map, snapshotKeys);
    }
    if (auto fromSnapshot = readActorField(map, snapshotKeys))
        return fromSnapshot;
    return readString(map, {flatKey});
}

} // namespace

ChatMessage::ChatMessage() = default;
ChatMessage::ChatMessage(const ChatMessage&) = default;
ChatMessage::ChatMessage(ChatMessage&&) noexcept = default;
ChatMessage& ChatMessage::operator=(const ChatMessage&) = default;
ChatMessage& ChatMessage::operator=(ChatMessage&&) noexcept = default;
ChatMessage::~ChatMessage() = default;

std::optional<QString> readSenderExternalIdentityId(const Json& map)
{
    if (readActorField(map, {"kind"}) == QLatin1String("external")) {
        if (auto id = readActorField(map, {"id", "actor_id"}))
            return id;
    }
    return readString(map, {"sender_external_identity_id"});
}

std::optional<QString> readSenderName(const Json& map)
{
    return readPinnableSenderField(map, readSenderSnapshotPinned(map), "sender_name", {"display_name", "name"});
}

std::optional<QString> readSenderAvatar(const Json& map)
{
    return readPinnableSenderField(map, readSenderSnapshotPinned(map), "sender_avatar", {"avatar_url", "avatar"});
}

namespace {

std::optional<QString> readSenderOwnerUserId(const Json& map)
{
    if (!isAgentActor(readActorKind(map)))
        return std::nullopt;
    if (auto owner = readActorField(map, {"owner_user_id"}))
        return owner;
    return readString(map, {"sender_owner_user_id"});
}

bool readSenderPurposeBuilt(const Json& map, const std::optional<QString>& externalId,
                            const std::optional<QString>& actorKind)
{
    if (isTrueOrOne(map, "sender_purpose_built"))
        return true;
    if (externalId || !isAgentActor(actorKind))
        return false;
    const Json* snapshot = findActorSnapshot(map);
    return snapshot && JsonRead::boolean(*snapshot, "is_default") == false;
}

std::optional<Json> parseMessageMetadata(const Json& map, std::string_view key)
{
    const Json* value = JsonRead::field(map, key);
    if (!value)
        return std::nullopt;
    if (value->is_object())
        return *value;
    const auto text = JsonRead::text(*value);
    if (!text || text->isEmpty())
        return std::nullopt;
    auto decoded = tryJsonDecode(*text);
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    return decoded;
}

std::optional<QString> readSenderVendor(const Json& map, const std::optional<QString>& externalId,
                                        const std::optional<Json>& metadata)
{
    if (!externalId)
        return std::nullopt;
    std::optional<QString> vendor = readActorField(map, {"vendor"});
    if (!vendor && metadata) {
        if (const Json* vendorMessage = JsonRead::object(*metadata, "vendor_message"))
            vendor = JsonRead::text(*vendorMessage, "vendor");
    }
    // The vendor table has one row: "slack" -> "Slack".
    if (vendor == QLatin1String("slack"))
        return vendor;
    return std::nullopt;
}

std::optional<QString> readAuthorityField(const Json& map, std::initializer_list<std::string_view> blockKeys,
                                          std::string_view flatKey)
{
    if (const Json* authority = JsonRead::object(map, "authority")) {
        if (auto value = readString(*authority, blockKeys))
            return value;
    }
    return readString(map, {flatKey});
}

std::optional<QList<ChatMessageAction>> parseMessageActions(const Json& map)
{
    const Json* value = JsonRead::field(map, "actions");
    if (!value)
        return std::nullopt;
    std::optional<Json> decoded = *value;
    if (value->is_string()) {
        const auto text = JsonRead::text(*value);
        if (text->isEmpty())
            return std::nullopt;
        decoded = tryJsonDecode(*text);
    }
    if (!decoded || !decoded->is_array() || decoded->empty())
        return std::nullopt;
    QList<ChatMessageAction> actions;
    for (const Json& item : *decoded) {
        if (!item.is_object())
            continue;
        if (auto action = ChatMessageAction::tryFromJson(item))
            actions.append(*action);
    }
    return actions;
}

std::optional<QString> messageText(const Json& map, std::string_view key)
{
    return readString(map, {key});
}

Json messageJsonText(const Json& value)
{
    return Json(toJsonString(value));
}

Json messageStringListText(const std::optional<QStringList>& list)
{
    if (!list)
        return nullptr;
    Json array = Json::array();
    for (const QString& item : *list)
        array.push_back(item);
    return messageJsonText(array);
}

} // namespace

std::optional<QString> readSenderId(const Json& map)
{
    if (auto id = readActorField(map, {"actor_id", "id", "user_id"}))
        return id;
    return readString(map, {"sender_external_identity_id", "sender_actor_id", "user_id", "sender_id"});
}

MessageReactions parseMessageReactions(const Json& value)
{
    std::optional<Json> decoded = value;
    if (value.is_string())
        decoded = tryJsonDecode(qStringFromUtf8(value.get_ref<const std::string&>()));
    MessageReactions reactions;
    if (!decoded || !decoded->is_object())
        return reactions;
    for (const auto& [key, people] : decoded->items()) {
        if (people.is_array())
            reactions.insert(qStringFromUtf8(key), JsonRead::stringList(people));
    }
    return reactions;
}

QList<MessageMention> parseMessageMentions(const Json& value)
{
    std::optional<Json> decoded = value;
    if (value.is_string()) {
        const QString text = qStringFromUtf8(value.get_ref<const std::string&>());
        if (text.isEmpty())
            return {};
        decoded = tryJsonDecode(text);
    }
    QList<MessageMention> mentions;
    if (!decoded || !decoded->is_array())
        return mentions;
    for (const Json& item : *decoded) {
        if (!item.is_object())
            continue;
        try {
            mentions.append(MessageMention::fromJson(item));
        } catch (const ChatFormatError&) {
            // An unreadable mention is skipped; the message still reads.
        }
    }
    return mentions;
}

ChatMessage ChatMessage::fromMap(const Json& map)
{
    ChatMessage m;
    const auto id = JsonRead::text(map, "id");
    if (!id)
        throw ChatFormatError("message without a text id");
    m.id = *id;
    m.roomId = messageText(map, "room_id");
    m.content = messageText(map, "content").value_or(QString());
    m.messageType = messageTypeFromWire(map.is_object() ? map.value("message_type", Json()) : Json());
    const auto fileName = messageText(map, "file_name");
    if (m.messageType == MessageType::file && fileName) {
        const qsizetype dot = fileName->lastIndexOf(u'.');
        if (isVideoExtension(dot < 0 ? *fileName : fileName->mid(dot + 1)))
            m.messageType = MessageType::video;
    }

    m.senderId = readSenderId(map).value_or(QString());
    const bool pinned = readSenderSnapshotPinned(map);
    m.senderName = readPinnableSenderField(map, pinned, "sender_name", {"display_name", "name"}).value_or(QString());
    m.senderAvatar = readPinnableSenderField(map, pinned, "sender_avatar", {"avatar_url", "avatar"});
    m.actorKind = readActorKind(map);
    m.senderExternalIdentityId = readSenderExternalIdentityId(map);
    m.senderPurposeBuilt = readSenderPurposeBuilt(map, m.senderExternalIdentityId, m.actorKind);
    m.senderOwnerUserId = readSenderOwnerUserId(map);
    m.metadata = parseMessageMetadata(map, "metadata");
    m.senderVendor = readSenderVendor(map, m.senderExternalIdentityId, m.metadata);
    m.senderAuthorityUserId = readAuthorityField(map, {"id", "user_id"}, "sender_authority_user_id");
    m.senderAuthorityName = readAuthorityField(map, {"display_name", "name"}, "sender_authority_name");
    m.senderAuthorityAvatar = readAuthorityField(map, {"avatar_url", "avatar"}, "sender_authority_avatar");
    m.generationStatus = readGenerationStatus(map);
    m.suppressPush = readField<bool>(map, "suppress_push");
    m.suppressUnread = readField<bool>(map, "suppress_unread");

    m.fileUrl = chatMediaUrl(messageText(map, "file_url"));
    m.fileName = fileName;
    m.fileSize = readInt(map, "file_size");

    const Json* createdAt = JsonRead::field(map, "created_at");
    if (!createdAt || !createdAt->is_string())
        throw ChatFormatError("message without a text created_at");
    m.createdAt = parseServerUtc(*JsonRead::text(*createdAt));
    m.updatedAt = readServerUtc(map, "updated_at");

    m.isEdited = readField<bool>(map, "is_edited").value_or(false);
    m.isDeleted = isTrueOrOne(map, "is_deleted") || isTrueOrOne(map, "deleted_for_all");
    m.replyToId = messageText(map, "reply_to_id");
    m.threadCount = readInt(map, "thread_count").value_or(0);
    if (const Json* reactions = JsonRead::field(map, "reactions"))
        m.reactions = parseMessageReactions(*reactions);
    if (const Json* mentions = JsonRead::field(map, "mentions"))
        m.mentions = parseMessageMentions(*mentions);
    m.aiContext = parseMessageMetadata(map, "ai_context");

    if (const Json* callType = JsonRead::field(map, "call_type"))
        m.callType = callTypeFromWire(*callType);
    if (const Json* callStatus = JsonRead::field(map, "call_status"))
        m.callStatus = callStatusFromWire(*callStatus);
    if (const auto seconds = readSeconds(map))
        m.callDuration = std::chrono::duration_cast<std::chrono::microseconds>(*seconds);
    if (const Json* participants = JsonRead::field(map, "call_participants"))
        m.callParticipants = readStrings(*participants);

    if (const Json* options = JsonRead::field(map, "workflow_options")) {
        if (const auto maps = readMaps(*options)) {
            QList<WorkflowOption> list;
            for (const Json& option : *maps)
                list.append(WorkflowOption::fromMap(option));
            m.workflowOptions = std::move(list);
        }
    }
    m.selectedOption = messageText(map, "selected_option");
    if (const Json* steps = JsonRead::field(map, "workflow_steps")) {
        if (const auto maps = readMaps(*steps)) {
            QList<PlanStep> list;
            for (const Json& step : *maps)
                list.append(PlanStep::fromJson(step));
            m.workflowSteps = std::move(list);
        }
    }
    if (const auto content = parseMessageMetadata(map, "ai_message_content"))
        m.aiMessageContent = AIMessageContent::fromJson(*content);

    m.isDelivered = readField<bool>(map, "is_delivered").value_or(true);
    m.isRead = readField<bool>(map, "is_read").value_or(false);
    m.readAt = readServerUtc(map, "read_at");
    m.deliveredRecipientAt = readServerUtc(map, "delivered_recipient_at");
    m.isOptimistic = readField<bool>(map, "is_optimistic").value_or(false);
    m.isForwarded = readField<bool>(map, "is_forwarded").value_or(false);
    m.isPinned = readField<bool>(map, "is_pinned").value_or(false);
    m.pinnedAt = readServerUtc(map, "pinned_at");
    m.pinnedBy = messageText(map, "pinned_by");
    m.mailSource = messageText(map, "mail_source");
    m.whatsappDirection = messageText(map, "whatsapp_direction");
    m.whatsappMessageId = messageText(map, "whatsapp_message_id");
    m.localFilePath = messageText(map, "local_file_path");
    m.downloadStatus = readInt(map, "download_status").value_or(0);
    m.serverSeqId = readInt(map, "server_seq_id");
    m.placementSeqId = readInt(map, "placement_seq_id");
    m.placedAt = readServerUtc(map, "placed_at");
    m.gmailMessageId = messageText(map, "gmail_message_id");
    if (const Json* attachments = JsonRead::field(map, "mail_attachments"))
        m.mailAttachments = readMaps(*attachments);
    m.mailSubject = messageText(map, "mail_subject");
    if (const Json* emails = JsonRead::field(map, "mail_to_emails"))
        m.mailToEmails = readStrings(*emails);
    m.gmailThreadId = messageText(map, "gmail_thread_id");
    m.audience = messageText(map, "audience").value_or(QStringLiteral("internal"));
    if (const Json* privateTo = JsonRead::field(map, "private_to"))
        m.privateTo = readStrings(*privateTo);
    m.sourceInternalMessageId = messageText(map, "source_internal_message_id");
    m.movedFromRoomId = messageText(map, "moved_from_room_id");
    m.movedAt = readServerUtc(map, "moved_at");
    m.movedByActorId = messageText(map, "moved_by_actor_id");
    m.placedByActorId = messageText(map, "placed_by_actor_id");
    m.status = messageStatusFromWire(map.is_object() ? map.value("status", Json()) : Json());
    m.retryCount = readInt(map, "retry_count").value_or(0);
    m.actions = parseMessageActions(map);
    return m;
}

std::optional<ChatMessage> ChatMessage::tryFromServer(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    Json copy = value;
    for (const char* localOnly : {"status", "retry_count", "is_optimistic", "local_file_path", "download_status"})
        copy.erase(localOnly);
    if (!readString(copy, {"id"}) || !readServerUtc(copy, "created_at"))
        return std::nullopt;
    const auto fileUrl = receivedMediaUrl(copy.value("file_url", Json()));
    copy["file_url"] = fileUrl ? Json(*fileUrl) : Json(nullptr);
    try {
        return fromMap(copy);
    } catch (const ChatFormatError&) {
        return std::nullopt;
    }
}

Json ChatMessage::toMap() const
{
    const bool external = senderExternalIdentityId.has_value();
    Json map = Json::object();
    map["id"] = id;
    map["room_id"] = optionalTextValue(roomId);
    map["user_id"] = external ? Json(nullptr) : Json(senderId);
    map["sender_actor_id"] = external ? Json(nullptr) : Json(senderId);
    map["sender_external_identity_id"] = optionalTextValue(senderExternalIdentityId);
    map["sender_authority_user_id"] = optionalTextValue(senderAuthorityUserId);
    map["sender_authority_name"] = optionalTextValue(senderAuthorityName);
    map["sender_authority_avatar"] = optionalTextValue(senderAuthorityAvatar);
    map["actor_kind"] = optionalTextValue(actorKind);
    map["sender_purpose_built"] = senderPurposeBuilt ? Json(1) : Json(nullptr);
    map["sender_owner_user_id"] = optionalTextValue(senderOwnerUserId);
    map["generation_status"] = optionalTextValue(generationStatusWireValue(generationStatus));
    map["content"] = content;
    map["created_at"] = formatWireTime(createdAt);
    map["updated_at"] = optionalTimeValue(updatedAt);
    map["message_type"] = messageTypeName(messageType);
    map["sender_name"] = senderName;
    map["sender_avatar"] = optionalTextValue(senderAvatar);
    map["file_url"] = optionalTextValue(fileUrl);
    map["file_name"] = optionalTextValue(fileName);
    map["file_size"] = fileSize ? Json(*fileSize) : Json(nullptr);
    map["reply_to_id"] = optionalTextValue(replyToId);
    map["is_edited"] = isEdited;
    map["deleted_for_all"] = isDeleted;
    map["thread_count"] = threadCount;
    if (reactions.isEmpty()) {
        map["reactions"] = nullptr;
    } else {
        Json object = Json::object();
        for (auto it = reactions.cbegin(); it != reactions.cend(); ++it) {
            Json people = Json::array();
            for (const QString& person : it.value())
                people.push_back(person);
            object[it.key().toStdString()] = std::move(people);
        }
        map["reactions"] = messageJsonText(object);
    }
    if (mentions.isEmpty()) {
        map["mentions"] = nullptr;
    } else {
        Json list = Json::array();
        for (const MessageMention& mention : mentions)
            list.push_back(mention.toJson());
        map["mentions"] = messageJsonText(list);
    }
    map["ai_context"] = aiContext ? messageJsonText(*aiContext) : Json(nullptr);
    map["metadata"] = metadata ? messageJsonText(*metadata) : Json(nullptr);
    map["call_type"] = callType ? Json(callTypeName(*callType)) : Json(nullptr);
    map["call_status"] = callStatus ? Json(callStatusName(*callStatus)) : Json(nullptr);
    map["call_duration"] =
        callDuration ? Json(qint64(std::chrono::duration_cast<std::chrono::seconds>(*callDuration).count()))
                     : Json(nullptr);
    map["call_participants"] = messageStringListText(callParticipants);
    if (workflowOptions) {
        Json list = Json::array();
        for (const WorkflowOption& option : *workflowOptions)
            list.push_back(option.toMap());
        map["workflow_options"] = messageJsonText(list);
    } else {
        map["workflow_options"] = nullptr;
    }
    map["selected_option"] = optionalTextValue(selectedOption);
    if (workflowSteps) {
        Json list = Json::array();
        for (const PlanStep& step : *workflowSteps)
            list.push_back(step.toJson());
        map["workflow_steps"] = messageJsonText(list);
    } else {
        map["workflow_steps"] = nullptr;
    }
    map["ai_message_content"] = aiMessageContent ? messageJsonText(aiMessageContent->toJson()) : Json(nullptr);
    map["is_delivered"] = isDelivered;
    map["is_read"] = isRead;
    map["read_at"] = optionalTimeValue(readAt);
    map["delivered_recipient_at"] = optionalTimeValue(deliveredRecipientAt);
    map["is_optimistic"] = isOptimistic;
    map["is_forwarded"] = isForwarded;
    map["is_pinned"] = isPinned;
    map["pinned_at"] = optionalTimeValue(pinnedAt);
    map["pinned_by"] = optionalTextValue(pinnedBy);
    map["mail_source"] = optionalTextValue(mailSource);
    map["gmail_message_id"] = optionalTextValue(gmailMessageId);
    if (mailAttachments) {
        Json list = Json::array();
        for (const Json& attachment : *mailAttachments)
            list.push_back(attachment);
        map["mail_attachments"] = messageJsonText(list);
    } else {
        map["mail_attachments"] = nullptr;
    }
    map["mail_subject"] = optionalTextValue(mailSubject);
    map["mail_to_emails"] = messageStringListText(mailToEmails);
    map["gmail_thread_id"] = optionalTextValue(gmailThreadId);
    map["audience"] = audience;
    map["private_to"] = messageStringListText(privateTo);
    map["source_internal_message_id"] = optionalTextValue(sourceInternalMessageId);
    map["moved_from_room_id"] = optionalTextValue(movedFromRoomId);
    map["moved_at"] = optionalTimeValue(movedAt);
    map["moved_by_actor_id"] = optionalTextValue(movedByActorId);
    map["status"] = messageStatusName(status);
    map["retry_count"] = retryCount;
    if (actions && !actions->isEmpty()) {
        Json list = Json::array();
        for (const ChatMessageAction& action : *actions)
            list.push_back(action.toJson());
        map["actions"] = messageJsonText(list);
    } else {
        map["actions"] = nullptr;
    }
    map["whatsapp_direction"] = optionalTextValue(whatsappDirection);
    map["whatsapp_message_id"] = optionalTextValue(whatsappMessageId);
    map["local_file_path"] = optionalTextValue(localFilePath);
    map["download_status"] = downloadStatus;
    map["server_seq_id"] = serverSeqId ? Json(*serverSeqId) : Json(nullptr);
    return map;
}

ChatMessage ChatMessage::copyWith(const Changes& c) const
{
    ChatMessage m = *this;
    applyChange(m.id, c.id);
    applyChange(m.roomId, c.roomId);
    applyChange(m.content, c.content);
    applyChange(m.senderAuthorityUserId, c.senderAuthorityUserId);
    applyChange(m.senderAuthorityName, c.senderAuthorityName);
    applyChange(m.senderAuthorityAvatar, c.senderAuthorityAvatar);
    if (c.clearFile) {
        m.fileUrl.reset();
        m.fileName.reset();
        m.fileSize.reset();
    } else {
        applyChange(m.fileUrl, c.fileUrl);
        applyChange(m.fileName, c.fileName);
        applyChange(m.fileSize, c.fileSize);
    }
    applyChange(m.updatedAt, c.updatedAt);
    applyChange(m.isDeleted, c.isDeleted);
    applyChange(m.reactions, c.reactions);
    applyChange(m.metadata, c.metadata);
    applyChange(m.isDelivered, c.isDelivered);
    applyChange(m.isRead, c.isRead);
    applyChange(m.readAt, c.readAt);
    applyChange(m.deliveredRecipientAt, c.deliveredRecipientAt);
    applyChange(m.isOptimistic, c.isOptimistic);
    applyChange(m.isPinned, c.isPinned);
    applyChange(m.pinnedAt, c.pinnedAt);
    applyChange(m.pinnedBy, c.pinnedBy);
    applyChange(m.audience, c.audience);
    applyChange(m.privateTo, c.privateTo);
    applyChange(m.movedFromRoomId, c.movedFromRoomId);
    applyChange(m.movedAt, c.movedAt);
    applyChange(m.status, c.status);
    applyChange(m.retryCount, c.retryCount);
    if (c.clearActions)
        m.actions.reset();
    else
        applyChange(m.actions, c.actions);
    if (c.clearServerSeqId)
        m.serverSeqId.reset();
    else
        applyChange(m.serverSeqId, c.serverSeqId);
    if (c.clearPlacement) {
        m.placedByActorId.reset();
        m.placementSeqId = c.placementSeqId;
        m.placedAt = c.placedAt;
    } else {
        applyChange(m.placementSeqId, c.placementSeqId);
        applyChange(m.placedAt, c.placedAt);
    }
    applyChange(m.clientKey, c.clientKey);
    return m;
}

ChatMessage ChatMessage::withStatusAdvanced(MessageStatus incoming) const
{
    const MessageStatus next = advanceMessageStatus(status, incoming);
    if (next == MessageStatus::read) {
        const Instant now = Clock::instance().now();
        ChatMessage m = *this;
        m.status = next;
        m.isRead = true;
        m.isDelivered = true;
        m.readAt = readAt.value_or(now);
        m.deliveredRecipientAt = deliveredRecipientAt.value_or(now);
        return m;
    }
    if (next == MessageStatus::delivered) {
        ChatMessage m = *this;
        m.status = next;
        m.isDelivered = true;
        m.deliveredRecipientAt = deliveredRecipientAt.value_or(Clock::instance().now());
        return m;
    }
    if (next == status)
        return *this;
    ChatMessage m = *this;
    m.status = next;
    return m;
}

bool ChatMessage::operator==(const ChatMessage& o) const
{
    return id == o.id && roomId == o.roomId && content == o.content && generationStatus == o.generationStatus
           && messageType == o.messageType && senderId == o.senderId && senderName == o.senderName
           && senderAvatar == o.senderAvatar && senderPurposeBuilt == o.senderPurposeBuilt
           && senderOwnerUserId == o.senderOwnerUserId && senderVendor == o.senderVendor
           && senderAuthorityUserId == o.senderAuthorityUserId && senderAuthorityName == o.senderAuthorityName
           && senderAuthorityAvatar == o.senderAuthorityAvatar && fileUrl == o.fileUrl && fileName == o.fileName
           && fileSize == o.fileSize && createdAt == o.createdAt && updatedAt == o.updatedAt && isEdited == o.isEdited
           && replyToId == o.replyToId && threadCount == o.threadCount && reactions == o.reactions
           && mentions == o.mentions && aiContext == o.aiContext && metadata == o.metadata && callType == o.callType
           && callStatus == o.callStatus && callDuration == o.callDuration && callParticipants == o.callParticipants
           && workflowOptions == o.workflowOptions && selectedOption == o.selectedOption
           && workflowSteps == o.workflowSteps && aiMessageContent == o.aiMessageContent
           && isDelivered == o.isDelivered && isRead == o.isRead && readAt == o.readAt
           && deliveredRecipientAt == o.deliveredRecipientAt && isOptimistic == o.isOptimistic
           && isForwarded == o.isForwarded && isPinned == o.isPinned && pinnedAt == o.pinnedAt
           && pinnedBy == o.pinnedBy && mailSource == o.mailSource && gmailMessageId == o.gmailMessageId
           && mailAttachments == o.mailAttachments && mailSubject == o.mailSubject && mailToEmails == o.mailToEmails
           && gmailThreadId == o.gmailThreadId && status == o.status && retryCount == o.retryCount
           && actions == o.actions && whatsappDirection == o.whatsappDirection
           && whatsappMessageId == o.whatsappMessageId && movedFromRoomId == o.movedFromRoomId
           && movedAt == o.movedAt && movedByActorId == o.movedByActorId && placedByActorId == o.placedByActorId
           && audience == o.audience && privateTo == o.privateTo && serverSeqId == o.serverSeqId
           && placementSeqId == o.placementSeqId && placedAt == o.placedAt;
}

size_t qHash(const ChatMessage& m, size_t seed)
{
    const auto micros = [](const std::optional<Instant>& instant) { return instant ? instant->micros() : qint64(-1); };
    return qHashMulti(seed, m.id, m.content, m.senderId, m.createdAt.micros(), micros(m.updatedAt), micros(m.readAt),
                      micros(m.deliveredRecipientAt), m.isRead, m.isDelivered, m.isPinned, m.isEdited, int(m.status),
                      m.threadCount, m.replyToId.value_or(QString()), int(m.messageType), m.isOptimistic);
}

} // namespace tolvik

template class QList<tolvik::ChatMessage>;
