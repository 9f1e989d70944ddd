#pragma once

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
template<typename E>
class GatewayCatchUp;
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
                                                   const QStringList& parentIds,
                                                   const std::optional<QString>& beforeId,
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

// The one task store of a window: the task list of the active workspace (read from the backend,
// or from the cache while offline), its children, the selection and the state of its writes.
class TaskNotifier final : public StateNotifier<TaskState>
{
public:
    // Lists read within this long of the last successful read are not read again unless forced.
    static constexpr qint64 kListFreshSeconds = 300;
    static constexpr const char* kSyncDomain = "tasks";
    static constexpr const char* kPersonalScope = "__personal__";

    explicit TaskNotifier(TaskNotifierDeps deps);
    ~TaskNotifier() override;

    // Replaces the tasks of the same id, appends the others.
    void put(const QList<Task>& tasks);
    void remove(const QString& taskId);
    void clear();

    // Short notices for the user ("Task restored"); the returned function stops listening.
    std::function<void()> listenAnnouncements(std::function<void(const QString& text)> listener);

    // Reads the task list: a delta read against the last read when it can, else the whole list;
    // from the cache while offline (then false). True when the list was read and cached, or when
    // an unforced read was skipped because the last one is fresh.
    [[nodiscard]] QCoro::Task<bool> loadTasks(bool forceRefresh = false, bool full = false);
    // Reads one task (retrying while it may still be being created) and merges it in.
    [[nodiscard]] QCoro::Task<std::optional<Task>> loadTaskDetail(QString taskId);
    [[nodiscard]] QCoro::Task<bool> loadSubtasks(QString parentId);
    void setSubtasks(const QString& parentId, QList<Task> subtasks);
    // Takes the read task's blockers; a failed read reaches the caller.
    [[nodiscard]] QCoro::Task<void> refreshBlockers(QString taskId);
    void selectTask(std::optional<Task> task);

    // Sends the offline queue (and the writes a previous run left journaled); reads the list
    // again when something was sent.
    [[nodiscard]] QCoro::Task<void> drainOfflineQueue();
    // Fills an empty store from the cache at start; the first successful read wins over it.
    [[nodiscard]] QCoro::Task<void> hydrateTasksFromCache();

    // A row the replay gave up on is shown as a failure the user may discard (its row goes).
    bool canDiscardSyncFailure(const QString& taskId) const;
    [[nodiscard]] QCoro::Task<bool> discardSyncFailure(QString taskId);

    // The sign-out reset: writes invalidated, the synced cache emptied, the initial state.
    void clearState();

    // The store's reactions to the world, called by its provider (and by tests).
    void onConnectivityChanged(bool online);
    void onWorkspaceChanged();
    void onSignedInUserChanged(const std::optional<QString>& before, const std::optional<QString>& now);

    // The write chain of the store, made on first use.
    TaskWriteChain& writes();
    // The user and workspace the store's writes belong to: "user:workspace" (or "user:personal").
    std::optional<QString> writeCacheKey(const std::optional<QString>& userId) const;

    // ---- optimistic edits (task_notifier_edits.cpp) ----

