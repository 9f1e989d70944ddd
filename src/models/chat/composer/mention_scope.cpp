#include "models/chat/composer/mention_scope.h"

#include "models/chat/rooms/chat_room.h"

namespace tolvik {
namespace {

bool mentionScopeHasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

bool allowsNonMemberMentions(const ChatRoom& room, const QList<ChatParticipant>& participants,
                             const std::optional<QString>& viewerActorId)
{
    switch (room.type) {
    case ChatRoomType::group:
    case ChatRoomType::team:
    case ChatRoomType::project:
    case ChatRoomType::task:
        break;
    default:
        return false;
    }
    if (room.parentRoomId)
        return false;
    if (mentionScopeHasText(room.externalSource) || room.mailAggregationType)
        return false;
    if (!viewerActorId || viewerActorId->isEmpty())
        return false;
    for (const ChatParticipant& participant : participants) {
        if (participant.id == *viewerActorId)
            return !participant.isExternalMember();
    }
    return false;
}

bool allowsBroadcastMentions(const std::optional<ChatRoom>& room)
{
    if (!room)
        return false;
    switch (room->type) {
    case ChatRoomType::assistant:
    case ChatRoomType::unknown:
    case ChatRoomType::mail:
    case ChatRoomType::direct:
        return false;
    default:
        break;
    }
    return !room->mailAggregationType && !mentionScopeHasText(room->externalSource);
}

} // namespace tolvik
