#include "models/chat/rooms/room_activity.h"

#include "core/notifications/chat_notification_display.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/messages/message_placements.h"

#include <QHash>

#include <algorithm>

namespace tolvik {

namespace {

std::optional<Instant> roomActivityLater(const std::optional<Instant>& a, const std::optional<Instant>& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return *a < *b ? b : a;
}

void roomActivityTakePreview(ChatRoom& room, const ChatMessage& message, const QString& preview)
{
    room.lastMessageId = message.id;
    room.lastMessageAt = positionTimeOf(message);
    room.lastMessageContent = preview;
    room.lastMessageSender = message.senderName;
    room.lastMessageSenderId = message.senderId;
    room.lastMessageSenderKind = message.actorKind.value_or(QString());
    room.lastMessageAudience = message.audience;
}

} // namespace

std::optional<QString> mediaPreviewLabel(MessageType type)
{
    switch (type) {
    case MessageType::image:
        return ChatNotificationDisplay::mediaLabel(QStringLiteral("image"));
    case MessageType::video:
        return ChatNotificationDisplay::mediaLabel(QStringLiteral("video"));
    case MessageType::audio:
        return ChatNotificationDisplay::mediaLabel(QStringLiteral("audio"));
    case MessageType::file:
        return ChatNotificationDisplay::mediaLabel(QStringLiteral("file"));
    default:
        return std::nullopt;
    }
}

std::optional<QString> previewOf(const ChatMessage& message)
{
    if (message.isDeleted || message.isPrivateAudience() || message.messageType == MessageType::system)
        return std::nullopt;
    if (message.suppressUnread.value_or(false) && !message.movedAt)
        return std::nullopt;
    const QString text = message.content.trimmed();
    if (!text.isEmpty())
        return text;
    return mediaPreviewLabel(message.messageType);
}

ChatRoom roomWithMessageActivity(const ChatRoom& room, const ChatMessage& message)
{
    if (message.isPrivateAudience()) {
        if (room.viewerLastActivityAt && !(message.createdAt > *room.viewerLastActivityAt))
            return room;
        ChatRoom out = room;
        out.viewerLastActivityAt = message.createdAt;
        return out;
    }
    const Instant position = positionTimeOf(message);
    if (room.lastMessageAt && position < *room.lastMessageAt)
        return room;
    const std::optional<QString> preview = previewOf(message);
    if (!preview)
        return room;
    ChatRoom out = room;
    roomActivityTakePreview(out, message, *preview);
    if (position > room.updatedAt)
        out.updatedAt = position;
    return out;
}

ChatRoom roomWithUpdatedMessage(const ChatRoom& room, const ChatMessage& message)
{
    if (message.isDeleted || message.isPrivateAudience())
        return room;
    if (room.lastMessageId != message.id)
        return roomWithMessageActivity(room, message);
    const std::optional<QString> preview = previewOf(message);
    if (!preview || preview == room.lastMessageContent)
        return room;
    ChatRoom out = room;
    out.lastMessageContent = preview;
    return out;
}

ChatRoom roomWithoutDeletedPreview(const ChatRoom& room, const QString& deletedId, const QList<ChatMessage>& remaining)
{
    if (room.lastMessageId != deletedId)
        return room;
    const ChatMessage* chosen = nullptr;
    QString chosenPreview;
    for (const ChatMessage& message : remaining) {
        if (message.id == deletedId || message.isOptimistic)
            continue;
        const std::optional<QString> preview = previewOf(message);
        if (!preview)
            continue;
        if (!chosen || positionTimeOf(message) > positionTimeOf(*chosen)) {
            chosen = &message;
            chosenPreview = *preview;
        }
    }
    ChatRoom out = room;
    if (chosen) {
        roomActivityTakePreview(out, *chosen, chosenPreview);
        return out;
    }
    out.lastMessageId = QString();
    out.lastMessageContent = QString();
    out.lastMessageSender = QString();
    out.lastMessageSenderId = QString();
    out.lastMessageSenderKind = QString();
    out.lastMessageAt = room.createdAt;
    return out;
}

QList<ChatRoom> preserveNewerRoomActivity(const QList<ChatRoom>& fetched, const QList<ChatRoom>& current)
{
    QHash<QString, const ChatRoom*> known;
    for (const ChatRoom& room : current)
        known.insert(room.id, &room);
    QList<ChatRoom> out;
    out.reserve(fetched.size());
    for (const ChatRoom& room : fetched) {
        ChatRoom kept = room;
        const ChatRoom* local = known.value(room.id);
        if (local)
            kept.viewerLastActivityAt = roomActivityLater(room.viewerLastActivityAt, local->viewerLastActivityAt);
        const bool localIsNewer = local && local->lastMessageAt
            && !(room.lastMessageAt && !(*room.lastMessageAt < *local->lastMessageAt))
            && room.updatedAt < *local->lastMessageAt;
        if (localIsNewer) {
            kept.lastMessageId = local->lastMessageId;
            kept.lastMessageAt = local->lastMessageAt;
            kept.lastMessageContent = local->lastMessageContent;
            kept.lastMessageSender = local->lastMessageSender;
            kept.lastMessageSenderId = local->lastMessageSenderId;
            kept.lastMessageSenderKind = local->lastMessageSenderKind;
            kept.lastMessageAudience = local->lastMessageAudience;
            kept.updatedAt = std::max(room.updatedAt, local->updatedAt);
        }
        out.append(std::move(kept));
    }
    return out;
}

} // namespace tolvik
