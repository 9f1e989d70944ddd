#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <memory>

namespace tolvik {

// The signed-in user's own player profile ("user_id", "display_name",
// "avatar_url", skills, teams, counts, rating, tier, visibility).
// Only the id is read so far; the object is kept whole so a trip through the
// cache gives back exactly what the backend sent.
class PlayerProfile
{
public:
    // Throws std::invalid_argument unless `json` is an object whose "user_id" is text.
    static PlayerProfile fromRpcResponse(const Json& json);
    Json toJson() const;

    const QString& userId() const { return _userId; }

private:
    QString _userId;
    std::shared_ptr<const Json> _json;
};

} // namespace tolvik
