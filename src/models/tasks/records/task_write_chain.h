#pragma once

#include "models/tasks/records/task_etag_store.h"
#include "models/tasks/records/task_patch.h"
#include "models/tasks/records/task_send_outcome.h"
#include "models/tasks/records/task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvik {

// What a queued update of a task came to, as the task store reads it. `waiting`: no answer came,
// and the write was kept to be sent again with its key once the backend answers (not a failure).
enum class TaskWriteStatus { ok, stale, failed, denied, unavailable, conflict, waiting };

// `failed` is shown but never replayed.
enum class TaskSyncFailureKind { create, update, delete_, failed };

// The texts the store shows for a write that did not land.
namespace task_write_messages {
inline constexpr char updateFailed[] = "Failed to update task";
inline constexpr char editRefused[] = "You can't edit this task";
inline constexpr char conflict[] = "This task changed elsewhere — reloaded. Reapply your edit.";
inline constexpr char createFailed[] = "Failed to create task";
// The conflict text for what the thing is ("goal", "cycle"); a task's is `conflict`.
QString conflictFor(const QString& noun);
// What an edit of a task (or goal, ...) deleted elsewhere meanwhile says.
QString goneFor(const QString& noun);
// The same for one no longer shared with the user: the service tells it as not found, too.
QString unsharedFor(const QString& noun);
} // namespace task_write_messages

// The signed-in user and workspace a write was queued under.
struct TaskWriteScope
{
    int epoch = 0;
    std::optional<QString> key;

    bool operator==(const TaskWriteScope&) const = default;
};

// One recorded edit of a task.
struct TaskPatch
{
    QString taskId;
    // Unique across the tasks of one chain and rising.
    qint64 sequence = 0;
    // The edit's keys, then the further keys of its before map.
    QStringList fields;
    // The value each field had before the edit, for the fields that have one.
    TaskPatchMap before;
    // Fields an earlier unsettled write owned when this edit was recorded: their before value
    // is itself unconfirmed.
    QSet<QString> inherited;
};

// How to undo a failed send locally: put back `restore`, and take `refetch` from a fresh
// server copy.
struct RollbackPlan
{
    QString taskId;
    TaskPatchMap restore;
    QStringList refetch;

    bool isEmpty() const { return restore.isEmpty() && refetch.isEmpty(); }
};

struct TaskWriteResult
{
    TaskWriteStatus status = TaskWriteStatus::ok;
    // The signed-in scope changed while the write was under way.
    bool scopeChanged = false;
    std::optional<QString> message;
    std::optional<QString> etag;
    std::optional<Json> data;
    std::optional<Task> task;
    std::optional<RollbackPlan> rollback;
    // The task is no longer there (404, 410): deleted elsewhere while the write was made.
    bool gone = false;

    // The result of a write that ended because its scope went away, with nothing else.
    static TaskWriteResult stale()
    {
        TaskWriteResult result;
        result.status = TaskWriteStatus::stale;
        result.scopeChanged = true;
        return result;
    }
};

struct TaskSyncFailure
{
    QString taskId;
    TaskSyncFailureKind kind = TaskSyncFailureKind::failed;
    // Shown to the user.
    QString message;
    // The pending patch of an update failure; empty for the other kinds.
    TaskPatchMap fields;
    // The local task of a failed create.
    std::optional<Task> task;

    TaskSyncFailure copyWith(const QString& newMessage) const
    {
        TaskSyncFailure copy = *this;
        copy.message = newMessage;
        return copy;
    }
};

// Which queued write last wrote each field of each task, so that a failed write undoes only the
// fields no later write has overwritten and a successful one clears only its own marks.
class TaskFieldWriters
{
public:
    TaskPatch record(const QString& taskId, const TaskPatchMap& patch, const TaskPatchMap& before);
    void settle(const QList<TaskPatch>& patches);
    RollbackPlan revert(const QList<TaskPatch>& patches);
    bool hasWriter(const QString& taskId, const QString& field) const;
    // The sequence of the write that owns the field now.
    std::optional<qint64> ownerOf(const QString& taskId, const QString& field) const;
    QStringList fieldsOwned(const QString& taskId) const;
    // The fields of the task any write recorded after `sequence` wrote, settled or not: what a
    // read that started at `sequence` may hold an older value of.
    QStringList fieldsWrittenSince(const QString& taskId, qint64 sequence) const;
    // Forgets which fields were written, up to and including `sequence` (no read older is out).
    void forgetWrittenUpTo(qint64 sequence);
    void forget(const QString& taskId);
    // Drops every mark; the sequence keeps counting.
    void forgetAll()
    {
        _owners.clear();
        _written.clear();
    }
    qint64 sequence() const { return _sequence; }

private:
    std::map<QString, std::map<QString, qint64>> _owners;
    std::map<QString, std::map<QString, qint64>> _written;
    qint64 _sequence = 0;
};

// The failed writes of each task, retried after 1 s, 3 s and 8 s.
class TaskSyncFailures
{
public:
    using Delay = std::function<QCoro::Task<void>(qint64 ms)>;
    using Replay = std::function<QCoro::Task<void>(TaskSyncFailure failure)>;
    using EpochReader = std::function<int()>;

