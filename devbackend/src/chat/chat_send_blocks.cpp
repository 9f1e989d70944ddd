#include "chat_service.h"

#include "api_context.h"

namespace tolvik::devbackend {

void ChatService::block(const QString& userId, const QString& blockedUserId)
{
    standInBlock(_store, userId, blockedUserId, nowMicros());
}

bool ChatService::hasBlocked(const QString& userId, const QString& otherUserId) const
{
    return standInHasBlocked(_store, userId, otherUserId);
}

std::optional<ChatRefusal> ChatService::blockRefusal(const QString& roomId, const QString& senderId)
{
    const auto room = _store.room(roomId);
    if (!room || room->type != QLatin1String("direct"))
        return std::nullopt;
    for (const QString& other : _store.participants(roomId)) {
        if (other == senderId)
            continue;
        if (hasBlocked(senderId, other))
            return ChatRefusal{403, QStringLiteral("blocked"),
                               QStringLiteral("you blocked this person; unblock them to send a message"), true};
        if (hasBlocked(other, senderId))
            return ChatRefusal{403, QStringLiteral("blocked"),
                               QStringLiteral("this person is not accepting messages from you"), true};
    }
    return std::nullopt;
}

} // namespace tolvik::devbackend
