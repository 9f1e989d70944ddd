#pragma once

#include "models/teams/team_enums.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tolvik {

// Whether the room audience panel may make an outside member internal: never a
// bot or an unknown user; always in a room without a team; otherwise only a
// team member whose role is known and not guest. `roles` is none while the
// team's members are still loading.
bool canPromoteToInternal(bool memberIsBot, const std::optional<QHash<QString, TeamMemberRole>>& rolesByUserId,
                          const std::optional<QString>& roomTeamId, const QString& memberUserId);

} // namespace tolvik
