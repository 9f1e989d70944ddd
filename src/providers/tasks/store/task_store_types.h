#pragma once

// The task store's values: its state, what it works with and what its parts take and give.

#include "models/common/save_state.h"
#include "models/stages/blocker.h"
#include "models/stages/stage_group.h"
#include "models/tasks/records/new_task.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_changed_event.h"
#include "models/tasks/records/task_notice.h"
#include "models/tasks/records/task_patch.h"
#include "models/tasks/records/task_send_outcome.h"
#include "models/user/user.h"
#include "models/tasks/list/task_filters.h"
#include "models/tasks/list/task_lens.h"
#include "models/tasks/list/task_view_state.h"
#include "models/tasks/records/task_write_chain.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSlots;
class OfflineTaskSyncService;
class Preferences;
class SyncedPreferencesNotifier;
struct OfflineReplayIssue;
class StateContainer;
class SyncRegistry;
class TaskCacheHelper;
class TaskEventsService;
template <typename E> class GatewayCatchUp;
struct TaskJournaledWrite;
class TaskService;

// The filters the task store starts with: every assignee, the rest at rest.
TaskFilters initialTaskStoreFilters();

// The named changes of TaskState::copyWith. A value given replaces the field; none keeps it.
// `clearError`, `clearListReadError` and `clearSelectedTask` empty their field and win over
// a value given with them; `currentUserId` is only ever replaced.
struct TaskStateChanges
{
    std::optional<QList<Task>> tasks;
    std::optional<TaskLens> lens;
    std::optional<QList<Task>> templates;
    std::optional<bool> isTemplatesLoading;
    std::optional<Task> selectedTask;
    std::optional<TaskViewMode> viewMode;
    std::optional<TaskFilters> filters;
    std::optional<TaskGroupBy> groupBy;
    std::optional<TaskGroupBy> subgroupBy;
    std::optional<bool> filtersOpen;
    std::optional<bool> filtersSheetOpen;
    std::optional<QMap<QString, QList<Task>>> subtasksByParent;
    std::optional<QSet<QString>> collapsedGroupKeys;
    std::optional<QSet<QString>> expandedTaskIds;
    std::optional<bool> isLoading;
    std::optional<QString> error;
    std::optional<QString> listReadError;
    std::optional<bool> listNotLoadedOffline;
    std::optional<QList<Task>> trashedTasks;
    std::optional<bool> isTrashLoading;
    std::optional<QHash<QString, QStringList>> parentMissionsByTask;
    std::optional<QString> currentUserId;
    std::optional<QHash<QString, SaveState>> taskSaveStatuses;
    std::optional<QHash<QString, TaskSyncFailure>> taskSyncFailures;
    std::optional<QSet<QString>> pendingCreates;

    bool clearError = false;
    bool clearListReadError = false;
    bool clearSelectedTask = false;
};

// The window's task state: the active workspace's tasks, the view over them and where their
// writes stand. An immutable value; every change goes through copyWith.
struct TaskState
{
    QList<Task> tasks;
    TaskLens lens = TaskLens::tasks;
    QList<Task> templates;
    bool isTemplatesLoading = false;
    std::optional<Task> selectedTask;
    TaskViewMode viewMode = TaskViewMode::list;
    TaskFilters filters = initialTaskStoreFilters();
    TaskGroupBy groupBy = TaskGroupBy::status;
    TaskGroupBy subgroupBy = TaskGroupBy::none;
    bool filtersOpen = false;
    bool filtersSheetOpen = false;
    // Each parent's children: positioned ones first by position, the rest in creation order.
    QMap<QString, QList<Task>> subtasksByParent;
    QSet<QString> collapsedGroupKeys = defaultCollapsedTaskGroupKeys();
    QSet<QString> expandedTaskIds;
    bool isLoading = false;
    std::optional<QString> error;
    std::optional<QString> listReadError;
    // No read of the list has been answered for this user and workspace, none came now and
    // nothing is cached: whether there are tasks is not known, so no view says there are none.
    bool listNotLoadedOffline = false;
    QList<Task> trashedTasks;
    bool isTrashLoading = false;
    // The last failed trash read's text (the list then is the last one read).
    std::optional<QString> trashReadError;
    QHash<QString, QStringList> parentMissionsByTask;
    std::optional<QString> currentUserId;
    QHash<QString, SaveState> taskSaveStatuses;
    QHash<QString, TaskSyncFailure> taskSyncFailures;
    QSet<QString> pendingCreates;

