#pragma once

#include "core/features/workspace_module.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

// What the feature gates need of one team of the user's teams list.
struct WorkspaceTeam
{
    QString id;
    bool personal = false;              // the user's personal space
    std::optional<QString> buildChannel; // as the backend sent it
    QStringList modules;                 // the "modules" texts

    bool operator==(const WorkspaceTeam&) const = default;
};

// The modules of the active workspace.
struct WorkspaceModuleState
{
    WorkspaceModuleSet enabled;
    WorkspaceModuleSet configurable;

    bool canConfigure(WorkspaceModule module) const { return configurable.contains(module); }
    bool operator==(const WorkspaceModuleState&) const = default;
};

// The active workspace's modules; a personal space always has gamification
// and cannot switch it.
WorkspaceModuleState workspaceModuleStateFor(const std::vector<WorkspaceTeam>& teams,
                                             const std::optional<QString>& activeWorkspaceId);
// Modules switched on in any workspace that is not personal, plus
// gamification while time tracking is on.
WorkspaceModuleSet anyWorkspaceModulesFor(const std::vector<WorkspaceTeam>& teams, bool trackingOn);

} // namespace tolvik
