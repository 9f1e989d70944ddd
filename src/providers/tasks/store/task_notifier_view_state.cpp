// The task store's view: filters, grouping, view mode and the rest of what follows the user across
// devices in the synced "tasks.view-state", plus the local-only row expansion, filters sheet and lens,
// and the task workspace's remembered return locations.
#include "providers/tasks/store/task_notifier.h"

#include "models/tasks/list/task_view_sync.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace tolvik {
namespace {

const QLoggingCategory& taskViewStateLog()
{
    return logCategory("tasks.view-state");
}

QSet<QString> toggledTaskViewKey(QSet<QString> keys, const QString& key)
{
    if (!keys.remove(key))
        keys.insert(key);
    return keys;
}

bool syncedPreferencesHoldTaskViewState(const SyncedPreferences& preferences)
{
    return preferences.values.is_object() && preferences.values.contains(taskViewStatePreference().key().toStdString());
}

} // namespace

TaskViewState TaskState::viewState() const
{
    return TaskViewState{filters, groupBy, subgroupBy, viewMode, filtersOpen, collapsedGroupKeys};
}

TaskState TaskState::withViewState(const TaskViewState& view) const
{
    TaskState next = *this;
    next.filters = view.filters;
    next.groupBy = view.groupBy;
    next.subgroupBy = view.subgroupBy;
    next.viewMode = view.viewMode;
    next.filtersOpen = view.filtersOpen;
    next.collapsedGroupKeys = view.collapsedGroupKeys;
    return next;
}

QString taskWorkspaceKey(const std::optional<QString>& workspaceId)
{
    return workspaceId && !workspaceId->isEmpty() ? *workspaceId : QString::fromLatin1(TaskNotifier::kPersonalScope);
}

QString tasksReturnLocation(const QHash<QString, QString>& locations, const QString& workspaceKey,
                            const std::function<bool(const QString& taskId)>& holdsTask)
{
    const QString root = QStringLiteral("/tasks");
    const auto it = locations.constFind(workspaceKey);
    if (it == locations.cend() || it->isEmpty())
        return root;
    const QString& location = *it;
    qsizetype end = location.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = location.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString path = location.left(end);
    if (!isTaskDetailPath(path))
        return location;
    const QString taskId = QUrl::fromPercentEncoding(path.mid(root.size() + 1).toUtf8());
    return holdsTask && holdsTask(taskId) ? location : root;
}

QString windowTasksReturnLocation(StateContainer& window)
{
    if (!window.contains(taskProvider))
        return QStringLiteral("/tasks");
    const std::optional<QString> workspace = window.read(activeWorkspaceTeamIdProvider).state();
    return window.read(taskProvider).view().returnLocationFor(taskWorkspaceKey(workspace));
}

TaskViewControls::TaskViewControls(TaskNotifier& store, TaskStoreSteps& steps)
    : _store(store)
    , _steps(steps)
{
}

void TaskViewControls::connectViewState(SyncedPreferencesNotifier* synced, Preferences* preferences)
{
    _syncedPreferences = synced;
    _preferences = preferences;
    if (synced)
        QObject::connect(synced, &StateNotifierBase::changed, &_store, [this] { _restoreViewState(); });
    _bindViewState();
}

bool TaskViewControls::syncedPreferencesAreOurs() const
{
    const std::optional<QString>& user = _store.state().currentUserId;
    return user && _syncedPreferences && !_syncedPreferences->isDisposed()
        && _syncedPreferences->state().userId == user;
}

void TaskViewControls::_bindViewState()
{
    _legacyViewStateRead.reset();
    _legacyViewStateSeeded = false;
    _legacyViewStateDone = false;
    _viewStateEdited = false;
    _viewStateRestored = false;
    _viewStateRestoredAfterSync = false;
    _steps.setTaskState(_store.state().withViewState(TaskViewState{}));
    _restoreViewState();
}

void TaskViewControls::_restoreViewState()
{
    // Once the server's value has been through and the older copy is gone, a bind has nothing
    // left to take from the synced store (it hears of every key's change).
    if (!_store.isLive() || (_viewStateRestoredAfterSync && _legacyViewStateDone) || !syncedPreferencesAreOurs())
        return;
    const SyncedPreferences& preferences = _syncedPreferences->state();
    if (!preferences.hydrated)
        return;
    const QString userId = *_store.state().currentUserId;
    if (!syncedPreferencesHoldTaskViewState(preferences)) {
        _seedViewStateFromLegacy(userId);
        return;
    }
    const TaskViewState stored = taskViewStateFromJson(taskViewStatePreference().read(preferences.values));
    if (!_viewStateRestored && !_viewStateEdited) {
        _viewStateRestored = true;
        _steps.setTaskState(_store.state().withViewState(stored));
    }
    // The mirror may be older than the server: its value is taken again once, unless the user
    // has changed the view meanwhile.
    if (preferences.synced && !_viewStateRestoredAfterSync) {
        _viewStateRestoredAfterSync = true;
        if (!_viewStateEdited)
            _steps.setTaskState(_store.state().withViewState(stored));
    }
    if (!_legacyViewStateDone) {
        _legacyViewStateDone = true;
        removeLegacyViewState(userId);
    }
}

