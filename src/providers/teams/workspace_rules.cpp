#include "providers/teams/workspace_rules.h"

namespace tolvik {

QString workspaceModeForRoom(const std::optional<QString>& roomTeamId, const std::optional<QString>& personalTeamId)
{
    if (!roomTeamId || roomTeamId->isEmpty() || roomTeamId == personalTeamId)
        return QString::fromLatin1(kPersonalWorkspace);
    return *roomTeamId;
}

bool roomBelongsToWorkspace(const std::optional<QString>& roomTeamId, const std::optional<QString>& activeWorkspaceId,
                            const std::optional<QString>& personalTeamId)
{
    if (activeWorkspaceId && activeWorkspaceId == personalTeamId)
        return workspaceModeForRoom(roomTeamId, personalTeamId) == QLatin1String(kPersonalWorkspace);
    return roomTeamId.has_value() && roomTeamId == activeWorkspaceId;
}

} // namespace tolvik
