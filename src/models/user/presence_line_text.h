#pragma once

#include "models/user/user_presence.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// The one-line presence under a person's name: the status in words, or for an
// offline person "last seen ..." (the fallback time when the presence carries
// none), or "offline" when no time is known.
QString presenceLine(const std::optional<UserPresence>& presence, std::optional<Instant> fallbackLastSeen,
                     Instant now);
QString presenceLine(const std::optional<UserPresence>& presence, std::optional<Instant> fallbackLastSeen = {});

// "just now", "5m ago", "23h ago", "1d ago" (whole units, truncated).
QString formatLastSeen(Instant lastSeen, Instant now);

} // namespace tolvik
