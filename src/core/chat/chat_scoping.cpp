#include "core/chat/chat_scoping.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

QString workspaceModeForRoom(const std::optional<QString>& roomTeamId, const std::optional<QString>& personalTeamId)
{
    if (roomIsInPersonalView(roomTeamId, personalTeamId))
        return QString::fromLatin1(kPersonalWorkspace);
    return *roomTeamId;
}

bool roomBelongsToWorkspace(const std::optional<QString>& roomTeamId, const std::optional<QString>& activeWorkspaceId,
                            const std::optional<QString>& personalTeamId)
{
    if (activeWorkspaceId && activeWorkspaceId == personalTeamId)
        return roomIsInPersonalView(roomTeamId, personalTeamId);
    return roomTeamId.has_value() && roomTeamId == activeWorkspaceId;
}

std::optional<QString> pushRoomTeamHint(const Json& pushData)
{
    if (const Json* personal = JsonRead::field(pushData, "is_personal_team")) {
        if (JsonRead::boolean(*personal) == true || JsonRead::text(*personal) == QLatin1String("true"))
            return QString(QLatin1String(""));
    }
    return JsonRead::text(pushData, "team_id");
}

} // namespace tolvik
