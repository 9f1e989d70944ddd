#pragma once

#include "providers/tasks/store/task_store_steps.h"
#include "providers/tasks/store/task_store_types.h"

namespace tolvik {

class TaskNotifier;

// The task store's view: filters, grouping, lens and expansions, and the six fields of them that
// follow the user across devices through the synced "tasks.view-state".
class TaskViewControls final
{
public:
    TaskViewControls(TaskNotifier& store, TaskStoreSteps& steps);
    TaskViewControls(const TaskViewControls&) = delete;
    TaskViewControls& operator=(const TaskViewControls&) = delete;

    // The user's changes of the view: shown at once and written to the synced "tasks.view-state".
    void setSearchQuery(const QString& query);
    void updateFilters(const TaskFilters& filters);
    void setSort(TaskSortField field, TaskSortDirection direction);
    void setCycleFilter(const QString& cycleId);
    // Back to cycle "all"; nothing when it is already.
    void clearCycleFilter();
    void setVisibilityFilter(TaskVisibilityFilter visibility);
    // None clears the filter.
    void setPriorityFilter(std::optional<TaskPriority> priority);
    void setStatusFilter(std::optional<TaskStatus> status);
    void setAssigneeMode(TaskAssigneeFilter mode);
    void setAssigneeUser(std::optional<QString> userId);
    // Empty search, every assignee and visibility, cycle "all", newest first.
    void clearFilters();
    void setViewMode(TaskViewMode mode);
    // Project grouping reads as none; grouping by assignee drops an assignee filter; the
    // subgroup becomes none where it would repeat the grouping or group by project.
    void setGroupBy(TaskGroupBy groupBy);
    void setSubgroupBy(TaskGroupBy subgroupBy);
    void setFiltersOpen(bool open);
    void toggleGroupCollapsed(const QString& groupKey);

    // Local only: nothing of these is written.
    void setFiltersSheetOpen(bool open);
    void toggleTaskExpanded(const QString& taskId);
    // Switches the lens; one that lists templates reads them.
    void setLens(TaskLens lens);

    // The task workspace's last location in a workspace, kept until the write scope changes.
    void rememberReturnLocation(const QString& location, const QString& workspaceKey);
    QString returnLocationFor(const QString& workspaceKey) const;

    // Back to the default view, then to the user's stored one (at construction and each user change).
    void _bindViewState();
    // Follows the synced preferences: adopts the stored view once hydrated and again after the
    // first server sync unless the user changed it since the bind; else seeds from the old copy.
    void _restoreViewState();

    // Takes the stores, follows the synced one's changes and binds; once, from the store's making.
    void connectViewState(SyncedPreferencesNotifier* synced, Preferences* preferences);
    // A switch of user or workspace: the places to return to were the old scope's.
    void forgetReturnLocations() { _returnLocations.clear(); }

private:
    // The one read of the older per-user copy in a bind; a new bind starts a new one.
    struct LegacyViewStateRead
    {
        QString userId;
        bool finished = false;
        std::optional<Json> value;
    };
    // Whether the synced store holds the current user's values.
    bool syncedPreferencesAreOurs() const;
    void _seedViewStateFromLegacy(const QString& userId);
    [[nodiscard]] static QCoro::Task<void> readLegacyViewState(QPointer<TaskNotifier> self,
                                                               std::shared_ptr<LegacyViewStateRead> read);
    void continueLegacySeed(const std::shared_ptr<LegacyViewStateRead>& read);
    void removeLegacyViewState(const QString& userId);
    void _persistViewState(const TaskViewState& view);
    void _applyViewState(TaskState next);
    void applyFilters(TaskFilters filters);

    QPointer<SyncedPreferencesNotifier> _syncedPreferences;
    Preferences* _preferences = nullptr;
    std::shared_ptr<LegacyViewStateRead> _legacyViewStateRead;
    bool _legacyViewStateSeeded = false;
    bool _legacyViewStateDone = false;
    bool _viewStateEdited = false;
    bool _viewStateRestored = false;
    bool _viewStateRestoredAfterSync = false;
    QHash<QString, QString> _returnLocations;

    TaskNotifier& _store;
    TaskStoreSteps& _steps;
};

} // namespace tolvik
