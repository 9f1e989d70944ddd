#pragma once

#include "providers/state/computed.h"
#include "widgets/rail/workspace_switcher_source.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
struct Team;

// What the switcher shows: the active mode ("personal" or a team id), the
// user's workspaces in list order (groups left out; the personal team stays in
// so its name titles "My Space"), the unread counts and the personal team's id.
SwitcherSnapshot switcherSnapshotOf(const QString& activeMode, const QList<Team>& teams,
                                    const QMap<QString, int>& unread, const std::optional<QString>& personalTeamId);

// The snapshot of a window's teams state; no teams while the list loads.
extern const Computed<SwitcherSnapshot> workspaceSwitcherSnapshotProvider;

// The rail's switcher over the teams feature: the teams list, the active
// workspace, the unread counts per workspace. A choice switches the active
// workspace (not awaited) and then refreshes what belongs to it.
class TeamsWorkspaceSwitcherSource final : public WorkspaceSwitcherSource
{
public:
    // Shows the creation dialog and hands its answer (the new id, or none) on.
    using Creator = std::function<void(std::function<void(std::optional<QString>)>)>;

    explicit TeamsWorkspaceSwitcherSource(StateContainer& state, QObject* parent = nullptr);
    ~TeamsWorkspaceSwitcherSource() override;

    SwitcherSnapshot snapshot() const override { return _snapshot; }
    void switchWorkspace(const QString& id) override;
    void onWorkspaceChanged() override;
    // Runs the installed creator. Without one (no creation dialog exists yet)
    // the answer is none at once, so nothing changes.
    void createWorkspace(std::function<void(std::optional<QString>)> done) override;
    // The creation dialog's feature installs it; an empty one removes it.
    static void setCreator(Creator creator);

private:
    QPointer<StateContainer> _state;
    SwitcherSnapshot _snapshot;
};

} // namespace tolvik
