#pragma once

#include "providers/features/workspace_source.h"
#include "providers/state/computed.h"

#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;
struct TeamsListState;
struct WorkspacePreferenceState;

// The feature gates' view of the signed-in user's teams: every team with its
// modules and build channel (personal spaces marked), the active workspace as
// a team id (the personal team's id for the personal space), when the list was
// last fetched and for whom, whose synced preferences are held and whether
// time tracking is on, as the synced preferences feed the workspace
// preference store (bindWorkspacePreference).
WorkspaceSnapshot workspaceSnapshotOf(const std::optional<QString>& userId, const TeamsListState& teams,
                                      const std::optional<QString>& activeTeamId,
                                      const WorkspacePreferenceState& preferences);

extern const Computed<WorkspaceSnapshot> teamsWorkspaceSnapshotProvider;

// The window's WorkspaceSource over the teams list, the active workspace and
// what the workspace preference store holds of the synced preferences. A channel corrected by the build channel holder goes
// into the teams list, and from there back into the snapshot.
class TeamsWorkspaceSource final : public WorkspaceSource
{
public:
    explicit TeamsWorkspaceSource(StateContainer& container);

    void updateTeamBuildChannel(const QString& teamId, const QString& channel) override;

private:
    StateContainer& _container;
};

// Every window's workspaceSourceProvider becomes a TeamsWorkspaceSource;
// uninstallTeamsWorkspaceSource() restores the default.
void installTeamsWorkspaceSource();
void uninstallTeamsWorkspaceSource();

} // namespace tolvik