    static constexpr std::array<qint64, 3> backoffMs{1000, 3000, 8000};

    TaskSyncFailures(Delay delay, EpochReader currentEpoch, Replay replay);
    TaskSyncFailures(const TaskSyncFailures&) = delete;
    TaskSyncFailures& operator=(const TaskSyncFailures&) = delete;
    ~TaskSyncFailures();

    std::optional<TaskSyncFailure> operator[](const QString& taskId) const;
    // In the order the tasks first failed.
    QList<TaskSyncFailure> entries() const;
    int attempts(const QString& taskId) const;
    bool isDisposed() const;

    // Called after every change of the failures (the store publishes them).
    void setOnChanged(std::function<void()> onChanged);

    void recordCreateFailure(const QString& taskId, const Task& task);
    void recordUpdateFailure(const QString& taskId, const TaskPatchMap& fields, const QString& message,
                             bool retry = true);
    void recordDeleteFailure(const QString& taskId, const QString& message);
    void recordSaveError(const QString& taskId, const QString& message, bool discardPending = false);

    // Hands the task's failure to the replay (the user's retry and the automatic one).
    void retry(const QString& taskId);
    void clear(const QString& taskId);
    // Every task's counts when no id is given.
    void clearAttempts(const std::optional<QString>& taskId = std::nullopt);
    void clearAll();
    void dispose();

    struct State;

private:
    std::shared_ptr<State> _state;
};

class Scheduler;

// A plain timer wait on `scheduler` (the process's; a FakeClock in tests), which must outlive
// every wait it gives.
TaskSyncFailures::Delay taskSchedulerDelay(Scheduler& scheduler);

// Sends every edit, create, delete and restore of a task in order: writes of one task one after
// another, of different tasks side by side; edits that pile up while a write is on its way go out
// as one PUT; a 412 is replayed once over a fresh copy; a change of user or workspace turns every
// earlier write into a stale no-op. Lives on one thread.
class TaskWriteChain
{
public:
    using Delay = TaskSyncFailures::Delay;
    using Replay = TaskSyncFailures::Replay;
    using Send = std::function<QCoro::Task<TaskSendOutcome>(const QString& taskId, const TaskPatchMap& fields,
                                                            const std::optional<QString>& etag)>;
    // Completes when the store has replaced its copy of the task with a fresh server copy.
    using Reconcile = std::function<QCoro::Task<void>(const QString& taskId)>;
    // True while the task's creation is not yet on the server.
    using IsCreating = std::function<bool(const QString& taskId)>;
    // Applies a patch to the local task and gives back the values it replaced.
    using Reapply = std::function<TaskPatchMap(const TaskPatchMap& fields)>;
    // What an unresolved conflict of the task says; unset, a task's words.
    using ConflictText = std::function<QString(const QString& taskId)>;

    // `delay` is usually taskSchedulerDelay(the process's scheduler).
    TaskWriteChain(Delay delay, TaskEtagStore& service, IsCreating isCreating, Replay replay, Reconcile reconcile,
                   Send send);
    TaskWriteChain(const TaskWriteChain&) = delete;
    TaskWriteChain& operator=(const TaskWriteChain&) = delete;
    ~TaskWriteChain();

    void setConflictText(ConflictText text);

    TaskSyncFailures& failures();
    TaskFieldWriters& writers();
    const TaskFieldWriters& writers() const;
    int epoch() const;
    std::optional<QString> scopeKey() const;
    // The user id, ":" and the workspace id (or "personal"); none when nobody is signed in.
    void setScopeKey(std::optional<QString> key);

    TaskWriteScope scope() const;
    bool isStale(const TaskWriteScope& scope) const;

    // Runs `job` (scope -> R, or scope -> QCoro::Task<R>) after the earlier jobs of the task,
    // never inside this call; a job whose scope went stale meanwhile gives `staleValue` without
    // running. A job's error reaches its own caller only.
    template<typename R, typename Job>
    [[nodiscard]] QCoro::Task<R> enqueue(const QString& taskId, Job job, R staleValue);

    [[nodiscard]] QCoro::Task<TaskWriteResult> enqueueUpdate(const QString& taskId, const TaskPatchMap& fields,
                                                             const TaskPatchMap& before, Reapply reapply,
                                                             bool silent = false);
    // An update of the task is queued and its send has not started.
    bool hasQueuedUpdate(const QString& taskId) const;
    // Whether the task's queued update is silent (none queued: false).
    bool queuedUpdateIsSilent(const QString& taskId) const;

    // After the task is gone: drops its ETag and its owner marks.
    void forget(const QString& taskId);
    // A change of user or workspace: every earlier write ends stale and later ones wait for none.
    void bumpEpoch();
    void dispose();

    struct State;

private:
    struct JobLink
    {
        quint64 id = 0;
        // The task's job before this one, if it has not been released.
        std::optional<Completer<void>> previous;
        Completer<void> done;
    };
    // Makes a new link the task's last and gives it with the one before it.
    static JobLink beginJob(State& state, const QString& taskId);
    static void releaseJob(const std::weak_ptr<State>& weak, const QString& taskId, quint64 linkId);
    static bool isStaleIn(const std::weak_ptr<State>& weak, const TaskWriteScope& scope);
    [[nodiscard]] static QCoro::Task<void> nextTurn();

