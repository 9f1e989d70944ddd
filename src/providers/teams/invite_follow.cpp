#include "providers/teams/invite_follow.h"

#include "providers/state/state_container.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

namespace {

QCoro::Task<void> inviteFollowRefresh(QPointer<StateContainer> state)
{
    if (!state)
        co_return;
    QCoro::Task<bool> refreshing = state->read(myTeamsProvider).refreshTeams();
    co_await std::move(refreshing);
}

} // namespace

QCoro::Task<void> activateWorkspace(StateContainer& state, QString teamId)
{
    QPointer<StateContainer> container(&state);
    QCoro::Task<void> switching = state.read(workspaceProvider).switchWorkspace(teamId);
    co_await std::move(switching);
    if (container)
        onWorkspaceChanged(*container);
}

void startTeamsRefresh(StateContainer& state)
{
    spawn(inviteFollowRefresh(QPointer<StateContainer>(&state)), "teams.refresh after invite");
}

QCoro::Task<void> followAcceptedInvite(StateContainer& state, std::optional<QString> teamId)
{
    state.read(myInvitesProvider).reload();
    startTeamsRefresh(state);
    if (teamId && !teamId->isEmpty())
        co_await activateWorkspace(state, *teamId);
}

InviteAnswers windowInviteAnswers(StateContainer& state)
{
    QPointer<StateContainer> guard(&state);
    InviteAnswers answers;
    answers.accept = [guard](QString inviteId) -> QCoro::Task<Json> {
        if (!guard)
            throw NotSignedInException();
        TeamService& teams = requireTeamService(*guard);
        co_return co_await teams.acceptInvite(std::move(inviteId));
    };
    answers.decline = [guard](QString inviteId) -> QCoro::Task<bool> {
        if (!guard)
            throw NotSignedInException();
        TeamService& teams = requireTeamService(*guard);
        co_return co_await teams.declineInvite(std::move(inviteId));
    };
    return answers;
}

QCoro::Task<Json> inviteToTeam(StateContainer& state, QString teamId, CreateInviteOptions options)
{
    TeamService& teams = requireTeamService(state);
    co_return co_await teams.createInvite(std::move(teamId), std::move(options));
}

QCoro::Task<Json> changeTeamMemberRole(StateContainer& state, QString teamId, QString userId, QString role)
{
    TeamService& teams = requireTeamService(state);
    co_return co_await teams.updateMemberRole(std::move(teamId), std::move(userId), std::move(role));
}

} // namespace tolvik