    TaskState copyWith(const TaskStateChanges& changes) const;

    // ---- view state (task_notifier_view_state.cpp) ----
    // The six fields that follow the user across devices, as one value.
    TaskViewState viewState() const;
    // This state with those six fields taken from `view`.
    TaskState withViewState(const TaskViewState& view) const;
    // ---- end of view state ----

    // The first task of that id in `tasks`, then among the children, then the selection,
    // then the trash.
    std::optional<Task> taskById(const QString& taskId) const;
    // False while the task's creation has not reached the server.
    bool isOnServer(const QString& taskId) const;

    // The workspace's tasks that are neither deleted nor templates, most
    // recently changed first (tasks without a change time last), at most `count`.
    QList<Task> recentLive(const QString& teamId, int count) const;

    // Lists and maps compare by identity (a change always makes a new one), so comparing two
    // states never walks ten thousand tasks; the other fields compare by value.
    bool operator==(const TaskState&) const;

    // ---- derived lists (task_derived_lists.cpp) ----
    // The rows the lens reads: the templates for a lens of templates, else the tasks.
    QList<Task> lensRows() const;
    // The lens rows without milestones (skill tag "_milestone"), which are never listed.
    QList<Task> _listRows() const;
    // The list rows that stand at the top level (isTasksRoot).
    QList<Task> _standingRows() const;
    qsizetype standingTaskCount() const;
    // The standing rows that pass the lens's filters, in the filters' order.
    QList<Task> flatFilteredTasks() const;
    // While the lens's filters ask for the user's own issues: those of the list rows placed in a
    // forest with the ancestors they need (keyed by task id, parents as isTasksRoot reads them).
    std::optional<MyIssuesTree<Task>> myIssuesTree() const;
    // The top-level rows the list shows: the tree's top rows in the filters' order, else the flat
    // filtered tasks.
    QList<Task> filteredTasks() const;
    // The tree's top rows ordered by the lens filters' sort alone.
    QList<Task> _sortedTreeRows(const MyIssuesTree<Task>& tree) const;
    // ---- end of derived lists ----
};

size_t qHash(const TaskState& state, size_t seed = 0);

// ---- derived lists (task_derived_lists.cpp) ----

// The skill tag that marks a milestone row.
inline constexpr QLatin1String kMilestoneSkillTag("_milestone");

// Whether the task stands at the top level of the list: a project always, another planning role
// never; otherwise when each of its parents (its entry in `parentLinksByTask`, else its own parent
// link ids) is linked in its own parent links as a goal, strategy or milestone. No parents: a root.
bool isTasksRoot(const Task& task, const QHash<QString, QStringList>& parentLinksByTask);

// ---- end of derived lists ----

