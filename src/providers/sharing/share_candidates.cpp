#include "providers/sharing/share_candidates.h"

#include "providers/teams/group_people_providers.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"

namespace tolvik {

const FamilyProvider<ComputedNotifier<QList<AccessCandidate>>, std::optional<QString>> itemTeamCandidatesProvider{
    "itemTeamCandidatesProvider", [](StateContainer& c, const std::optional<QString>& teamId) {
        return ComputedNotifier<QList<AccessCandidate>>::create(c, [teamId](Watch& w) {
            if (!teamId)
                return QList<AccessCandidate>();
            TeamCandidateSources sources;
            for (const Team& team : w.watch(myTeamsProvider).teams) {
                if (team.id == *teamId) {
                    sources.team = team;
                    break;
                }
            }
            sources.isActiveWorkspace = w.watch(activeWorkspaceTeamIdProvider) == teamId;
            if (sources.isActiveWorkspace) {
                sources.people = w.watch(workspacePeopleProvider);
                sources.groups = w.watch(subTeamsProvider).teams;
                // Never load the rosters from here: use them once they exist.
                w.watch(groupRostersCreatedProvider);
                if (w.container().contains(groupRostersProvider))
                    sources.rosters = w.watch(groupRostersProvider).value.value_or(GroupRosters());
            }
            return itemTeamCandidates(sources);
        });
    }};

} // namespace tolvik
