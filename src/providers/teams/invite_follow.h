#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;

// Makes the team the active workspace the way a user's switch does: the
// switch, then what follows a switch (onWorkspaceChanged).
[[nodiscard]] QCoro::Task<void> activateWorkspace(StateContainer& state, QString teamId);

// Starts a refresh of the teams list without waiting for it.
void startTeamsRefresh(StateContainer& state);

// What follows an accepted invitation: my invites loaded again, the teams
// list refreshed and, when a team is known, that team made active.
[[nodiscard]] QCoro::Task<void> followAcceptedInvite(StateContainer& state, std::optional<QString> teamId);

} // namespace tolvik