void TaskViewControls::_seedViewStateFromLegacy(const QString& userId)
{
    if (_legacyViewStateDone)
        return;
    if (!_preferences) {
        _legacyViewStateDone = true;
        return;
    }
    if (!_legacyViewStateRead) {
        _legacyViewStateRead = std::make_shared<LegacyViewStateRead>(LegacyViewStateRead{userId, false, std::nullopt});
        spawn(readLegacyViewState(QPointer<TaskNotifier>(&_store), _legacyViewStateRead), "tasks.view-state.legacy");
        return;
    }
    // A read still running continues the seed itself when it ends, with the state as it is then.
    if (_legacyViewStateRead->finished)
        continueLegacySeed(_legacyViewStateRead);
}

QCoro::Task<void> TaskViewControls::readLegacyViewState(QPointer<TaskNotifier> self,
                                                        std::shared_ptr<LegacyViewStateRead> read)
{
    Preferences* preferences = self ? self->view()._preferences : nullptr;
    if (!preferences)
        co_return;
    std::optional<Json> value;
    try {
        value = co_await readLegacyTaskViewState(*preferences, read->userId);
    } catch (...) {
        logCaughtFailure(taskViewStateLog(), "reading the older task view state");
    }
    read->value = std::move(value);
    read->finished = true;
    if (!self || !self->isLive() || self->view()._legacyViewStateRead != read)
        co_return;
    self->view().continueLegacySeed(read);
}

void TaskViewControls::continueLegacySeed(const std::shared_ptr<LegacyViewStateRead>& read)
{
    if (!_store.isLive() || _legacyViewStateDone || _store.state().currentUserId != read->userId
        || !syncedPreferencesAreOurs())
        return;
    const SyncedPreferences& preferences = _syncedPreferences->state();
    if (syncedPreferencesHoldTaskViewState(preferences))
        return;
    if (!read->value) {
        _legacyViewStateDone = true;
        return;
    }
    if (!_legacyViewStateSeeded) {
        _legacyViewStateSeeded = true;
        // A change the user made while the copy was being read counts over it.
        if (!_viewStateEdited)
            _steps.setTaskState(_store.state().withViewState(taskViewStateFromJson(*read->value)));
    }
    // Before the server has answered, the copy is shown but not written: the server may hold a
    // value of its own that wins over it.
    if (preferences.synced) {
        _legacyViewStateDone = true;
        _persistViewState(_store.state().viewState());
        removeLegacyViewState(read->userId);
    }
}

void TaskViewControls::removeLegacyViewState(const QString& userId)
{
    if (_preferences)
        spawn(clearLegacyTaskViewState(*_preferences, userId), "tasks.view-state.legacy-clear");
}

void TaskViewControls::_persistViewState(const TaskViewState& view)
{
    if (!syncedPreferencesAreOurs())
        return;
    const SyncedPreference<Json>& preference = taskViewStatePreference();
    _syncedPreferences->write(preference, mergeTaskViewState(_syncedPreferences->read(preference), view));
}

void TaskViewControls::_applyViewState(TaskState next)
{
    _steps.setTaskState(std::move(next));
    _viewStateEdited = true;
    _persistViewState(_store.state().viewState());
}

void TaskViewControls::applyFilters(TaskFilters filters)
{
    _applyViewState(_store.state().copyWith({.filters = std::move(filters)}));
}

void TaskViewControls::setSearchQuery(const QString& query)
{
    applyFilters(_store.state().filters.copyWith({.search = query}));
}

void TaskViewControls::updateFilters(const TaskFilters& filters)
{
    applyFilters(filters);
}

void TaskViewControls::setSort(TaskSortField field, TaskSortDirection direction)
{
    applyFilters(_store.state().filters.copyWith({.sortField = field, .sortDirection = direction}));
}

void TaskViewControls::setCycleFilter(const QString& cycleId)
{
    applyFilters(_store.state().filters.copyWith({.cycleId = cycleId}));
}