    // Shows the edit at once and sends it through the write chain (offline: queues it).
    // True when stored: sent and accepted, or queued offline. Nothing is sent for a task the
    // store does not hold. `before`: the values to put back on failure (none: the held task's).
    [[nodiscard]] QCoro::Task<bool> updateTask(QString taskId, TaskPatchMap patch,
                                               std::optional<TaskPatchMap> before = std::nullopt,
                                               TaskWriteMessages messages = TaskWriteMessages::defaults(),
                                               bool silent = false);
    // Done adds the completer and a completion date; any other status clears them and
    // confirms the task.
    [[nodiscard]] QCoro::Task<bool> updateTaskStatus(QString taskId, TaskStatus status, bool silent = false);
    [[nodiscard]] QCoro::Task<void> updateTaskPriority(QString taskId, TaskPriority priority);
    [[nodiscard]] QCoro::Task<bool> setSubTeamId(QString taskId, std::optional<QString> subTeamId);
    // Makes `userId` the only assignee of `task`'s list (none: no assignee); stops at the
    // first failed call with "Could not change the assignee".
    [[nodiscard]] QCoro::Task<bool> setSoleAssignee(Task task, std::optional<QString> userId,
                                                    std::optional<QString> userName = std::nullopt,
                                                    std::optional<QString> userAvatar = std::nullopt);
    // Outside the write chain: shown at once, put back on failure.
    [[nodiscard]] QCoro::Task<bool> assignUserToTask(QString taskId, TaskAssignment assignment);
    [[nodiscard]] QCoro::Task<bool> removeUserFromTask(QString taskId, QString userId);
    // Local only (the editor's autosave sends it).
    void setTaskTitleLocal(const QString& taskId, const QString& title);
    // Local only (the blockers' own service sends it). `blockedHint` serves a blocked task
    // whose blockers are not loaded.
    void editBlockersLocal(const QString& taskId, const std::function<QList<Blocker>(const QList<Blocker>&)>& edit,
                           std::optional<bool> blockedHint = std::nullopt);
    // The save indicator of edits other components send themselves.
    void markTaskSaving(const QString& taskId);
    void markTaskSaved(const QString& taskId);
    void failTaskSave(const QString& taskId, const QString& message);
    // Replays the task's recorded failure now.
    void retrySyncFailure(const QString& taskId);
    void setEditLinks(TaskEditLinks links);
    // The store's messages, plain and with "Undo"; the returned function stops listening.
    std::function<void()> listenNotices(std::function<void(const TaskNotice& notice)> listener);
    // A plain notice of the store's callers (a child made beside the store that failed, say).
    void showNotice(const QString& text) { notify(text); }
    // A completion confirmed elsewhere: the completer's rewards follow now.
    void fireDeferredCompleterRewards(const Task& serverTask);
    // The task page's text not yet saved, kept in the cache at each change so that a killed
    // process loses none of it: the next start's drain sends it. Empty fields forget it.
    void keepUnsavedText(const QString& taskId, const TaskPatchMap& fields);
    // A save of `saved` landed: forgets the kept text when it is still that very text.
    void settleUnsavedText(const QString& taskId, const TaskPatchMap& saved);
    bool holdsUnsavedText(const QString& taskId) const { return _unsavedText.contains(taskId); }

    // ---- end of optimistic edits ----

    // ---- realtime change batches (task_notifier_feed.cpp) ----

    // Events are collected this long, then planned and applied as one batch.
    static constexpr qint64 kTaskEventBatchMs = 150;
    // Reads of one batch in flight at once.
    static constexpr int kTaskEventReaders = 4;
    // Catch-ups are this far apart at least, plus a random spread.
    static constexpr qint64 kCatchUpMinIntervalMs = 30000;
    static constexpr qint64 kCatchUpSpreadMs = 5000;

    // Follows the signed-in user's task changes (anew: the earlier feed, catch-up and hook go
    // first): a catch-up read at once and after every (re)connection, the offline drain at every
    // gateway opening, live events in batches. Nothing without a user or a feed.
    void _initializeRealtimeSync();
    void _stopRealtimeSync();
    void _queueTaskEvent(const TaskChangedEvent& event);
    [[nodiscard]] QCoro::Task<void> _applyTaskEvents(QList<TaskChangedEvent> events);
    void _removeTaskSubtree(const QString& taskId);
    void _applyServerTask(const Task& serverTask);
    // Whether a catch-up read is running (live events wait for it) or waiting for its turn.
    bool isCatchingUp() const;

    // ---- end of realtime change batches ----

    // ---- creating tasks and templates (task_notifier_creates.cpp) ----

