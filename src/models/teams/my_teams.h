#pragma once

#include "models/teams/team.h"

#include <QList>
#include <QMap>
#include <QString>

namespace tolvik {

// The user's teams with the user's role in each, as "/teams/mine" and the
// cache give them. Roles are the server's text ("owner", "admin", "member",
// "guest"); a team without an entry has no known role.
struct TeamsWithRoles
{
    QList<Team> teams;
    QMap<QString, QString> rolesByTeamId;

    bool operator==(const TeamsWithRoles&) const = default;
};

} // namespace tolvik
