#include "providers/teams/team_load_account.h"

#include "providers/state/state_container.h"

namespace tolvik {

std::function<TeamsListNotifier*()> teamsListIn(StateContainer& container)
{
    QPointer<StateContainer> scope(&container);
    return [scope]() -> TeamsListNotifier* { return scope ? &scope->read(myTeamsProvider) : nullptr; };
}

TeamListStanding teamListStanding(const TeamsListState& list, const std::optional<QString>& userId,
                                  const QString& teamId)
{
    for (const Team& team : list.teams) {
        if (team.id == teamId)
            return TeamListStanding::listed;
    }
    if (list.hasFetched && list.fetchedForUserId == userId)
        return TeamListStanding::absent;
    return TeamListStanding::unknown;
}

} // namespace tolvik
