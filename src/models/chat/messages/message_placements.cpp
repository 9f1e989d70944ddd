#include "models/chat/messages/message_placements.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json_read.h"

#include <algorithm>

namespace tolvik {

Instant positionTimeOf(const ChatMessage& message)
{
    return message.placedAt ? *message.placedAt : message.movedAt.value_or(message.createdAt);
}

bool isPlacedIn(const ChatMessage& message, const QString& roomId)
{
    return message.roomId && *message.roomId != roomId;
}

std::optional<qint64> roomSeqOf(const ChatMessage& message, const QString& roomId)
{
    return isPlacedIn(message, roomId) ? message.placementSeqId : message.serverSeqId;
}

bool countsInRoom(const ChatMessage& message, const QString& roomId)
{
    return !isPlacedIn(message, roomId) || message.placementSeqId.has_value();
}

QStringList roomsHoldingMessage(const QMap<QString, QList<ChatMessage>>& messagesByRoom, const QString& messageId)
{
    QStringList rooms;
    for (auto it = messagesByRoom.cbegin(); it != messagesByRoom.cend(); ++it) {
        const bool holds = std::any_of(it.value().cbegin(), it.value().cend(),
                                       [&](const ChatMessage& m) { return m.id == messageId; });
        if (holds)
            rooms << it.key();
    }
    return rooms;
}

qint64 replyCount(const QList<ChatMessage>& messages, const ChatRoom& thread)
{
    return std::count_if(messages.cbegin(), messages.cend(), [&](const ChatMessage& m) {
        if (thread.sourceMessageId && m.id == *thread.sourceMessageId)
            return false;
        return countsInRoom(m, thread.id) && !m.isDeleted && m.messageType != MessageType::system
               && m.countsUnread();
    });
}

std::optional<qint64> threadReplyCount(const ChatRoom& thread, const QList<ChatMessage>& messages)
{
    const qint64 local = replyCount(messages, thread);
    if (!thread.replyCount && local == 0)
        return std::nullopt;
    return std::max(thread.replyCount.value_or(0), local);
}

bool roomHasReply(const ChatRoom& room, const QList<ChatMessage>& messages)
{
    if (const std::optional<qint64> count = threadReplyCount(room, messages))
        return *count >= 1;
    return room.lastMessageAt.has_value();
}

std::optional<QString> replyCountLabel(std::optional<qint64> count)
{
    if (!count)
        return std::nullopt;
    if (*count < 1)
        return QStringLiteral("No replies yet");
    return QString::number(*count) + (*count == 1 ? QStringLiteral(" reply") : QStringLiteral(" replies"));
}

std::optional<QString> arrivedByOf(const ChatMessage& message, const QString& roomId)
{
    if (isPlacedIn(message, roomId))
        return message.placedByActorId;
    if (message.movedAt)
        return message.movedByActorId;
    return std::nullopt;
}

bool arrivalCountsUnread(const std::optional<QString>& arrivedBy, const ChatMessage& message,
                         std::optional<qint64> readSeq, std::optional<qint64> seq, const QString& viewerId,
                         bool roomIsOpen)
{
    if (!seq || roomIsOpen)
        return false;
    if (readSeq && *readSeq >= *seq)
        return false;
    return message.countsUnread() && !message.isDeleted && message.messageType != MessageType::system
           && message.senderId != viewerId && arrivedBy != viewerId;
}

bool UnreadOnIncomingMessage::countsOnUpdate(const std::optional<QString>& viewerId, bool roomIsOpen, qint64 readSeq,
                                             const ChatMessage& message, const QString& roomId,
                                             const QSet<QString>& countedIds)
{
    if (roomIsOpen || !message.countsUnread() || !countsInRoom(message, roomId) || !viewerId)
        return false;
    if (message.senderId == *viewerId || message.movedByActorId == *viewerId)
        return false;
    if (countedIds.contains(message.id))
        return false;
    const std::optional<qint64> seq = roomSeqOf(message, roomId);
    return !(readSeq > 0 && seq && readSeq >= *seq);
}

std::optional<QString> placedByFrom(const Json& eventData)
{
    const Json* placement = JsonRead::object(eventData, "placement");
    return placement ? JsonRead::text(*placement, "created_by_actor_id") : std::nullopt;
}

std::optional<Json> placedRowFrom(const Json& eventData)
{
    const Json* message = JsonRead::object(eventData, "message");
    if (!message)
        return std::nullopt;
    Json row = *message;
    if (const Json* placement = JsonRead::object(eventData, "placement")) {
        if (const std::optional<qint64> seq = JsonRead::truncatedInteger(*placement, "server_seq_id"))
            row["placement_seq_id"] = *seq;
        if (const std::optional<QString> at = JsonRead::text(*placement, "created_at"))
            row["placed_at"] = *at;
        if (const std::optional<QString> by = JsonRead::text(*placement, "created_by_actor_id"))
            row["placed_by_actor_id"] = *by;
    }
    return row;
}

QList<ChatMessage> threadAnchorFirst(const QList<ChatMessage>& messages, const ChatRoom& thread)
{
    if (!thread.sourceMessageId)
        return messages;
    const auto anchor = std::find_if(messages.cbegin(), messages.cend(), [&](const ChatMessage& m) {
        return m.id == *thread.sourceMessageId && isPlacedIn(m, thread.id);
    });
    if (anchor == messages.cend() || anchor == messages.cbegin())
        return messages;
    QList<ChatMessage> result;
    result.reserve(messages.size());
    result.append(*anchor);
    for (auto it = messages.cbegin(); it != messages.cend(); ++it) {
        if (it != anchor)
            result.append(*it);
    }
    return result;
}

ChatMessage withPlacementOf(const ChatMessage& newCopy, const ChatMessage& roomCopy)
{
    if (newCopy.placementSeqId == roomCopy.placementSeqId && newCopy.placedAt == roomCopy.placedAt)
        return newCopy;
    ChatMessage::Changes changes;
    changes.clearPlacement = true;
    changes.placementSeqId = roomCopy.placementSeqId;
    changes.placedAt = roomCopy.placedAt;
    return newCopy.copyWith(changes);
}

PlacementRole placementRole(const ChatMessage& message, const ChatRoom& room, const RoomsByMessage& threadsBySourceMessage)
{
    if (!isPlacedIn(message, room.id))
        return PlacementRole::native;
    if (room.sourceMessageId && message.id == *room.sourceMessageId)
        return PlacementRole::ownAnchor;
    const auto thread = threadsBySourceMessage.constFind(message.id);
    if (thread != threadsBySourceMessage.constEnd() && message.roomId && thread->id == *message.roomId)
        return PlacementRole::promotedAnchor;
    return PlacementRole::included;
}

} // namespace tolvik
