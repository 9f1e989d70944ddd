#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// One entry of the signed-in user's list of blocked people.
struct BlockedPerson
{
    QString userId;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<Instant> blockedAt;

    // Throws UserFormatError when "user_id" is not text or a name or avatar is
    // neither text nor null; a "blocked_at" that is no date-time reads as none.
    static BlockedPerson fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const BlockedPerson&) const = default;
};

} // namespace tolvik
