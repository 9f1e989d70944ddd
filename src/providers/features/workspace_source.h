#pragma once

#include "core/features/build_channel.h"
#include "core/features/workspace_team.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/instant.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

// What the feature gates read of sign-in, teams and synced preferences.
// Those features feed it; until they do, nobody is signed in.
struct WorkspaceSnapshot
{
    std::optional<QString> userId;             // the signed-in user
    std::optional<QString> activeWorkspaceId;
    std::vector<WorkspaceTeam> teams;
    std::optional<Instant> teamsSyncedAt;      // last sync of the teams list with the backend
    std::optional<QString> teamsLoadedForUser; // the list came from the backend for this user
    std::optional<QString> syncedPrefsUser;    // whose synced preferences are held
    bool syncedPrefsSynced = false;
    bool trackingOn = false;                   // "time-tracker.settings" has "track": true

    bool operator==(const WorkspaceSnapshot&) const = default;
};

// The window's source of WorkspaceSnapshot. The teams feature replaces the
// snapshot as its list changes; updateTeamBuildChannel corrects one team's
// channel in the list without asking the backend.
class WorkspaceSource : public StateNotifier<WorkspaceSnapshot>
{
public:
    explicit WorkspaceSource(WorkspaceSnapshot initial = {}) : StateNotifier(std::move(initial)) {}

    void setSnapshot(WorkspaceSnapshot snapshot) { setState(std::move(snapshot)); }
    virtual void updateTeamBuildChannel(const QString& teamId, const QString& channel);
};

// Builds a window's source. The application installs the one the teams list
// feeds; an empty factory restores the default, a source with nobody signed in.
using WorkspaceSourceFactory = std::function<std::unique_ptr<WorkspaceSource>(StateContainer&)>;
void installWorkspaceSourceFactory(WorkspaceSourceFactory factory);
std::unique_ptr<WorkspaceSource> makeWorkspaceSource(StateContainer& container);

extern const Provider<WorkspaceSource> workspaceSourceProvider;

// The channel of the active workspace's team; none without an active
// workspace, without that team, or when its text is not a channel name.
std::optional<BuildChannel> workspaceBuildChannelOf(const WorkspaceSnapshot& snapshot);

extern const Computed<std::optional<BuildChannel>> workspaceBuildChannelProvider;

extern const Computed<std::optional<QString>> signedInUserIdProvider;

} // namespace tolvik