    // Shows the new task at once under the id it keeps on the server and creates it through the
    // write chain in the background (failures retried after 1 s, 3 s and 8 s). None when a task
    // without parents repeats a top-level title (then "A task titled "X" already exists" shows).
    std::optional<QString> createTaskOptimistic(QStringList parentIds, OptimisticTaskOptions options = {});
    // Waits for the server and selects its task; offline, queues the create and gives the local
    // task. Throws DuplicateTaskException for a repeated top-level title; other failures set the
    // state's error and give none.
    [[nodiscard]] QCoro::Task<std::optional<Task>> createTask(NewTaskRequest request);
    // Shows an empty template first at once; none (and the placeholder gone) when not created.
    [[nodiscard]] QCoro::Task<std::optional<QString>> createTemplate();
    [[nodiscard]] QCoro::Task<void> loadTemplates();
    void setCreateLinks(TaskCreateLinks links);

    // ---- end of creating tasks and templates ----

    // ---- delete, undo and the trash (task_notifier_trash.cpp) ----

    // Takes the task and its held descendants out of every list at once, then deletes it through
    // its write chain (offline: queues the delete). True when deleted on the server or queued;
    // then "Task deleted" offers "Undo" (unless silent). A refusal or failure puts them back.
    [[nodiscard]] QCoro::Task<bool> deleteTask(QString taskId, bool silent = false);
    // Puts the deleted tasks back where they stood and takes the queued delete back, else asks
    // the server to restore the task. None when it worked or there was nothing to undo (also
    // after a switch of user or workspace), else the text to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> undoDeleteTask(QString taskId);
    // Whether an undo of the task's deletion is still possible.
    bool hasPendingDeletion(const QString& taskId) const;

    // Takes the task and its trashed descendants out of the trash at once, restores it through
    // its write chain, puts it back in the list as read afresh and announces "Task restored".
    // A refusal or failure puts the trash back and says why; answers whether it was restored.
    [[nodiscard]] QCoro::Task<bool> restoreTask(QString taskId);
    // Reads the trash. A failed read keeps the last list and sets `trashReadError`; a good one
    // clears it.
    [[nodiscard]] QCoro::Task<void> loadTrashedTasks();

    // ---- end of delete, undo and the trash ----

    // ---- hierarchy moves and ordering (task_notifier_moves.cpp) ----

    // Moves the task from `sourceParentId` to `targetParentId` (either none): shown at once in
    // its parents and its parents' child lists, then set to what the server answers; a failure
    // puts back the hierarchy ("Could not move task"). A move into the task's own descendants is
    // refused before anything changes. True when the server accepted it.
    [[nodiscard]] QCoro::Task<bool> moveHierarchy(QString taskId, std::optional<QString> sourceParentId,
                                                  std::optional<QString> targetParentId,
                                                  TaskMoveOptions options = {});
    // Places the task before `beforeTaskId` (none: last) among `siblings` (display order): under a
    // parent a move within it, at the top level position writes.
    [[nodiscard]] QCoro::Task<bool> reorderOccurrence(QString taskId, std::optional<QString> beforeTaskId,
                                                      std::optional<QString> parentId, QList<Task> siblings);
    // Shows every position at once, then sends them one task after another; a refused one puts
    // back that task's old position only.
    [[nodiscard]] QCoro::Task<void> applyReorder(QList<PositionWrite> writes);
    bool holdsTask(const QString& taskId) const;

    // ---- end of hierarchy moves and ordering ----

    // ---- view state (task_notifier_view_state.cpp) ----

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

    // ---- end of view state ----

protected:
    void onDispose() override;

private:
    bool isLive() const { return !isDisposed(); }
    // Every state the store sets goes through here: expansions of tasks no longer held drop.
    void setTaskState(TaskState next);
    TaskState withoutStaleExpansions(TaskState next) const;
    void replaceTask(const Task& task);
    void publishSyncFailures();
    void rescopeWrites(const std::optional<QString>& userId);
    void resetWriteState(const std::optional<QString>& key);
    bool mayBeCreating(const QString& taskId) const;
    QList<Task> withHeldBlockers(QList<Task> tasks) const;
    // What a list read that started at write sequence `readFrom` must not undo: the fields each
    // task's unsent writes own or that any write made since the read started, and the tasks
    // being deleted.
    std::function<QStringList(const QString& taskId)> pendingWriteFields(qint64 readFrom) const;
    // Brackets a list read so the marks of fields written meanwhile live exactly as long as a
    // read that may hold older values is out.
    qint64 beginListRead();
    void endListRead();
    QSet<QString> pendingDeletionIds() const;
    void registerWithSyncRegistry();

