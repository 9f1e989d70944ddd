#pragma once

#include "core/chat/room_personal_view.h"
#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// The workspace mode of the user's own space.
inline constexpr const char* kPersonalWorkspace = "personal";

// "personal" for a room without a team, or of the personal team; else the
// room's team id.
QString workspaceModeForRoom(const std::optional<QString>& roomTeamId, const std::optional<QString>& personalTeamId);
// Whether a room belongs to the active workspace.
bool roomBelongsToWorkspace(const std::optional<QString>& roomTeamId, const std::optional<QString>& activeWorkspaceId,
                            const std::optional<QString>& personalTeamId);
// The workspace a push names: the empty text for the personal space
// ("is_personal_team" true or "true"), else its text "team_id", else none.
std::optional<QString> pushRoomTeamHint(const Json& pushData);

} // namespace tolvik