// What the store works with. `clock`, `scheduler` and `slots` are required; the rest may be
// none while nobody is signed in (then nothing is read, cached or synced).
struct TaskNotifierDeps
{
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    AccountSlots* slots = nullptr;
    TaskService* service = nullptr;
    TaskCacheHelper* cache = nullptr;
    OfflineTaskSyncService* offline = nullptr;
    SyncRegistry* registry = nullptr;
    // The active workspace's team id (none: no workspace known yet).
    std::function<std::optional<QString>()> workspaceId;
    // The signed-in user's id as the sign-in knows it now.
    std::function<std::optional<QString>()> signedInUserId;
    // Connectivity now; none: always online.
    std::function<bool()> isOnline;
    // Calls its argument at each opening of the account's gateway; gives the function that stops.
    std::function<std::function<void()>(std::function<void()>)> onGatewayOpen;
    // The account's task change feed; none: no realtime sync (no catch-ups, no live events).
    TaskEventsService* events = nullptr;
    // ---- view state (task_notifier_view_state.cpp) ----
    // The window's synced preferences and the device preferences holding the older per-user
    // copy; none: the view state stays the default and nothing is written.
    SyncedPreferencesNotifier* syncedPreferences = nullptr;
    Preferences* preferences = nullptr;
    // ---- end of view state ----
};

// ---- optimistic edits (task_notifier_edits.cpp) ----

// The texts one updateTask call may show.
struct TaskWriteMessages
{
    std::optional<QString> successText;
    std::optional<QString> conflictText;
    std::optional<QString> failureText;

    // "Task updated" on success, nothing else.
    static TaskWriteMessages defaults();
    static TaskWriteMessages forStatus();
    static TaskWriteMessages forPriority();
};

// What the edits reach outside the task store: the signed-in user's card, reward displays,
// share summaries and stages. The window's are made by taskEditLinks; a test gives its own.
// An empty member does nothing (or knows nothing).
struct TaskEditLinks
{
    // The signed-in user (name, e-mail, avatar for a new assignment).
    std::function<std::optional<User>()> signedInUser;
    // Wallet, companions and the signed-in user's player profile, each ignoring its errors.
    std::function<void()> refreshRewards;
    std::function<void(const QString& taskId)> shareSummaryChanged;
    // Fails with the client's error.
    std::function<QCoro::Task<void>(QString shareId, QString actingUserId)> deleteShare;
    // The group of that key in the active workspace, else in any workspace.
    std::function<std::optional<StageGroup>(const QString& groupKey)> findStageGroup;
    std::function<void(const QString& taskId, const StageGroup& group, const QString& stage)> noteTaskStage;
    // False when the server did not take the stage.
    std::function<QCoro::Task<bool>(QString taskId, StageGroup group, QString stage)> setTaskStage;
};

// The window's links over its holders.
TaskEditLinks taskEditLinks(StateContainer& container);

// ---- end of optimistic edits ----

// ---- realtime change batches (task_notifier_feed.cpp) ----
// ---- end of realtime change batches ----

// ---- creating tasks and templates (task_notifier_creates.cpp) ----

class Analytics;
struct TaskCreateRequest;

// The named values of createTaskOptimistic.
struct OptimisticTaskOptions
{
    // None: the creator alone; an empty list: nobody (the creator the server adds is removed).
    std::optional<QList<TaskAssignment>> assignees;
    // Stage group and stage of the new task under each parent.
    std::optional<std::pair<QString, QString>> parentStage;
    TaskPriority priority = TaskPriority::none;
    TaskStatus status = TaskStatus::todo;
    std::optional<QString> subTeamId;
    QString title;
};

// What the creates reach outside the store. An empty member does nothing.
struct TaskCreateLinks
{
    std::function<void(const QString& event, const Json& properties)> captureEvent;
};

// The links over the process's analytics.
TaskCreateLinks taskCreateLinks(Analytics& analytics);

// ---- end of creating tasks and templates ----

// ---- delete, undo and the trash (task_notifier_trash.cpp) ----

// The texts of deleting, undoing and restoring.
namespace task_trash_messages {
inline constexpr char deleted[] = "Task deleted";
inline constexpr char deleteFailed[] = "Failed to delete task";
inline constexpr char restoreFailed[] = "Failed to restore task";
inline constexpr char restored[] = "Task restored";
} // namespace task_trash_messages

// What one delete or restore call came to: sent, refused (with the server's text), or not sent
// because the mirrored task's tracker is unreachable (with its text).
struct TaskLifecycleAnswer
{
    std::optional<QString> refusal;
    bool sent = false;
    std::optional<QString> unavailable;
};