    std::optional<QString> activeWorkspaceId() const;
    std::optional<QString> signedInUserId() const;
    bool isOnline() const;
    QString cacheScope() const;
    std::optional<QString> cacheUserId() const;

    struct ListRead
    {
        std::optional<QString> asOf;
        QHash<QString, QStringList> parentLinks;
        QList<Task> tasks;
    };
    [[nodiscard]] QCoro::Task<std::optional<ListRead>> readTaskListChanges(std::optional<QString> workspaceId,
                                                                           QString cursor);
    [[nodiscard]] QCoro::Task<bool> loadTasksOffline();
    // Shows the cached list of the scope when one is there (at start: only before any read).
    [[nodiscard]] QCoro::Task<bool> fillFromCache(QString scope, bool onlyBeforeFirstRead);
    void recordReplayIssues(const QList<OfflineReplayIssue>& issues);
    // One replay of the queue and what follows from its report.
    [[nodiscard]] QCoro::Task<void> drainOnce();
    // While queued writes wait for the backend: another drain after 1, 2, 4, then every 5 s.
    void scheduleDrainRetry();
    // Writes of the task go to the queue rather than out: offline, the backend not answering, or
    // earlier writes of the task (its create, say) still queued, which must land first.
    bool queuesWritesFor(const QString& taskId) const;
    // The task has a write in the queue now.
    void noteQueuedWrite(const QString& taskId);
    // Queues an edit as an offline "update" row (merged with the task's waiting one). Answers why
    // it could not be kept (a full disk, say), or nothing once it is in the queue.
    [[nodiscard]] QCoro::Task<std::optional<QString>> queueEdit(QString taskId, TaskPatchMap fields,
                                                                std::optional<QString> etag);
    // Queues the edits the queue could not take before; those it still refuses stay held.
    [[nodiscard]] QCoro::Task<void> queueUnkeptEdits();

    // The chain with its sends, reconciles and replays wired to the store.
    std::unique_ptr<TaskWriteChain> makeWriteChain();

    // ---- optimistic edits (task_notifier_edits.cpp) ----
    TaskPatchMap patchLocally(const QString& taskId, const TaskPatchMap& patch);
    [[nodiscard]] QCoro::Task<void> reconcileTask(QString taskId);
    [[nodiscard]] QCoro::Task<void> applyRollback(std::optional<RollbackPlan> plan);
    void adoptServerStamp(const QString& taskId, const std::optional<Json>& row);
    void applyMirroredAnswer(const QString& taskId, const std::optional<Task>& serverTask);
    void setSaveStatus(const QString& taskId, SaveState next);
    void settleRefusal(const QString& taskId, const QString& message, bool quiet);
    void notify(const QString& text);
    void notice(TaskNotice notice);
    void persist();
    [[nodiscard]] QCoro::Task<void> persistNow();
    void refreshRewardProviders();
    [[nodiscard]] QCoro::Task<void> replayFailure(TaskSyncFailure failure);
    [[nodiscard]] QCoro::Task<TaskSendOutcome> sendPatch(QString taskId, TaskPatchMap fields,
                                                         std::optional<QString> etag);
    void announceGroupShares(const QString& taskId, const QList<GroupShare>& shares);
    void announceStageMoves(const QList<StageMove>& moves);
    TaskAssignment soleAssignment(const Task& task, const QString& userId, const std::optional<QString>& userName,
                                  const std::optional<QString>& userAvatar) const;

    TaskEditLinks _editLinks;
    QMap<quint64, std::function<void(const TaskNotice&)>> _noticeListeners;
    // ---- end of optimistic edits ----

