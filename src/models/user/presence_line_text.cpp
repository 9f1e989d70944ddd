#include "models/user/presence_line_text.h"

#include "models/user/chosen_status.h"
#include "utils/time/clock.h"

namespace tolvik {

QString formatLastSeen(Instant lastSeen, Instant now)
{
    const qint64 minutes = now.microsSince(lastSeen) / 60'000'000;
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours > 23)
        return QStringLiteral("%1d ago").arg(hours / 24);
    return QStringLiteral("%1h ago").arg(hours);
}

QString presenceLine(const std::optional<UserPresence>& presence, std::optional<Instant> fallbackLastSeen, Instant now)
{
    const UserStatus status = presence ? presence->status : UserStatus::offline;
    if (status != UserStatus::offline)
        return userStatusWording(status);
    std::optional<Instant> lastSeen = fallbackLastSeen;
    if (presence && presence->lastSeen.micros() > 0)
        lastSeen = presence->lastSeen;
    if (!lastSeen)
        return QStringLiteral("offline");
    return QStringLiteral("last seen ") + formatLastSeen(*lastSeen, now);
}

QString presenceLine(const std::optional<UserPresence>& presence, std::optional<Instant> fallbackLastSeen)
{
    return presenceLine(presence, fallbackLastSeen, Clock::instance().now());
}

} // namespace tolvik
