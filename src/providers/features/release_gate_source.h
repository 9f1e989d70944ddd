#pragma once

#include "models/release/release_gates.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// What a release card needs of the task store and the stages feature to offer
// the release gate's buttons. Those features implement it once they exist;
// until one is installed the cards show no gate buttons.
class ReleaseGateSource
{
public:
    virtual ~ReleaseGateSource() = default;
    // The workspace id of the task's stage group keyed "release"; none without one.
    virtual std::optional<QString> releaseGroupWorkspaceId(const QString& taskId) const = 0;
    // Known to the task store and editable by the signed-in user.
    virtual bool canEditTask(const QString& taskId) const = 0;
    // The task's "release" gate from its stage activity; none until loaded.
    virtual std::optional<ReleaseGateState> releaseGate(const QString& taskId) const = 0;
    virtual void loadGates(const QString& taskId, const QStringList& groupKeys, const QString& workspaceId) = 0;
    // Outcomes and failures are the stage activity's to report.
    virtual void runGateCommand(const QString& taskId, ReleaseGateCommand command, const QString& workspaceId) = 0;
    // Calls `changed` whenever stages, tasks, edit rights or gates change; returns the unsubscriber.
    virtual std::function<void()> subscribe(std::function<void()> changed) = 0;
};

void installReleaseGateSource(std::shared_ptr<ReleaseGateSource> source);
std::shared_ptr<ReleaseGateSource> installedReleaseGateSource();

} // namespace tolvik
