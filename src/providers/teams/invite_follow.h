#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
struct CreateInviteOptions;

// Makes the team the active workspace the way a user's switch does: the
// switch, then what follows a switch (onWorkspaceChanged).
[[nodiscard]] QCoro::Task<void> activateWorkspace(StateContainer& state, QString teamId);

// Starts a refresh of the teams list without waiting for it.
void startTeamsRefresh(StateContainer& state);

// What follows an accepted invitation: my invites loaded again, the teams
// list refreshed and, when a team is known, that team made active.
[[nodiscard]] QCoro::Task<void> followAcceptedInvite(StateContainer& state, std::optional<QString> teamId);

// The answers to an invitation the signed-in user received.
struct InviteAnswers
{
    // The backend's result: "success" (with "teamId"), else "error".
    std::function<QCoro::Task<Json>(QString inviteId)> accept;
    // Whether it was declined.
    std::function<QCoro::Task<bool>(QString inviteId)> decline;
};
// Spoken as the window's account at the time of the answer; NotSignedInException while signed
// out or once the window is gone.
InviteAnswers windowInviteAnswers(StateContainer& state);

// Invites someone to a team, and changes a member's role, as the window's account at the time of
// the call: the backend's answer ("success", else "error"). NotSignedInException signed out.
[[nodiscard]] QCoro::Task<Json> inviteToTeam(StateContainer& state, QString teamId, CreateInviteOptions options);
[[nodiscard]] QCoro::Task<Json> changeTeamMemberRole(StateContainer& state, QString teamId, QString userId,
                                                    QString role);

} // namespace tolvik
