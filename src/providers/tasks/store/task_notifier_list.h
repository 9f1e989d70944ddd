#pragma once

#include "providers/tasks/store/task_store_steps.h"
#include "providers/tasks/store/task_store_types.h"

#include <memory>

namespace tolvik {

class FailedReadRetry;
class TaskNotifier;

// The task store's list reads: delta reads against the last one, whole reads, the cache while
// offline, and what a read must not undo of the writes made while it was out.
class TaskListReads final
{
public:
    // Lists read within this long of the last successful read are not read again unless forced.
    static constexpr qint64 kListFreshSeconds = 300;

    TaskListReads(TaskNotifier& store, TaskStoreSteps& steps);
    ~TaskListReads();
    TaskListReads(const TaskListReads&) = delete;
    TaskListReads& operator=(const TaskListReads&) = delete;

    // Reads the task list: a delta read against the last read when it can, else the whole list;
    // from the cache while offline (then false). True when the list was read and cached, or when
    // an unforced read was skipped because the last one is fresh.
    [[nodiscard]] QCoro::Task<bool> loadTasks(bool forceRefresh = false, bool full = false);
    // Fills an empty store from the cache at start; the first successful read wins over it.
    [[nodiscard]] QCoro::Task<void> hydrateTasksFromCache();
    // Whether a read of its own is waiting to run after a failed read that may pass.
    bool rereadPending() const;

    // A task that reached the store (live or put) or left it (live) while a list read is out: that
    // read may have been answered before, so its list must neither drop the one nor bring back
    // the other.
    void noteArrived(const QString& taskId);
    void noteGone(const QSet<QString>& taskIds);
    // The sign-out: the next user's first read is a full one, and no fresh-read skip can hand
    // them an empty list.
    void forgetReads();
    // Lets go of the waiting reread (a sign-out), or of rereads for good (the store's end).
    void forgetRetry();
    void stopRetries();

private:
    // What a list read that started at write sequence `readFrom` must not undo: the fields each
    // task's unsent writes own or that any write made since the read started, and the tasks
    // being deleted.
    std::function<QStringList(const QString& taskId)> pendingWriteFields(qint64 readFrom) const;
    // Brackets a list read so the marks of fields written meanwhile live exactly as long as a
    // read that may hold older values is out.
    qint64 beginListRead();
    void endListRead();
    // The read's top list with the arrivals and departures since `arrivalsFrom` laid over it.
    void layArrivalsOverRead(QList<Task>& tasks, qint64 arrivalsFrom) const;

    struct ListRead
    {
        std::optional<QString> asOf;
        QHash<QString, QStringList> parentLinks;
        QList<Task> tasks;
    };
    [[nodiscard]] QCoro::Task<std::optional<ListRead>> readTaskListChanges(std::optional<QString> workspaceId,
                                                                           QString cursor);
    [[nodiscard]] QCoro::Task<bool> loadTasksOffline();
    // A failed read that may pass is read again while something shows the store; a good read,
    // a sign-out or the store's end lets go of it.
    void retryAfter(const std::exception_ptr& failure);
    // Shows the cached list of the scope when one is there (at start: only before any read).
    [[nodiscard]] QCoro::Task<bool> fillFromCache(QString scope, bool onlyBeforeFirstRead);

    int _listReadsOut = 0;
    // Stamps of arrivals and departures noted while reads are out; forgotten when none is.
    qint64 _arrivalSequence = 0;
    QHash<QString, qint64> _arrivedAt;
    QHash<QString, qint64> _goneAt;
    std::optional<Instant> _lastListReadAt;
    std::optional<QString> _listCursor;
    std::optional<QString> _listCursorKey;
    QList<Task> _lastServerTasks;
    // Made at the first failed read: the store's scheduler is not set when this part is made.
    std::unique_ptr<FailedReadRetry> _retry;
    bool _retriesStopped = false;

    TaskNotifier& _store;
    TaskStoreSteps& _steps;
};

} // namespace tolvik
