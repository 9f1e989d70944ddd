#include "core/features/workspace_team.h"

namespace tolvik {

namespace {

void workspaceTeamAddModules(const WorkspaceTeam& team, WorkspaceModuleSet& into)
{
    for (const QString& wire : team.modules) {
        if (const auto module = tryParseWorkspaceModule(wire))
            into.insert(*module);
    }
}

} // namespace

WorkspaceModuleState workspaceModuleStateFor(const std::vector<WorkspaceTeam>& teams,
                                             const std::optional<QString>& activeWorkspaceId)
{
    if (!activeWorkspaceId)
        return {};
    for (const WorkspaceTeam& team : teams) {
        if (team.id != *activeWorkspaceId)
            continue;
        WorkspaceModuleState state;
        workspaceTeamAddModules(team, state.enabled);
        if (team.personal)
            state.enabled.insert(WorkspaceModule::gamification);
        for (WorkspaceModule module : kAllWorkspaceModules) {
            if (!(team.personal && module == WorkspaceModule::gamification))
                state.configurable.insert(module);
        }
        return state;
    }
    return {};
}

WorkspaceModuleSet anyWorkspaceModulesFor(const std::vector<WorkspaceTeam>& teams, bool trackingOn)
{
    WorkspaceModuleSet modules;
    for (const WorkspaceTeam& team : teams) {
        if (!team.personal)
            workspaceTeamAddModules(team, modules);
    }
    if (trackingOn)
        modules.insert(WorkspaceModule::gamification);
    return modules;
}

} // namespace tolvik
