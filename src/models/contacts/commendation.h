#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// A star rating (1 to 5 through the sheet) with an optional review, left by
// one person on another's player profile.
struct Commendation
{
    QString id;
    QString targetUserId;
    std::optional<QString> authorUserId;
    qint64 rating = 0;
    std::optional<QString> reviewText;
    std::optional<QString> contextType;
    std::optional<QString> contextId;
    Instant createdAt;
    std::optional<QString> authorDisplayName;
    std::optional<QString> authorAvatarUrl;

    // Throws std::invalid_argument unless "id" and "target_user_id" are text,
    // "created_at" is ISO-8601 text and the optional texts are text or absent.
    static Commendation fromJson(const Json& json);
    Json toJson() const;
    // The context kind, the time and the author's name and picture take no part.
    bool operator==(const Commendation& other) const;
};

} // namespace tolvik
