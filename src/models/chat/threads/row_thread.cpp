#include "models/chat/threads/row_thread.h"

#include "models/agents/agent_delegation.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/messages/message_placements.h"

namespace tolvik {

std::optional<ChatRoom> threadHeadedBy(const ChatMessage& message, const QString& roomId,
                                       const RoomsByMessage& threadsBySourceMessage, const RoomsById& rooms)
{
    const Json* metadata = message.metadata ? &*message.metadata : nullptr;
    std::optional<QString> candidateId;
    if (const auto delegation = AgentDelegation::fromMetadata(metadata))
        candidateId = delegation->threadRoomId;
    if (!candidateId) {
        if (const auto reference = ThreadReference::fromMetadata(metadata))
            candidateId = reference->threadRoomId;
    }
    std::optional<ChatRoom> thread;
    if (candidateId && rooms.contains(*candidateId))
        thread = rooms.value(*candidateId);
    else if (const auto started = threadsBySourceMessage.constFind(message.id); started != threadsBySourceMessage.constEnd())
        thread = *started;
    if (thread && thread->id == roomId)
        return std::nullopt;
    return thread;
}

RowThread rowThread(const ChatMessage& message, const ChatRoom& room, const RoomsByMessage& threadsBySourceMessage,
                    const RoomsById& rooms, bool sharedItemLocked)
{
    const Json* metadata = message.metadata ? &*message.metadata : nullptr;
    const bool hasDelegation = AgentDelegation::fromMetadata(metadata).has_value();
    RowThread out;
    out.reference = ThreadReference::fromMetadata(metadata);
    const PlacementRole role = placementRole(message, room, threadsBySourceMessage);
    out.thread = threadHeadedBy(message, room.id, threadsBySourceMessage, rooms);

    if (out.thread)
        out.threadId = out.thread->id;
    else if (out.reference && out.reference->threadRoomId != room.id)
        out.threadId = out.reference->threadRoomId;
    if (!message.isDeleted && !out.thread)
        out.pullRequest = pullRequestOf(message);
    if (!message.isDeleted && !sharedItemLocked)
        out.sharedItem = sharedItemOf(message);

    const bool isCall = message.messageType == MessageType::call;
    const bool headsNatively = (role == PlacementRole::native && out.thread && !isCall) || hasDelegation ||
        out.reference || role == PlacementRole::promotedAnchor;
    const bool standsAlone = out.sharedItem && sharedItemStandsAlone(message, *out.sharedItem).value_or(false);

    if (out.pullRequest || standsAlone)
        out.drawn = ThreadRowDrawn::instead;
    else if (out.sharedItem)
        out.drawn = ThreadRowDrawn::under;
    else if (!out.threadId || isCall)
        out.drawn = ThreadRowDrawn::none;
    else
        out.drawn = headsNatively ? ThreadRowDrawn::instead : ThreadRowDrawn::under;
    out.replacesBody = standsAlone || hasDelegation || out.reference || out.pullRequest;
    return out;
}

bool rowThreadHidesMessage(const ChatMessage& message, const RowThread& row)
{
    return message.isDeleted && row.drawn == ThreadRowDrawn::instead && row.replacesBody;
}

bool pointerRepeatsRow(const ChatMessage& message, const QSet<QString>& listedMessageIds,
                       const RoomsByMessage& threadsBySourceMessage, const RoomsById& rooms)
{
    const auto reference = ThreadReference::fromMetadata(message.metadata ? &*message.metadata : nullptr);
    if (!reference || reference->kind != ThreadReferenceKind::pointer)
        return false;
    const auto thread = rooms.constFind(reference->threadRoomId);
    if (thread == rooms.constEnd() || !thread->sourceMessageId || !listedMessageIds.contains(*thread->sourceMessageId))
        return false;
    const auto started = threadsBySourceMessage.constFind(*thread->sourceMessageId);
    return started != threadsBySourceMessage.constEnd() && started->id == thread->id;
}

} // namespace tolvik
