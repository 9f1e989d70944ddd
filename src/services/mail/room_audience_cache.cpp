#include "services/mail/room_audience_cache.h"

#include "services/account/account_cleanup.h"

namespace tolvik {

RoomAudienceCache& RoomAudienceCache::instance()
{
    static RoomAudienceCache cache;
    return cache;
}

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
    AccountSlots& slots = AccountSlots::instance();
    if (_clearedBy != &slots || !slots.has(AccountSlot::MailCacheClear)) {
        _clearedBy = &slots;
        slots.add(AccountSlot::MailCacheClear, [](AccountSlotContext) -> QCoro::Task<void> {
            RoomAudienceCache::instance().clear();
            co_return;
        });
    }
    _byUser[userId].insert(roomId, std::move(audience));
}

void RoomAudienceCache::clear()
{
    _byUser.clear();
}

} // namespace tolvik
