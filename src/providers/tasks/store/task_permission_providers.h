#pragma once

#include "models/connectors/connector_accounts.h"
#include "models/sharing/share.h"
#include "models/tasks/records/task.h"
#include "models/tasks/list/task_permissions.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <compare>
#include <optional>

namespace tolvik {

class Clock;
class StateContainer;

// A task as a holder key: one key per task record. Copies of one record select the same holder;
// an edited task (a new record) selects a new one, so a key never shows a stale task.
class TaskRecordKey
{
public:
    TaskRecordKey(Task task) : _task(std::move(task)) {} // NOLINT(google-explicit-constructor): reads as the task

    const Task& task() const { return _task; }
    bool operator==(const TaskRecordKey& other) const { return _task.sharesRecordWith(other._task); }
    std::strong_ordering operator<=>(const TaskRecordKey& other) const
    {
        return std::compare_three_way()(&*_task, &*other._task);
    }

private:
    Task _task;
};

// The user id the task rules speak for: the task store's current user, else the signed-in user.
extern const Computed<std::optional<QString>> taskRulesUserIdProvider;
// The clock grants are checked against: the process's (tests put their own).
extern const Provider<ValueNotifier<Clock*>> taskRulesClockProvider;
// The user's role in each of the user's workspaces.
extern const Computed<WorkspaceRoles> taskRulesWorkspaceRolesProvider;
// The task shares granted to the user; none while they load or after they failed.
extern const Computed<QList<Share>> taskRulesSharesProvider;
// The user's connected accounts (so that other connector changes recompute no task).
extern const Computed<QList<OAuthAccount>> taskMirrorAccountsProvider;

// Whether the current user may edit the task: the rules of canEditTask over the store's user, the
// roles of the user's workspaces and the task shares granted to the user (none while those load or
// after they failed), at the clock's time. Dropped when nothing watches it.
extern const FamilyProvider<ComputedNotifier<bool>, TaskRecordKey> currentUserCanEditTaskProvider;

// The workspace (none: the personal one) and the outside tracker of a mirrored task.
struct TaskMirrorKey
{
    std::optional<QString> teamId;
    QString vendor;

    bool operator==(const TaskMirrorKey&) const = default;
    std::weak_ordering operator<=>(const TaskMirrorKey& other) const
    {
        if (teamId != other.teamId)
            return teamId < other.teamId ? std::weak_ordering::less : std::weak_ordering::greater;
        if (vendor != other.vendor)
            return vendor < other.vendor ? std::weak_ordering::less : std::weak_ordering::greater;
        return std::weak_ordering::equivalent;
    }
};

// Whether one of the user's connected accounts for the tracker is valid and belongs to the
// workspace (an account of no workspace counts as the personal one's; where either side has none
// it belongs). Dropped when nothing watches it.
extern const FamilyProvider<ComputedNotifier<bool>, TaskMirrorKey> taskMirrorConnectedProvider;

// Where a view asks from: inside a computation (watching or reading once), or from a container
// (always read once).
class TaskMirrorAccessRef
{
public:
    TaskMirrorAccessRef(Watch& watch) : _watch(&watch), _container(&watch.container()) {} // NOLINT
    TaskMirrorAccessRef(StateContainer& container) : _container(&container) {}          // NOLINT

    Watch* watch() const { return _watch; }
    StateContainer& container() const { return *_container; }

private:
    Watch* _watch = nullptr;
    StateContainer* _container;
};

// What the user may change on `task`: a task without a source is unmirrored and reads nothing;
// else its mirror access over taskMirrorConnectedProvider, watched when `listen` (and the ref is
// a computation's), read once otherwise.
TaskMirrorAccess taskMirrorAccess(TaskMirrorAccessRef ref, const Task& task, bool listen = true);

} // namespace tolvik