    // ---- realtime change batches (task_notifier_feed.cpp) ----
    // The catch-up read: the list, in full when a batch asked for it.
    [[nodiscard]] static QCoro::Task<void> catchUpRead(QPointer<TaskNotifier> self);
    // One of a batch's readers: takes the next id not yet taken until none is left.
    [[nodiscard]] static QCoro::Task<void> refetchWorker(QPointer<TaskNotifier> self,
                                                        std::shared_ptr<QStringList> ids,
                                                        std::shared_ptr<qsizetype> next);

    TaskEventsService* _taskEvents = nullptr;
    std::function<std::function<void()>(std::function<void()>)> _onGatewayOpen;
    std::function<void()> _stopTaskEvents;
    std::unique_ptr<GatewayCatchUp<TaskChangedEvent>> _catchUp;
    std::function<void()> _releaseGatewayOpen;
    QList<TaskChangedEvent> _pendingTaskEvents;
    TimerHandle _taskEventTimer;
    bool _needsFullCatchUp = false;
    // ---- end of realtime change batches ----

    // ---- creating tasks and templates (task_notifier_creates.cpp) ----
    // A task made on the device with the defaults of every new task.
    Task newLocalTask(const QString& id, Instant now) const;
    QString creatorIdNow() const;
    // Queues the create of the task on its chain unless one is already pending.
    void runCreate(Task task);
    [[nodiscard]] QCoro::Task<void> runCreateJob(Task task);
    // True when the server has the task.
    [[nodiscard]] QCoro::Task<bool> sendCreate(Task task);
    // `queuedId`: the create is in the queue already under that id (a send that got no answer).
    [[nodiscard]] QCoro::Task<std::optional<Task>> createTaskOffline(NewTaskRequest request,
                                                                     std::optional<QString> queuedId = std::nullopt);
    struct CreateSend
    {
        std::optional<Task> created;
        // No answer came: the journaled create stays queued and goes out with the next drain.
        bool waiting = false;
    };
    // Journals the create, sends it and reads it back when its answer was lost.
    [[nodiscard]] QCoro::Task<CreateSend> sendJournaledCreate(TaskCreateRequest request, Json journalBody);
    void mergeServerTask(const Task& serverTask);
    void bumpSubtaskCount(const QString& parentId);
    static std::optional<std::pair<QString, QString>> parentStageOf(const Task& task);

    TaskCreateLinks _createLinks;
    // ---- end of creating tasks and templates ----

    // ---- delete, undo and the trash (task_notifier_trash.cpp) ----
    // A deletion that an undo may still take back; it belongs to the write scope it was made in.
    struct PendingDeletion
    {
        QSet<QString> doomed;
        TaskSubtreeSnapshot snapshot;
        TaskWriteScope scope;
    };
    void removeSubtree(const QSet<QString>& ids);
    void notifyDeleted(const QString& taskId);
    [[nodiscard]] QCoro::Task<bool> dequeueOfflineDelete(QString taskId);
    [[nodiscard]] QCoro::Task<void> forgetCached(QSet<QString> ids);
    [[nodiscard]] QCoro::Task<TaskLifecycleAnswer> sendLifecycle(std::function<QCoro::Task<bool>()> call);
    [[nodiscard]] QCoro::Task<bool> runDelete(TaskWriteScope scope, QString taskId, PendingDeletion pending,
                                              std::optional<Task> selected, bool silent);
    [[nodiscard]] QCoro::Task<bool> deleteOffline(QString taskId, PendingDeletion pending, std::optional<Task> selected,
                                                  bool silent);
    [[nodiscard]] QCoro::Task<TaskLifecycleAnswer> runUndoRestore(TaskWriteScope scope, QString taskId,
                                                                  PendingDeletion pending);
    [[nodiscard]] QCoro::Task<TaskLifecycleAnswer> runTrashRestore(TaskWriteScope scope, QString taskId,
                                                                   QMap<qsizetype, Task> taken);

    QHash<QString, PendingDeletion> _pendingDeletions;
    // ---- end of delete, undo and the trash ----

