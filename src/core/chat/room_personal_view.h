#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// A room belongs to the personal view when it has no team, or its team is the
// user's personal team.
inline bool roomIsInPersonalView(const std::optional<QString>& roomTeamId, const std::optional<QString>& personalTeamId)
{
    if (!roomTeamId || roomTeamId->isEmpty())
        return true;
    return personalTeamId && *roomTeamId == *personalTeamId;
}

} // namespace tolvik
