#pragma once

#include <QString>

#include <optional>
#include <set>

namespace tolvik {

// Modules a workspace can switch on, in settings-row order.
enum class WorkspaceModule { gamification, goals, dashboard, calendar };

inline constexpr WorkspaceModule kAllWorkspaceModules[] = {WorkspaceModule::gamification, WorkspaceModule::goals,
                                                           WorkspaceModule::dashboard, WorkspaceModule::calendar};

using WorkspaceModuleSet = std::set<WorkspaceModule>;

// As in a team's "modules" list.
QString workspaceModuleWire(WorkspaceModule module);
// "Rewards and time", "Goals", ...
QString workspaceModuleLabel(WorkspaceModule module);
// Exact wire text only; anything else is no module.
std::optional<WorkspaceModule> tryParseWorkspaceModule(const QString& wire);

// Where a feature looks for its module.
enum class ModuleScope { activeWorkspace, anyWorkspace };

} // namespace tolvik