    // ---- hierarchy moves and ordering (task_notifier_moves.cpp) ----
    bool wouldCreateHierarchyCycle(const QString& taskId, const QString& newParentId) const;
    QList<TaskParentLink> parentLinksFor(const Task& task, const QStringList& parentIds,
                                         const std::optional<TaskParentLink>& extraLink) const;
    QMap<QString, QList<Task>> withFirstChild(QMap<QString, QList<Task>> lists,
                                              const std::optional<QString>& targetParentId, const Task& task) const;
    // One state change: the task's resolved parents, the task wherever it is held, the child lists.
    void setMovedTask(const Task& task, const QStringList& parents, QMap<QString, QList<Task>> lists);
    // ---- end of hierarchy moves and ordering ----

    // ---- view state (task_notifier_view_state.cpp) ----
    // The one read of the older per-user copy in a bind; a new bind starts a new one.
    struct LegacyViewStateRead
    {
        QString userId;
        bool finished = false;
        std::optional<Json> value;
    };
    // Takes the stores, follows the synced one's changes and binds; once, from the constructor.
    void connectViewState(SyncedPreferencesNotifier* synced, Preferences* preferences);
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
    // ---- end of view state ----

    Clock* _clock;
    Scheduler* _scheduler;
    AccountSlots* _slots;
    TaskService* _taskService;
    TaskCacheHelper* _cache;
    OfflineTaskSyncService* _offline;
    SyncRegistry* _registry;
    std::function<std::optional<QString>()> _workspaceId;
    std::function<std::optional<QString>()> _signedInUserId;
    std::function<bool()> _isOnline;

    std::unique_ptr<TaskWriteChain> _writes;
    int _listReadsOut = 0;
    // The detail read's back-off waits, and the chain's retry waits.
    TaskSyncFailures::Delay _detailDelay;
    TaskSyncFailures::Delay _retryDelay;

    std::optional<Instant> _lastListReadAt;
    std::optional<QString> _listCursor;
    std::optional<QString> _listCursorKey;
    QList<Task> _lastServerTasks;
    std::optional<QString> _lastWorkspaceId;
    bool _wasOnline = true;
    // The last send or replay got no answer; cleared by a replay that reaches the backend.
    bool _backendAway = false;
    // Tasks with writes in the queue, each with the turn of its latest queueing (so a replay
    // that read the queue earlier does not clear one queued while it ran).
    QHash<QString, quint64> _queuedTasks;
    quint64 _queueTurn = 0;
    // Edits the queue could not store (a full disk), merged per task: shown as typed with the
    // reason, and queued again at each drain until the queue takes them.
    QHash<QString, TaskPatchMap> _unkeptEdits;
    QHash<QString, QString> _unkeptReasons;
    bool _draining = false;
    bool _drainAgain = false;
    TimerHandle _drainRetryTimer;
    int _drainRetryStep = 0;

    // The save indicators' timers by task id (the edits set and cancel them).
    QHash<QString, TimerHandle> _saveStatusTimers;
    // The queue row behind each discardable failure, by task id.
    QHash<QString, QString> _discardableRows;
    // The page's unsaved text of this run per task, and the cache writes still to make (none:
    // forget the row), written one at a time so the last change is the one kept.
    QHash<QString, TaskPatchMap> _unsavedText;
    QHash<QString, std::optional<TaskPatchMap>> _unsavedWrites;
    bool _unsavedWriting = false;
    [[nodiscard]] QCoro::Task<void> writeUnsavedTexts();

    QMap<quint64, std::function<void(const QString&)>> _listeners;
    quint64 _nextListener = 1;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::function<void()> _removeReset;
};

// The children of each parent of `tasks`: a task's parents are its entry in `parentLinks`, else
// its own parent ids. Positioned children first by position then id, the rest oldest first.
QMap<QString, QList<Task>> taskChildrenFromParentLinks(const QList<Task>& tasks,
                                                        const QHash<QString, QStringList>& parentLinks);

extern const Provider<TaskNotifier> taskProvider;

} // namespace tolvik
