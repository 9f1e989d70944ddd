#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One gate of a stage group as the task's stage activity reports it.
struct ReleaseGateView
{
    QString gateKey; // e.g. "hold"
    QString kind;
    QString state; // e.g. "vetoed"
    bool operator==(const ReleaseGateView&) const = default;
};

// The "release" group's gate of one task.
struct ReleaseGateState
{
    QString verdict; // "waiting", "held", ...
    QList<ReleaseGateView> views;
    bool operator==(const ReleaseGateState&) const = default;
};

enum class ReleaseGateCommand { approve, hold, release };

struct ReleaseGateButton
{
    QString label;
    ReleaseGateCommand command;
    bool primary = false;
    bool operator==(const ReleaseGateButton&) const = default;
};

// What a release card offers for its task's release gate.
struct ReleaseGatePlan
{
    QList<ReleaseGateButton> buttons;
    bool loadGate = false; // the gate is not known yet and may be asked for
    bool operator==(const ReleaseGatePlan&) const = default;
};

// `workspaceId` is the release group's (none when the task has no release
// stage); `canEdit` is false for a task the store does not know.
ReleaseGatePlan releaseGatePlan(const std::optional<QString>& workspaceId, bool canEdit,
                                const std::optional<ReleaseGateState>& gate);

} // namespace tolvik
