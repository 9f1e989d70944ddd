#pragma once

#include "providers/tasks/store/task_notifier_creates.h"
#include "providers/tasks/store/task_notifier_edits.h"
#include "providers/tasks/store/task_notifier_feed.h"
#include "providers/tasks/store/task_notifier_list.h"
#include "providers/tasks/store/task_notifier_moves.h"
#include "providers/tasks/store/task_notifier_offline.h"
#include "providers/tasks/store/task_notifier_trash.h"
#include "providers/tasks/store/task_notifier_view_state.h"
#include "providers/tasks/store/task_store_steps.h"
#include "providers/tasks/store/task_store_types.h"
#include "utils/async/alive_token.h"

namespace tolvik {

// The one task store of a window: the task list of the active workspace (read from the backend,
// or from the cache while offline), its children, the selection and the state of its writes.
// Its jobs are its parts (list reads, edits, creates, trash, moves, view, feed, offline
// writes), each reached
// through its accessor; the store itself keeps the state and follows the user,
// the workspace and connectivity.
class TaskNotifier final : public StateNotifier<TaskState>, private TaskStoreSteps
{
public:
    static constexpr const char* kSyncDomain = "tasks";
    static constexpr const char* kPersonalScope = "__personal__";

    explicit TaskNotifier(TaskNotifierDeps deps);
    ~TaskNotifier() override;

    // Replaces the tasks of the same id, appends the others.
    void put(const QList<Task>& tasks);
    void remove(const QString& taskId);
    void clear();

    // Reads one task (retrying while it may still be being created) and merges it in.
    [[nodiscard]] QCoro::Task<std::optional<Task>> loadTaskDetail(QString taskId);
    [[nodiscard]] QCoro::Task<bool> loadSubtasks(QString parentId);
    void setSubtasks(const QString& parentId, QList<Task> subtasks);
    // Takes the read task's blockers; a failed read reaches the caller.
    [[nodiscard]] QCoro::Task<void> refreshBlockers(QString taskId);
    void selectTask(std::optional<Task> task);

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

    // The store's parts, each one job over the one state.
    TaskListReads& list() { return _list; }
    TaskEdits& edits() { return _edits; }
    TaskCreates& creates() { return _creates; }
    TaskTrash& trash() { return _trash; }
    const TaskTrash& trash() const { return _trash; }
    TaskMoves& moves() { return _moves; }
    const TaskMoves& moves() const { return _moves; }
    TaskViewControls& view() { return _view; }
    const TaskViewControls& view() const { return _view; }
    TaskFeed& feed() { return _feed; }
    TaskOfflineWrites& offlineWrites() { return _offlineWrites; }
    const TaskOfflineWrites& offlineWrites() const { return _offlineWrites; }

    // Whether the store still runs (a part's late answer checks it before touching the state).
    bool isLive() const { return !isDisposed(); }

protected:
    void onDispose() override;

private:
    // What its parts are lent (TaskStoreSteps).
    void setTaskState(TaskState next) override;
    void replaceTask(const Task& task) override;
    QList<Task> withHeldBlockers(QList<Task> tasks) const override;
    QSet<QString> pendingDeletionIds() const override;
    std::optional<QString> activeWorkspaceId() const override;
    std::optional<QString> signedInUserId() const override;
    bool isOnline() const override;
    QString cacheScope() const override;
    std::optional<QString> cacheUserId() const override;
    Clock& clock() const override { return *_clock; }
    Scheduler& scheduler() const override { return *_scheduler; }
    TaskService* taskService() const override { return _taskService; }
    TaskCacheHelper* cache() const override { return _cache; }
    OfflineTaskSyncService* offline() const override { return _offline; }
    TaskWriteChain* madeWrites() const override { return _writes.get(); }
    TaskSyncFailures::Delay retryDelay() const override { return _retryDelay; }
    AliveToken& alive() override { return _alive; }

    TaskState withoutStaleExpansions(TaskState next) const;
    void publishSyncFailures();
    void rescopeWrites(const std::optional<QString>& userId);
    void resetWriteState(const std::optional<QString>& key);
    bool mayBeCreating(const QString& taskId) const;
    void registerWithSyncRegistry();


    // Declared before the store's own members, so they go after them, as they did when they
    // were the store's members.
    TaskListReads _list{*this, *this};
    TaskEdits _edits{*this, *this};
    TaskCreates _creates{*this, *this};
    TaskTrash _trash{*this, *this};
    TaskMoves _moves{*this, *this};
    TaskViewControls _view{*this, *this};
    TaskFeed _feed{*this, *this};
    TaskOfflineWrites _offlineWrites{*this, *this};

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
    // The detail read's back-off waits, and the chain's retry waits.
    TaskSyncFailures::Delay _detailDelay;
    TaskSyncFailures::Delay _retryDelay;

    std::optional<QString> _lastWorkspaceId;
    bool _wasOnline = true;

    AliveToken _alive;
    std::function<void()> _removeReset;
};

// What a conflict of the task's write that no replay resolved says: a planning row (a goal, a
// project, ...) names what it is, any other row is a task.
QString taskConflictText(const TaskState& state, const QString& taskId);
// What an edit of the task refused as gone (404, 410) says, named likewise: that it was deleted
// elsewhere, or that it is no longer shared with the user once the change feed saw it leave their
// reach (the service answers both alike). `offline`: the edit was made offline.
QString taskGoneText(TaskNotifier& store, const QString& taskId, bool offline);

// The texts a change wrote that did not land (a title, a name, a description), one paragraph
// each, to offer on "Copy my version"; none when it wrote no text worth copying.
std::optional<QString> taskKeptTextOf(const TaskPatchMap& fields);

// The children of each parent of `tasks`: a task's parents are its entry in `parentLinks`, else
// its own parent ids. Positioned children first by position then id, the rest oldest first.
QMap<QString, QList<Task>> taskChildrenFromParentLinks(const QList<Task>& tasks,
                                                        const QHash<QString, QStringList>& parentLinks);

extern const Provider<TaskNotifier> taskProvider;

} // namespace tolvik
