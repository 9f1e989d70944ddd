#include "providers/workspace/teams_workspace_source.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_preference_store.h"
#include "providers/teams/workspace_notifier.h"

namespace tolvik {

WorkspaceSnapshot workspaceSnapshotOf(const std::optional<QString>& userId, const TeamsListState& teams,
                                      const std::optional<QString>& activeTeamId, const WorkspacePreferenceState& preferences)
{
    WorkspaceSnapshot snapshot;
    snapshot.userId = userId;
    if (!userId)
        return snapshot;
    snapshot.activeWorkspaceId = activeTeamId;
    snapshot.teams.reserve(size_t(teams.teams.size()));
    for (const Team& team : teams.teams)
        snapshot.teams.push_back(WorkspaceTeam{team.id, team.teamType == TeamType::personal, team.buildChannel, team.modules});
    if (teams.hasFetched) {
        snapshot.teamsSyncedAt = teams.fetchedAt;
        snapshot.teamsLoadedForUser = teams.fetchedForUserId;
    }
    snapshot.syncedPrefsUser = preferences.userId;
    snapshot.syncedPrefsSynced = preferences.synced;
    snapshot.trackingOn = preferences.userId == userId && preferences.trackingOn;
    return snapshot;
}

const Computed<WorkspaceSnapshot> teamsWorkspaceSnapshotProvider{"teamsWorkspaceSnapshotProvider", [](Watch& w) {
    return workspaceSnapshotOf(w.watch(teamsUserProvider), w.watch(myTeamsProvider),
                               w.watch(activeWorkspaceTeamIdProvider), w.watch(workspacePreferenceStoreProvider));
}};

TeamsWorkspaceSource::TeamsWorkspaceSource(StateContainer& container)
    : WorkspaceSource(container.read(teamsWorkspaceSnapshotProvider).state()), _container(container)
{
    listen(container.read(teamsWorkspaceSnapshotProvider), this,
           [this](const WorkspaceSnapshot& snapshot) { setSnapshot(snapshot); });
}

void TeamsWorkspaceSource::updateTeamBuildChannel(const QString& teamId, const QString& channel)
{
    if (isDisposed())
        return;
    _container.read(myTeamsProvider).updateTeamBuildChannel(teamId, channel);
}

void installTeamsWorkspaceSource()
{
    installWorkspaceSourceFactory(
        [](StateContainer& container) { return std::make_unique<TeamsWorkspaceSource>(container); });
}

void uninstallTeamsWorkspaceSource()
{
    installWorkspaceSourceFactory({});
}

} // namespace tolvik
