#include "models/chat/rooms/room_audience_permissions.h"

namespace tolvik {

bool canPromoteToInternal(bool memberIsBot, const std::optional<QHash<QString, TeamMemberRole>>& rolesByUserId,
                          const std::optional<QString>& roomTeamId, const QString& memberUserId)
{
    if (memberIsBot || memberUserId.isEmpty())
        return false;
    if (!roomTeamId || roomTeamId->isEmpty())
        return true;
    if (!rolesByUserId)
        return false;
    const auto role = rolesByUserId->constFind(memberUserId);
    return role != rolesByUserId->constEnd() && *role != TeamMemberRole::guest;
}

} // namespace tolvik
