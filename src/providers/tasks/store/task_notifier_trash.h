#pragma once

#include "providers/tasks/store/task_store_steps.h"
#include "providers/tasks/store/task_store_types.h"

namespace tolvik {

class TaskNotifier;

// The task store's deletes, their undo, and the trash.
class TaskTrash final
{
public:
    TaskTrash(TaskNotifier& store, TaskStoreSteps& steps);
    TaskTrash(const TaskTrash&) = delete;
    TaskTrash& operator=(const TaskTrash&) = delete;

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

    // The tasks an undo may still bring back or a delete is taking out.
    QSet<QString> pendingIds() const;
    // A switch of user or workspace: an undo after it would put another scope's tasks into this
    // one's lists.
    void forgetPendingDeletions();

private:
    // A deletion that an undo may still take back; it belongs to the write scope it was made in.
    struct PendingDeletion
    {
        QSet<QString> doomed;
        TaskSubtreeSnapshot snapshot;
        TaskWriteScope scope;
        // The journal row of a delete sent without an answer, now queued to go out again.
        std::optional<QString> queuedRow;
    };
    void removeSubtree(const QSet<QString>& ids);
    void notifyDeleted(const QString& taskId);
    [[nodiscard]] QCoro::Task<bool> dequeueOfflineDelete(QString taskId);
    // Removes a queued delete's row that has not gone out yet; whether there was one.
    [[nodiscard]] QCoro::Task<bool> takeBackQueuedDelete(QString rowId);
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
    // Subtrees whose delete is on its way, by a token of the delete: a list read landing meanwhile
    // must not bring them back.
    QHash<quint64, QSet<QString>> _deletesInFlight;
    quint64 _nextDeleteToken = 0;

    TaskNotifier& _store;
    TaskStoreSteps& _steps;
};

} // namespace tolvik
