// The read-only questions every message view asks of a message: unread
// counting, hidden room events, folded rows, attribution, source and audience.
#include "models/chat/messages/chat_message.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json_read.h"

#include <cmath>

namespace tolvik {
namespace {

const Json* classificationMetadataObject(const std::optional<Json>& metadata, std::string_view key)
{
    return metadata ? JsonRead::object(*metadata, key) : nullptr;
}

std::optional<QString> classificationMetadataText(const std::optional<Json>& metadata, std::string_view key)
{
    return metadata ? JsonRead::text(*metadata, key) : std::nullopt;
}

bool classificationNonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

bool ChatMessage::isPrivateAudience() const
{
    return audience == QLatin1String("private");
}

bool ChatMessage::isInternalAudience() const
{
    return audience != QLatin1String("external") && audience != QLatin1String("private");
}

std::optional<QString> ChatMessage::chosenSendAudience() const
{
    if (audience == QLatin1String("private") || audience == QLatin1String("external"))
        return audience;
    return std::nullopt;
}

bool ChatMessage::isAgentSender() const
{
    return isAgentActor(actorKind);
}

bool ChatMessage::isDiscardedAgentPlaceholder() const
{
    return isDeleted && generationStatus == AgentGenerationStatus::cancelled && content.trimmed().isEmpty()
           && isAgentSender();
}

bool ChatMessage::countsUnread() const
{
    if (isDiscardedAgentPlaceholder())
        return false;
    if (suppressUnread)
        return !*suppressUnread;
    if (generationStatus) {
        // A reply still being written does not raise the count yet.
        return *generationStatus != AgentGenerationStatus::queued
               && *generationStatus != AgentGenerationStatus::streaming;
    }
    return messageType != MessageType::aiResponse;
}

bool ChatMessage::isCallMovedMarker() const
{
    if (classificationMetadataText(metadata, "system_event") != QLatin1String("thread_moved"))
        return false;
    const Json* moved = classificationMetadataObject(metadata, "thread_moved");
    return moved && JsonRead::has(*moved, "call_session_pk");
}

bool ChatMessage::isHiddenRoomEvent() const
{
    if (messageType != MessageType::system)
        return false;
    static const QStringList hiddenEvents = {
        QStringLiteral("group_created"),  QStringLiteral("group_renamed"),  QStringLiteral("group_icon_changed"),
        QStringLiteral("member_added"),   QStringLiteral("member_removed"), QStringLiteral("member_left"),
        QStringLiteral("messages_moved"), QStringLiteral("thread_moved"),
    };
    const auto event = classificationMetadataText(metadata, "system_event");
    return event && hiddenEvents.contains(*event) && !isCallMovedMarker();
}

bool ChatMessage::isEventNote() const
{
    return classificationMetadataObject(metadata, "ephemeral") != nullptr;
}

bool ChatMessage::isDetailMessage() const
{
    return metadata && JsonRead::boolean(*metadata, "detail") == true;
}

bool ChatMessage::isActivationMessage() const
{
    if (metadata && metadata->is_object() && metadata->contains("embed_post"))
        return false;
    const Json* coordination = classificationMetadataObject(metadata, "coordination");
    return coordination && JsonRead::text(*coordination, "kind") == QLatin1String("external_event");
}

bool ChatMessage::foldsToLine() const
{
    return isDetailMessage() || isActivationMessage();
}

bool ChatMessage::isTechnicalCoordinationRow() const
{
    if (messageType != MessageType::system || isEventNote())
        return false;
    const Json* coordination = classificationMetadataObject(metadata, "coordination");
    return coordination && JsonRead::text(*coordination, "kind") != QLatin1String("external_event");
}

std::optional<MessageCoordination> ChatMessage::coordination() const
{
    return MessageCoordination::fromMetadata(metadata ? &*metadata : nullptr);
}

bool ChatMessage::hasSenderAuthority() const
{
    return senderAuthorityUserId.has_value() && classificationNonEmpty(senderAuthorityName);
}

QString ChatMessage::attributedSenderName() const
{
    return hasSenderAuthority() ? *senderAuthorityName : senderName;
}

std::optional<QString> ChatMessage::attributedSenderAvatar() const
{
    return hasSenderAuthority() ? senderAuthorityAvatar : senderAvatar;
}

QString ChatMessage::attributedSenderId() const
{
    return hasSenderAuthority() ? *senderAuthorityUserId : senderId;
}

std::optional<QString> ChatMessage::senderPersonId() const
{
    if (embedAuthor())
        return std::nullopt;
    if (hasSenderAuthority())
        return senderAuthorityUserId;
    if (isAgentSender() || messageType == MessageType::aiResponse || messageType == MessageType::system
        || senderExternalIdentityId || whatsappDirection == QLatin1String("inbound"))
        return std::nullopt;
    if (senderId.isEmpty())
        return std::nullopt;
    return senderId;
}

std::optional<EmbedAuthor> ChatMessage::embedAuthor() const
{
    return EmbedAuthor::fromMetadata(metadata ? &*metadata : nullptr);
}

std::optional<QString> ChatMessage::embedAuthorName() const
{
    const auto author = embedAuthor();
    if (!author)
        return std::nullopt;
    return author->name ? author->name : senderName;
}

std::optional<EmbedOffer> ChatMessage::embedOffer() const
{
    return EmbedOffer::fromMetadata(metadata ? &*metadata : nullptr);
}

bool ChatMessage::isMailMessage() const
{
    return classificationNonEmpty(mailSource) || classificationNonEmpty(gmailMessageId);
}

bool ChatMessage::isWhatsAppMessage() const
{
    return classificationNonEmpty(whatsappDirection);
}

bool ChatMessage::isWhatsAppOutbound() const
{
    return whatsappDirection && whatsappDirection->startsWith(QLatin1String("outbound"));
}

bool ChatMessage::isVideoNote() const
{
    return aiContext && JsonRead::boolean(*aiContext, "is_video_note") == true;
}

bool ChatMessage::hasReactions() const
{
    for (const QStringList& people : reactions) {
        if (!people.isEmpty())
            return true;
    }
    return false;
}

std::optional<QString> ChatMessage::spokenMessageLabel() const
{
    if (classificationMetadataText(metadata, "source") != QLatin1String("meeting_voice"))
        return std::nullopt;
    const auto heardOn = classificationMetadataText(metadata, "heard_on");
    if (heardOn == QLatin1String("room"))
        return QStringLiteral("Heard in the room");
    if (heardOn == QLatin1String("system"))
        return QStringLiteral("Heard on the call");
    return QStringLiteral("Said in the meeting");
}

std::optional<qint64> ChatMessage::knowledgeRewardPoints() const
{
    const Json* reward = classificationMetadataObject(metadata, "knowledge_reward");
    if (!reward)
        return std::nullopt;
    const Json* points = JsonRead::field(*reward, "points");
    if (!points)
        return std::nullopt;
    if (const auto whole = JsonRead::integer(*points))
        return *whole > 0 ? whole : std::nullopt;
    if (points->is_number_float()) {
        const double value = points->get<double>();
        if (value > 0 && value < 9.0e18 && std::trunc(value) == value)
            return qint64(value);
    }
    return std::nullopt;
}

std::optional<QString> ChatMessage::aiContextText(const char* key) const
{
    return aiContext ? JsonRead::text(*aiContext, key) : std::nullopt;
}

std::optional<QString> ChatMessage::callSessionId() const
{
    return aiContextText("call_session_id");
}

std::optional<QString> ChatMessage::scheduledCallId() const
{
    return aiContextText("scheduled_call_id");
}

QList<ChatMessage> withoutDiscardedAgentPlaceholders(const QList<ChatMessage>& messages)
{
    QList<ChatMessage> kept;
    for (const ChatMessage& message : messages) {
        if (!message.isDiscardedAgentPlaceholder())
            kept.append(message);
    }
    return kept;
}

QList<ChatMessage> withoutHiddenRoomEvents(const QList<ChatMessage>& messages)
{
    QList<ChatMessage> kept;
    for (const ChatMessage& message : messages) {
        if (!message.isHiddenRoomEvent())
            kept.append(message);
    }
    return kept;
}

} // namespace tolvik