    template<typename R, typename Job>
    void enqueueInto(const QString& taskId, Job job, R staleValue, Completer<R> result);
    template<typename R, typename JobResult>
    [[nodiscard]] static QCoro::Task<void> runEnqueued(std::weak_ptr<State> weak, QString taskId, quint64 linkId,
                                                       std::optional<Completer<void>> previous,
                                                       Completer<void> done, TaskWriteScope queuedScope,
                                                       std::function<JobResult(const TaskWriteScope&)> job,
                                                       R staleValue, Completer<R> result);

    [[nodiscard]] static QCoro::Task<TaskWriteResult> runQueued(std::weak_ptr<State> weak, QString taskId,
                                                                TaskWriteScope scope);

    std::shared_ptr<State> _state;
};

namespace task_write_chain_detail {

template<typename T>
struct IsTask : std::false_type
{
};
template<typename T>
struct IsTask<QCoro::Task<T>> : std::true_type
{
};

[[nodiscard]] QCoro::Task<void> ignoreTaskWriteLinkFailure(Completer<void> previous);

template<typename T>
[[nodiscard]] QCoro::Task<std::optional<T>> readDetailLoop(TaskSyncFailures::Delay delay,
                                                           std::function<bool()> mayStillExist,
                                                           std::function<QCoro::Task<std::optional<T>>()> read)
{
    static constexpr std::array<qint64, 4> waitsMs{500, 1000, 2000, 3000};
    for (std::size_t waits = 0;; ++waits) {
        std::optional<T> value = co_await read();
        if (value)
            co_return value;
        if (waits == waitsMs.size() || !mayStillExist())
            co_return std::nullopt;
        co_await delay(waitsMs[waits]);
    }
}

} // namespace task_write_chain_detail

template<typename R, typename JobResult>
QCoro::Task<void> TaskWriteChain::runEnqueued(std::weak_ptr<State> weak, QString taskId, quint64 linkId,
                                              std::optional<Completer<void>> previous, Completer<void> done,
                                              TaskWriteScope queuedScope,
                                              std::function<JobResult(const TaskWriteScope&)> job, R staleValue,
                                              Completer<R> result)
{
    // Edits made in the turn that queued this job can still join it.
    co_await nextTurn();
    if (previous)
        co_await task_write_chain_detail::ignoreTaskWriteLinkFailure(std::move(*previous));
    std::exception_ptr error;
    std::optional<R> value;
    if (isStaleIn(weak, queuedScope)) {
        value.emplace(std::move(staleValue));
    } else {
        try {
            if constexpr (task_write_chain_detail::IsTask<JobResult>::value)
                value.emplace(co_await job(queuedScope));
            else
                value.emplace(job(queuedScope));
        } catch (...) {
            error = std::current_exception();
        }
    }
    // The caller sees its result before the task's next job may start.
    if (error)
        result.fail(error);
    else
        result.complete(std::move(*value));
    releaseJob(weak, taskId, linkId);
    done.complete();
}

template<typename R, typename Job>
void TaskWriteChain::enqueueInto(const QString& taskId, Job job, R staleValue, Completer<R> result)
{
    using JobResult = std::invoke_result_t<Job&, const TaskWriteScope&>;
    static_assert(std::is_same_v<JobResult, R> || std::is_same_v<JobResult, QCoro::Task<R>>,
                  "a job gives the stale value's type, or a task of it");
    const TaskWriteScope queuedScope = scope();
    JobLink link = beginJob(*_state, taskId);
    // Runs detached: its result and error go to `result`.
    static_cast<void>(runEnqueued<R, JobResult>(_state, taskId, link.id, std::move(link.previous), link.done,
                                                queuedScope,
                                                std::function<JobResult(const TaskWriteScope&)>(std::move(job)),
                                                std::move(staleValue), std::move(result)));
}

template<typename R, typename Job>
QCoro::Task<R> TaskWriteChain::enqueue(const QString& taskId, Job job, R staleValue)
{
    Completer<R> result;
    enqueueInto<R>(taskId, std::move(job), std::move(staleValue), result);
    return result.task();
}

// Reads a task that may not be readable yet: reads again after 500 ms, 1 s, 2 s and 3 s while
// `mayStillExist` holds, at most five reads; none when no read found it. `read` gives a
// QCoro::Task of an optional value.
template<typename Read>
[[nodiscard]] auto readDetailWithBackoff(TaskSyncFailures::Delay delay, std::function<bool()> mayStillExist,
                                         Read read) -> std::invoke_result_t<Read&>
{
    using ReadTask = std::invoke_result_t<Read&>;
    using T = typename ReadTask::value_type::value_type;
    return task_write_chain_detail::readDetailLoop<T>(std::move(delay), std::move(mayStillExist),
                                                      std::function<ReadTask()>(std::move(read)));
}

} // namespace tolvik
