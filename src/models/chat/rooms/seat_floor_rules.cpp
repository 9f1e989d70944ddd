#include "models/chat/rooms/seat_floor_rules.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"

namespace tolvik {

bool seatRetains(const SeatFloors& floors, const ChatMessage& message)
{
    if (message.isOptimistic)
        return true;
    const Instant at = message.movedAt.value_or(message.createdAt);
    return floors.canView(message.audience, at, message.privateTo);
}

QList<ChatMessage> retainReadable(const QList<ChatMessage>& messages, const SeatFloors& floors)
{
    qsizetype firstDropped = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (!seatRetains(floors, messages[i])) {
            firstDropped = i;
            break;
        }
    }
    if (firstDropped < 0)
        return messages;
    QList<ChatMessage> kept = messages.first(firstDropped);
    for (qsizetype i = firstDropped + 1; i < messages.size(); ++i) {
        if (seatRetains(floors, messages[i]))
            kept.append(messages[i]);
    }
    return kept;
}

std::optional<SeatFloors> viewerSeatFloors(const std::optional<QList<ChatParticipant>>& participants,
                                           const std::optional<QString>& viewerActorId)
{
    if (!participants || !viewerActorId)
        return std::nullopt;
    for (const ChatParticipant& participant : *participants) {
        if (participant.id == *viewerActorId)
            return participant.seatFloors;
    }
    return std::nullopt;
}

bool isPreviewHidden(const ChatRoom& room, const std::optional<SeatFloors>& floors)
{
    if (!floors || !room.lastMessageAt)
        return false;
    if (room.lastMessageAudience && !room.lastMessageAudience->isEmpty())
        return !floors->canView(*room.lastMessageAudience, *room.lastMessageAt);
    return floors->predates(*room.lastMessageAt);
}

bool isThreadLocked(const ChatRoom& threadRoom, const std::optional<SeatFloors>& floors)
{
    return floors && threadRoom.lastMessageAt && floors->predates(*threadRoom.lastMessageAt);
}

} // namespace tolvik