void TaskViewControls::clearCycleFilter()
{
    if (_store.state().filters.cycleId == QLatin1String("all"))
        return;
    applyFilters(_store.state().filters.copyWith({.cycleId = QStringLiteral("all")}));
}

void TaskViewControls::setVisibilityFilter(TaskVisibilityFilter visibility)
{
    applyFilters(_store.state().filters.copyWith({.visibility = visibility}));
}

void TaskViewControls::setPriorityFilter(std::optional<TaskPriority> priority)
{
    applyFilters(_store.state().filters.copyWith({.priority = priority, .clearPriority = !priority}));
}

void TaskViewControls::setStatusFilter(std::optional<TaskStatus> status)
{
    applyFilters(_store.state().filters.copyWith({.status = status, .clearStatus = !status}));
}

void TaskViewControls::setAssigneeMode(TaskAssigneeFilter mode)
{
    applyFilters(_store.state().filters.copyWith({.assignee = mode}));
}

void TaskViewControls::setAssigneeUser(std::optional<QString> userId)
{
    const bool clear = !userId;
    applyFilters(_store.state().filters.copyWith({.assigneeUserId = std::move(userId), .clearAssigneeUserId = clear}));
}

void TaskViewControls::clearFilters()
{
    TaskFilters cleared;
    cleared.assignee = TaskAssigneeFilter::all;
    applyFilters(std::move(cleared));
}

void TaskViewControls::setViewMode(TaskViewMode mode)
{
    _applyViewState(_store.state().copyWith({.viewMode = mode}));
}

void TaskViewControls::setGroupBy(TaskGroupBy groupBy)
{
    // Projects are not a grouping of this list (a task may sit in several).
    if (groupBy == TaskGroupBy::project)
        groupBy = TaskGroupBy::none;
    const TaskState& current = _store.state();
    TaskStateChanges changes;
    changes.groupBy = groupBy;
    // One person's tasks grouped by person would be a single group.
    if (groupBy == TaskGroupBy::assignee
        && (current.filters.assignee != TaskAssigneeFilter::all || current.filters.assigneeUserId))
        changes.filters = current.filters.copyWith({.assignee = TaskAssigneeFilter::all});
    const TaskGroupBy subgroup = current.subgroupBy;
    changes.subgroupBy = groupBy == TaskGroupBy::none || subgroup == groupBy || subgroup == TaskGroupBy::project
        ? TaskGroupBy::none
        : subgroup;
    _applyViewState(current.copyWith(changes));
}

void TaskViewControls::setSubgroupBy(TaskGroupBy subgroupBy)
{
    const TaskGroupBy groupBy = _store.state().groupBy;
    if (groupBy == TaskGroupBy::none || subgroupBy == TaskGroupBy::project || subgroupBy == groupBy)
        subgroupBy = TaskGroupBy::none;
    _applyViewState(_store.state().copyWith({.subgroupBy = subgroupBy}));
}

void TaskViewControls::setFiltersOpen(bool open)
{
    _applyViewState(_store.state().copyWith({.filtersOpen = open}));
}

void TaskViewControls::toggleGroupCollapsed(const QString& groupKey)
{
    _applyViewState(_store.state().copyWith(
        {.collapsedGroupKeys = toggledTaskViewKey(_store.state().collapsedGroupKeys, groupKey)}));
}

void TaskViewControls::setFiltersSheetOpen(bool open)
{
    _steps.setTaskState(_store.state().copyWith({.filtersSheetOpen = open}));
}

void TaskViewControls::toggleTaskExpanded(const QString& taskId)
{
    _steps.setTaskState(
        _store.state().copyWith({.expandedTaskIds = toggledTaskViewKey(_store.state().expandedTaskIds, taskId)}));
}

void TaskViewControls::setLens(TaskLens lens)
{
    if (_store.state().lens == lens)
        return;
    _steps.setTaskState(_store.state().copyWith({.lens = lens}));
    if (lensConfig(lens).source == TaskLensSource::templates)
        spawn(_store.creates().loadTemplates(), "tasks.lens.templates");
}

void TaskViewControls::rememberReturnLocation(const QString& location, const QString& workspaceKey)
{
    _returnLocations.insert(workspaceKey, location);
}

QString TaskViewControls::returnLocationFor(const QString& workspaceKey) const
{
    const TaskState& current = _store.state();
    return tasksReturnLocation(_returnLocations, workspaceKey, [&current](const QString& taskId) {
        const auto holds = [&taskId](const QList<Task>& list) {
            return std::any_of(list.cbegin(), list.cend(), [&taskId](const Task& task) { return task->id == taskId; });
        };
        return holds(current.tasks) || holds(current.templates);
    });
}

} // namespace tolvik
