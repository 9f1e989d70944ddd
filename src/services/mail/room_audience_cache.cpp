#include "services/mail/room_audience_cache.h"

namespace tolvik {

std::optional<RoomAudience> RoomAudienceCache::find(const QString& userId, const QString& roomId) const
{
    if (userId.isEmpty())
        return std::nullopt;
    const auto user = _byUser.constFind(userId);
    if (user == _byUser.constEnd())
        return std::nullopt;
    const auto room = user->constFind(roomId);
    if (room == user->constEnd())
        return std::nullopt;
    return *room;
}

void RoomAudienceCache::store(const QString& userId, const QString& roomId, RoomAudience audience)
{
    if (userId.isEmpty())
        return;
    _byUser[userId].insert(roomId, std::move(audience));
}

void RoomAudienceCache::clear()
{
    _byUser.clear();
}

} // namespace tolvik
