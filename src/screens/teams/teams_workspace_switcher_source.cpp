#include "screens/teams/teams_workspace_switcher_source.h"

#include "models/teams/team.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"

namespace tolvik {

namespace {

TeamsWorkspaceSwitcherSource::Creator& switcherInstalledCreator()
{
    static TeamsWorkspaceSwitcherSource::Creator creator;
    return creator;
}

// A group lies inside a workspace; the switcher offers workspaces only.
bool switcherIsGroup(const Team& team)
{
    return (team.isWorkspace && !*team.isWorkspace) || (team.parentTeamId && !team.parentTeamId->isEmpty());
}

} // namespace

SwitcherSnapshot switcherSnapshotOf(const QString& activeMode, const QList<Team>& teams,
                                    const QMap<QString, int>& unread, const std::optional<QString>& personalTeamId)
{
    SwitcherSnapshot snapshot;
    snapshot.activeId = activeMode;
    snapshot.personalTeamId = personalTeamId;
    for (const Team& team : teams) {
        if (switcherIsGroup(team))
            continue;
        snapshot.teams.push_back(SwitcherTeam{team.id, team.name, team.avatarUrl.value_or(QString()),
                                              team.serverUrl.value_or(QString()), team.serverStatus,
                                              team.aiCharacterName.value_or(QString())});
    }
    for (auto it = unread.constBegin(); it != unread.constEnd(); ++it)
        snapshot.unread.insert(it.key(), it.value());
    return snapshot;
}

const Computed<SwitcherSnapshot> workspaceSwitcherSnapshotProvider{
    "workspaceSwitcherSnapshotProvider", [](Watch& w) {
        const std::optional<QList<Team>>& teams = w.watch(myTeamsAsyncProvider);
        return switcherSnapshotOf(w.watch(workspaceProvider), teams.value_or(QList<Team>()),
                                  w.watch(workspaceUnreadProvider), w.watch(personalTeamIdProvider));
    }};

TeamsWorkspaceSwitcherSource::TeamsWorkspaceSwitcherSource(StateContainer& state, QObject* parent)
    : WorkspaceSwitcherSource(parent), _state(&state)
{
    listen(
        state.read(workspaceSwitcherSnapshotProvider), this,
        [this](const SwitcherSnapshot& snapshot) {
            if (snapshot == _snapshot)
                return;
            _snapshot = snapshot;
            Q_EMIT changed();
        },
        true);
}

TeamsWorkspaceSwitcherSource::~TeamsWorkspaceSwitcherSource() = default;

void TeamsWorkspaceSwitcherSource::switchWorkspace(const QString& id)
{
    if (!_state)
        return;
    spawn(_state->read(workspaceProvider).switchWorkspace(id), "workspace switch");
}

void TeamsWorkspaceSwitcherSource::onWorkspaceChanged()
{
    if (_state)
        refreshWorkspaceScoped(*_state);
}

void TeamsWorkspaceSwitcherSource::setCreator(Creator creator)
{
    switcherInstalledCreator() = std::move(creator);
}

void TeamsWorkspaceSwitcherSource::createWorkspace(std::function<void(std::optional<QString>)> done)
{
    // A copy: the dialog may install another creator while it runs.
    const Creator creator = switcherInstalledCreator();
    if (!creator) {
        done(std::nullopt);
        return;
    }
    creator(std::move(done));
}

} // namespace tolvik
