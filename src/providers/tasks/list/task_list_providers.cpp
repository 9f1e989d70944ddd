#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/list/task_graph_provider.h"
#include "providers/tasks/list/task_navigator_provider.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/teams_list_notifier.h"

namespace tolvik {

namespace {

// The store's child lists alone: the same shared map while the store changes other things.
const Computed<QMap<QString, QList<Task>>> taskListSubtasksSelection{
    "taskListSubtasksSelection", [](Watch& w) { return w.watch(taskProvider).subtasksByParent; }};

} // namespace

const Computed<TaskState> _filterInputsProvider{"_filterInputsProvider", [](Watch& w) {
    const TaskState& store = w.watch(taskProvider);
    TaskState slim;
    slim.tasks = store.lensRows();
    slim.templates = slim.tasks;
    slim.filters = store.filters;
    slim.currentUserId = store.currentUserId;
    slim.lens = store.lens;
    slim.parentMissionsByTask = store.parentMissionsByTask;
    return slim;
}};

const Computed<QList<Task>> flatFilteredTasksProvider{
    "flatFilteredTasksProvider", [](Watch& w) { return w.watch(_filterInputsProvider).flatFilteredTasks(); }};

const Computed<std::optional<MyIssuesTree<Task>>> myIssuesTreeProvider{
    "myIssuesTreeProvider", [](Watch& w) { return w.watch(_filterInputsProvider).myIssuesTree(); }};

// As TaskState::filteredTasks, over the tree and flat list already computed.
const Computed<QList<Task>> filteredTasksProvider{"filteredTasksProvider", [](Watch& w) {
    const auto& tree = w.watch(myIssuesTreeProvider);
    if (!tree)
        return w.watch(flatFilteredTasksProvider);
    return w.watch(_filterInputsProvider)._sortedTreeRows(*tree);
}};

const Computed<TaskTreeChildren> taskTreeChildrenProvider{"taskTreeChildrenProvider", [](Watch& w) {
    TaskTreeChildren laid;
    laid.children = w.watch(taskListSubtasksSelection);
    const auto& tree = w.watch(myIssuesTreeProvider);
    if (!tree)
        return laid;
    for (auto it = tree->children.cbegin(); it != tree->children.cend(); ++it) {
        laid.children.insert(it.key(), it.value());
        laid.open.insert(it.key());
    }
    laid.muted = QSet<QString>(tree->muted.cbegin(), tree->muted.cend());
    return laid;
}};

const Computed<TaskFilters> taskFiltersProvider{"taskFiltersProvider",
                                                [](Watch& w) { return w.watch(taskProvider).filters; }};

const Computed<TaskGroupBy> taskGroupByProvider{"taskGroupByProvider",
                                                [](Watch& w) { return w.watch(taskProvider).groupBy; }};

const Computed<TaskGroupBy> taskSubgroupByProvider{"taskSubgroupByProvider",
                                                   [](Watch& w) { return w.watch(taskProvider).subgroupBy; }};

const Computed<TaskViewMode> taskViewModeProvider{"taskViewModeProvider", [](Watch& w) {
    const TaskViewMode mode = w.watch(taskProvider).viewMode;
    if (mode == TaskViewMode::graph && !w.watch(isGraphViewAvailableProvider))
        return TaskViewMode::list;
    return mode;
}};

const Computed<GroupingContext> taskGroupingContextProvider{"taskGroupingContextProvider", [](Watch& w) {
    GroupingContext context;
    context.teams = w.watch(myTeamsProvider).teams;
    const SubTeamsState& subTeams = w.watch(subTeamsProvider);
    if (!subTeams.isLoading)
        context.teams.append(subTeams.teams);
    const TaskState& store = w.watch(taskProvider);
    context.currentUserId = store.currentUserId;
    context.tasks = store.tasks;
    context.parentMissionsByTask = store.parentMissionsByTask;
    return context;
}};

const Computed<QList<TaskGroup>> taskGroupsProvider{"taskGroupsProvider", [](Watch& w) {
    return groupTasks(w.watch(flatFilteredTasksProvider), w.watch(taskGroupByProvider),
                      w.watch(taskGroupingContextProvider));
}};

std::vector<ProviderOverride> taskListProvidersInScope()
{
    return {taskListSubtasksSelection.inScope(),  _filterInputsProvider.inScope(),
            flatFilteredTasksProvider.inScope(),  myIssuesTreeProvider.inScope(),
            filteredTasksProvider.inScope(),      taskTreeChildrenProvider.inScope(),
            taskFiltersProvider.inScope(),        taskGroupByProvider.inScope(),
            taskSubgroupByProvider.inScope(),     taskViewModeProvider.inScope(),
            taskGroupingContextProvider.inScope(), taskGroupsProvider.inScope(),
            taskNavigatorRootsProvider.inScope(), taskNavigatorGroupsProvider.inScope(),
            taskGraphProvider.inScope()};
}

} // namespace tolvik