// What a removal took out of a state, by index, so that it goes back exactly where it stood.
struct TaskSubtreeSnapshot
{
    // Index in `tasks` -> the removed task there.
    QMap<qsizetype, Task> positions;
    // A surviving parent -> (index in its child list -> the removed child there); only parents
    // that lost a child.
    QMap<QString, QMap<qsizetype, Task>> childPositions;
    // A removed parent -> its whole child list.
    QMap<QString, QList<Task>> childLists;

    static TaskSubtreeSnapshot of(const TaskState& state, const QSet<QString>& ids);
    // `state` with the removed tasks back at their indexes (a task held again meanwhile is not
    // doubled); the selection stays, else becomes `fallbackSelection`.
    TaskState restoredInto(TaskState state, const std::optional<Task>& fallbackSelection) const;
};

// `list` with each positioned task inserted at its index, in rising index order (at the end
// when the list became shorter); a task whose id is in the list already is skipped.
QList<Task> taskListWithReinserted(QList<Task> list, const QMap<qsizetype, Task>& positions);

// ---- end of delete, undo and the trash ----

// ---- hierarchy moves and ordering (task_notifier_moves.cpp) ----

struct PositionWrite;

// The named choices of one hierarchy move.
struct TaskMoveOptions
{
    // Adds the target as one more parent; the task keeps the ones it has.
    bool add = false;
    // The sibling to place the task before under the target (none: at the end).
    std::optional<QString> beforeTaskId;
    // Only takes the task out of the source parent.
    bool remove = false;
    // Shows no message.
    bool silent = false;
    // The link to keep for the target parent (its stage, say) instead of a made one.
    std::optional<TaskParentLink> targetLink;
};

// One link per parent id, in their order: the server's title and planning role, each taken from
// the local link when the server gave none. Stage group and stage are not kept.
QList<TaskParentLink> mergeParentLinks(const QStringList& parentIds, const QList<TaskParentLink>& serverLinks,
                                       const QList<TaskParentLink>& localLinks);

// Whether putting `taskId` under `newParentId` closes a loop: the new parent is the task or one of
// its descendants. Parents are the resolved ones of `parentMissionsByTask` (also for a task held
// only in a child list); a task without an entry there has its own parent link ids when `tasks`
// holds it, else none.
bool taskMoveWouldCycle(const QList<Task>& tasks, const QHash<QString, QStringList>& parentMissionsByTask,
                        const QString& taskId, const QString& newParentId);

// The child lists with the task placed under `parentIds`: only lists already there change. The
// target takes it before `beforeId` (absent: at the end); another parent keeps its old index;
// a list of a parent it left loses it.
QMap<QString, QList<Task>> reconcileTaskChildLists(QMap<QString, QList<Task>> lists, const Task& task,
                                                   const QStringList& parentIds, const std::optional<QString>& beforeId,
                                                   const std::optional<QString>& targetParentId);

// ---- end of hierarchy moves and ordering ----

// ---- view state (task_notifier_view_state.cpp) ----

// The key of a workspace in the remembered return locations: its team id, else the personal scope.
QString taskWorkspaceKey(const std::optional<QString>& workspaceId);

// Where the rail's tasks entry leads back to in a workspace: "/tasks" when nothing is remembered;
// a remembered task page only while `holdsTask` knows its (URL-decoded) task id, else "/tasks";
// any other remembered location as it is.
QString tasksReturnLocation(const QHash<QString, QString>& locations, const QString& workspaceKey,
                            const std::function<bool(const QString& taskId)>& holdsTask);
// The rail's way back into tasks in a window: its store's location for the active workspace,
// "/tasks" while the window has no task store yet (none is made for asking).
QString windowTasksReturnLocation(StateContainer& window);

// ---- end of view state ----

} // namespace tolvik
