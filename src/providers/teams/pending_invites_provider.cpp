#include "providers/teams/pending_invites_provider.h"

#include "providers/state/state_container.h"
#include "providers/teams/team_load_account.h"
#include "providers/teams/teams_session.h"
#include "services/teams/team_service.h"

#include <utility>

namespace tolvik {

PendingInvitesNotifier::PendingInvitesNotifier(TeamsUserSource& user, QString teamId, Read read,
                                               std::function<TeamsListNotifier*()> teams)
    : _teamId(std::move(teamId))
    , _read(std::move(read))
{
    teamLoadFollowAccount(_account, user, this, _teamId, std::move(teams));
}

QCoro::Task<QList<Json>> PendingInvitesNotifier::load()
{
    const QString teamId = _teamId;
    if (_read) {
        Read read = _read;
        co_return co_await read(teamId);
    }
    co_return co_await TeamService::instance().getTeamInvites(teamId);
}

const FamilyProvider<PendingInvitesNotifier, QString> pendingInvitesProvider{
    "pendingInvitesProvider",
    [](StateContainer& container, const QString& teamId) {
        return std::make_unique<PendingInvitesNotifier>(container.read(teamsUserProvider), teamId,
                                                        PendingInvitesNotifier::Read{}, teamsListIn(container));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
