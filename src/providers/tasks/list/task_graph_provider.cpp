#include "providers/tasks/list/task_graph_provider.h"

#include "models/tasks/list/task_graph_build.h"
#include "models/teams/team.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"

namespace tolvik {

QString graphProjectLabel(const QList<Team>& teams, const std::optional<QString>& activeTeamId)
{
    if (!activeTeamId)
        return QStringLiteral("Project");
    for (const Team& team : teams)
        if (team.id == *activeTeamId)
            return team.projectName.value_or(team.name);
    return QStringLiteral("Project");
}

const Computed<QString> graphProjectLabelProvider{"graphProjectLabelProvider", [](Watch& w) {
    return graphProjectLabel(w.watch(myTeamsProvider).teams, w.watch(activeWorkspaceTeamIdProvider));
}};

const Computed<TaskGraph> taskGraphProvider{"taskGraphProvider", [](Watch& w) {
    return buildTaskGraph(w.watch(filteredTasksProvider), w.watch(graphProjectLabelProvider));
}};

// Not released while unwatched: the focus outlives the view that set it.
const Provider<ValueNotifier<std::optional<QString>>> graphFocusEntityIdProvider{
    "graphFocusEntityIdProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt); }};

} // namespace tolvik
