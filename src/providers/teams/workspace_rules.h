#pragma once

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

} // namespace tolvik
