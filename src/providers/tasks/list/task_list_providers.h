#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_filters.h"
#include "models/tasks/list/task_grouping.h"
#include "models/tasks/list/task_view_state.h"
#include "providers/state/computed.h"
#include "providers/tasks/store/task_notifier.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// What the list's tree view lays out under each parent.
struct TaskTreeChildren
{
    // The store's children, with the tree's own children laid over them while it shows one.
    QMap<QString, QList<Task>> children;
    // Ancestors shown only to place the user's own tasks.
    QSet<QString> muted;
    // Parents the tree opens to show those tasks.
    QSet<QString> open;

    bool operator==(const TaskTreeChildren&) const = default;
};

// The slim state the filtered lists are computed from: the lens rows (as both `tasks` and
// `templates`), the filters, the current user, the lens and the resolved parents; initial values
// elsewhere. It keeps its value (lists and maps by identity) through every other change of the
// store, so a save indicator or a selection recomputes no list.
extern const Computed<TaskState> _filterInputsProvider;

extern const Computed<QList<Task>> filteredTasksProvider;
extern const Computed<QList<Task>> flatFilteredTasksProvider;
extern const Computed<std::optional<MyIssuesTree<Task>>> myIssuesTreeProvider;
extern const Computed<TaskTreeChildren> taskTreeChildrenProvider;

extern const Computed<TaskFilters> taskFiltersProvider;
extern const Computed<TaskGroupBy> taskGroupByProvider;
extern const Computed<TaskGroupBy> taskSubgroupByProvider;
// The store's view mode; a graph reads as the list while the graph view is not available.
extern const Computed<TaskViewMode> taskViewModeProvider;

// The user's teams, then the workspace's sub-teams once loaded; the user, the store's tasks and parents.
extern const Computed<GroupingContext> taskGroupingContextProvider;
// The groups of the flat filtered tasks under the store's grouping.
extern const Computed<QList<TaskGroup>> taskGroupsProvider;

// Every value above (and the selections they hang on) made anew in a scope, for a scope that
// brings its own task store.
std::vector<ProviderOverride> taskListProvidersInScope();

} // namespace tolvik
