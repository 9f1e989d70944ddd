#include "models/chat/rooms/room_posting.h"

#include "models/chat/rooms/chat_audience.h"
#include "models/chat/rooms/chat_room.h"

namespace tolvik {

std::optional<QString> threadPostBlockedReason(bool inheritsMembership, bool pending,
                                               const QList<ChatParticipant>& parentParticipants,
                                               const QList<ChatParticipant>& threadParticipants,
                                               const std::optional<QString>& viewerId)
{
    if (!viewerId || viewerId->isEmpty())
        return std::nullopt;
    for (const ChatParticipant& person : threadParticipants) {
        if (person.id == *viewerId)
            return viewerPostBlockedReason(threadParticipants, viewerId);
    }
    if (inheritsMembership || pending)
        return viewerPostBlockedReason(parentParticipants, viewerId);
    return std::nullopt;
}

std::optional<QString> composerBlockedText(const ChatRoom& room, const std::optional<QString>& roomBlockReason,
                                           const std::optional<QString>& postBlockedReason)
{
    if (room.leftAt)
        return QStringLiteral("You're no longer a member of this group.");
    if (room.viewerBlockedByPeer.value_or(false))
        return QStringLiteral("This person is not accepting messages from you");
    if (room.viewerBlocksPeer.value_or(false))
        return QStringLiteral("You blocked this person. Unblock them to send a message.");
    if (roomBlockReason)
        return roomBlockReason;
    return postBlockedReason;
}

} // namespace tolvik
