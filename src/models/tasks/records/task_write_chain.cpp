#include "models/tasks/records/task_write_chain.h"

#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QHash>

namespace tolvik {

// ---------------------------------------------------------------------------------------------
// TaskFieldWriters

TaskPatch TaskFieldWriters::record(const QString& taskId, const TaskPatchMap& patch, const TaskPatchMap& before)
{
    TaskPatch recorded;
    recorded.taskId = taskId;
    recorded.fields = patch.keys();
    for (const auto& [key, value] : before) {
        if (!recorded.fields.contains(key))
            recorded.fields.append(key);
    }
    recorded.sequence = ++_sequence;
    auto& owners = _owners[taskId];
    for (const QString& field : recorded.fields) {
        if (owners.count(field) > 0)
            recorded.inherited.insert(field);
    }
    auto& written = _written[taskId];
    for (const QString& field : recorded.fields) {
        owners[field] = recorded.sequence;
        written[field] = recorded.sequence;
        if (const TaskPatchValue* value = before.find(field))
            recorded.before.set(field, *value);
    }
    return recorded;
}

void TaskFieldWriters::settle(const QList<TaskPatch>& patches)
{
    if (patches.isEmpty())
        return;
    const auto task = _owners.find(patches.first().taskId);
    if (task == _owners.end())
        return;
    std::map<QString, qint64> lastWriter;
    for (const TaskPatch& patch : patches) {
        for (const QString& field : patch.fields)
            lastWriter[field] = patch.sequence;
    }
    auto& owners = task->second;
    for (const auto& [field, sequence] : lastWriter) {
        // A field a later write has taken over keeps that write's mark.
        if (const auto owner = owners.find(field); owner != owners.end() && owner->second == sequence)
            owners.erase(owner);
    }
    if (owners.empty())
        _owners.erase(task);
}

RollbackPlan TaskFieldWriters::revert(const QList<TaskPatch>& patches)
{
    RollbackPlan plan;
    if (patches.isEmpty())
        return plan;
    plan.taskId = patches.first().taskId;

    QStringList order;
    QHash<QString, qint64> lastWriter;
    QHash<QString, const TaskPatchValue*> restoreValue;
    QSet<QString> unconfirmed;
    for (const TaskPatch& patch : patches) {
        for (const QString& field : patch.fields) {
            if (!lastWriter.contains(field)) {
                // The first edit of the send holds the value from before the whole send.
                order.append(field);
                if (const TaskPatchValue* value = patch.before.find(field))
                    restoreValue.insert(field, value);
                if (patch.inherited.contains(field))
                    unconfirmed.insert(field);
            }
            lastWriter.insert(field, patch.sequence);
        }
    }

    const auto task = _owners.find(plan.taskId);
    if (task == _owners.end())
        return plan;
    auto& owners = task->second;
    for (const QString& field : order) {
        const auto owner = owners.find(field);
        if (owner == owners.end() || owner->second != lastWriter.value(field))
            continue; // a later write owns it, or nobody does
        owners.erase(owner);
        if (const TaskPatchValue* value = restoreValue.value(field))
            plan.restore.set(field, *value);
        if (unconfirmed.contains(field))
            plan.refetch.append(field);
    }
    if (owners.empty())
        _owners.erase(task);
    return plan;
}

std::optional<qint64> TaskFieldWriters::ownerOf(const QString& taskId, const QString& field) const
{
    const auto task = _owners.find(taskId);
    if (task == _owners.end())
        return std::nullopt;
    const auto owner = task->second.find(field);
    if (owner == task->second.end())
        return std::nullopt;
    return owner->second;
}

bool TaskFieldWriters::hasWriter(const QString& taskId, const QString& field) const
{
    const auto task = _owners.find(taskId);
    return task != _owners.end() && task->second.count(field) > 0;
}

QStringList TaskFieldWriters::fieldsOwned(const QString& taskId) const
{
    QStringList fields;
    if (const auto task = _owners.find(taskId); task != _owners.end()) {
        for (const auto& [field, sequence] : task->second)
            fields.append(field);
    }
    return fields;
}

QStringList TaskFieldWriters::fieldsWrittenSince(const QString& taskId, qint64 sequence) const
{
    QStringList fields;
    const auto task = _written.find(taskId);
    if (task == _written.end())
        return fields;
    for (const auto& [field, written] : task->second) {
        if (written > sequence)
            fields.append(field);
    }
    return fields;
}

void TaskFieldWriters::forgetWrittenUpTo(qint64 sequence)
{
    for (auto task = _written.begin(); task != _written.end();) {
        auto& fields = task->second;
        for (auto field = fields.begin(); field != fields.end();)
            field = field->second <= sequence ? fields.erase(field) : std::next(field);
        task = fields.empty() ? _written.erase(task) : std::next(task);
    }
}

void TaskFieldWriters::forget(const QString& taskId)
{
    _owners.erase(taskId);
    _written.erase(taskId);
}

// ---------------------------------------------------------------------------------------------
// TaskSyncFailures

struct TaskSyncFailures::State
{
    Delay delay;
    EpochReader currentEpoch;
    Replay replay;
    // Insertion-ordered: a task keeps its place when its failure is replaced.
    QList<TaskSyncFailure> byTask;
    QHash<QString, int> attempts;
    bool disposed = false;
    std::function<void()> onChanged;

    qsizetype indexOf(const QString& taskId) const
    {
        for (qsizetype i = 0; i < byTask.size(); ++i) {
            if (byTask[i].taskId == taskId)
                return i;
        }
        return -1;
    }

    void changed() const
    {
        // A copy: the listener may replace itself.
        if (auto listener = onChanged)
            listener();
    }

    void put(TaskSyncFailure failure)
    {
        if (const qsizetype index = indexOf(failure.taskId); index >= 0)
            byTask[index] = std::move(failure);
        else
            byTask.append(std::move(failure));
        changed();
    }
};

namespace {

void retryTaskSyncFailure(TaskSyncFailures::State& state, const QString& taskId)
{
    if (state.disposed)
        return;
    const qsizetype index = state.indexOf(taskId);
    if (index < 0 || state.byTask[index].kind == TaskSyncFailureKind::failed)
        return;
    TaskSyncFailure failure = state.byTask.takeAt(index);
    state.changed();
    // The replay records a new failure itself when it fails again.
    spawn(state.replay(std::move(failure)), "replaying a task write");
}

[[nodiscard]] QCoro::Task<void> taskSyncRetryLater(std::weak_ptr<TaskSyncFailures::State> weak, QString taskId,
                                                   TaskSyncFailures::Delay delay, qint64 waitMs, int epoch)
{
    co_await delay(waitMs);
    const auto state = weak.lock();
    if (!state || state->disposed || state->currentEpoch() != epoch)
        co_return;
    retryTaskSyncFailure(*state, taskId);
}

void scheduleTaskSyncRetry(const std::shared_ptr<TaskSyncFailures::State>& state, const QString& taskId)
{
    const int attempts = state->attempts.value(taskId, 0);
    if (state->disposed || attempts >= int(TaskSyncFailures::backoffMs.size()))
        return;
    state->attempts.insert(taskId, attempts + 1);
    spawn(taskSyncRetryLater(state, taskId, state->delay, TaskSyncFailures::backoffMs[std::size_t(attempts)],
                             state->currentEpoch()),
          "retrying a task write");
}

} // namespace

TaskSyncFailures::TaskSyncFailures(Delay delay, EpochReader currentEpoch, Replay replay)
    : _state(std::make_shared<State>())
{
    Q_ASSERT(delay);
    _state->delay = std::move(delay);
    _state->currentEpoch = std::move(currentEpoch);
    _state->replay = std::move(replay);
}

TaskSyncFailures::~TaskSyncFailures() = default;

std::optional<TaskSyncFailure> TaskSyncFailures::operator[](const QString& taskId) const
{
    if (const qsizetype index = _state->indexOf(taskId); index >= 0)
        return _state->byTask[index];
    return std::nullopt;
}

QList<TaskSyncFailure> TaskSyncFailures::entries() const
{
    return _state->byTask;
}

int TaskSyncFailures::attempts(const QString& taskId) const
{
    return _state->attempts.value(taskId, 0);
}

bool TaskSyncFailures::isDisposed() const
{
    return _state->disposed;
}

void TaskSyncFailures::setOnChanged(std::function<void()> onChanged)
{
    if (!_state->disposed)
        _state->onChanged = std::move(onChanged);
}

void TaskSyncFailures::recordCreateFailure(const QString& taskId, const Task& task)
{
    _state->put(TaskSyncFailure{taskId, TaskSyncFailureKind::create,
                                QString::fromUtf8(task_write_messages::createFailed), {}, task});
    scheduleTaskSyncRetry(_state, taskId);
}

void TaskSyncFailures::recordUpdateFailure(const QString& taskId, const TaskPatchMap& fields, const QString& message,
                                           bool retry)
{
    TaskPatchMap merged;
    if (const auto earlier = (*this)[taskId]; earlier && earlier->kind == TaskSyncFailureKind::update)
        merged = earlier->fields;
    for (const auto& [key, value] : fields)
        merged.set(key, value);
    _state->put(TaskSyncFailure{taskId, TaskSyncFailureKind::update, message, std::move(merged), std::nullopt});
    if (retry)
        scheduleTaskSyncRetry(_state, taskId);
}

void TaskSyncFailures::recordDeleteFailure(const QString& taskId, const QString& message)
{
    _state->put(TaskSyncFailure{taskId, TaskSyncFailureKind::delete_, message, {}, std::nullopt});
}

void TaskSyncFailures::recordSaveError(const QString& taskId, const QString& message, bool discardPending)
{
    const auto earlier = (*this)[taskId];
    if (!discardPending && earlier && earlier->kind == TaskSyncFailureKind::update) {
        // Its fields stay for a later replay.
        _state->put(earlier->copyWith(message));
        return;
    }
    _state->put(TaskSyncFailure{taskId, TaskSyncFailureKind::failed, message, {}, std::nullopt});
}

void TaskSyncFailures::retry(const QString& taskId)
{
    retryTaskSyncFailure(*_state, taskId);
}

void TaskSyncFailures::clear(const QString& taskId)
{
    _state->attempts.remove(taskId);
    if (const qsizetype index = _state->indexOf(taskId); index >= 0) {
        _state->byTask.removeAt(index);
        _state->changed();
    }
}

void TaskSyncFailures::clearAttempts(const std::optional<QString>& taskId)
{
    if (taskId)
        _state->attempts.remove(*taskId);
    else
        _state->attempts.clear();
}

void TaskSyncFailures::clearAll()
{
    _state->attempts.clear();
    if (!_state->byTask.isEmpty()) {
        _state->byTask.clear();
        _state->changed();
    }
}

void TaskSyncFailures::dispose()
{
    _state->disposed = true;
    _state->onChanged = nullptr;
    _state->byTask.clear();
    _state->attempts.clear();
}

// ---------------------------------------------------------------------------------------------
// TaskWriteChain

namespace task_write_chain_detail {

struct TaskPendingUpdate
{
    // The merge of every edit queued since the last send started.
    TaskPatchMap fields;
    bool silent = false;
    QList<TaskPatch> patches;
    TaskWriteChain::Reapply reapply;
    // Set once; every merged caller awaits it.
    Completer<TaskWriteResult> future;
};

const QLoggingCategory& taskWritesLog()
{
    return logCategory("tasks.writes");
}

} // namespace task_write_chain_detail


struct TaskWriteChain::State
{
    State(TaskEtagStore& store, IsCreating creating, Reconcile reconciler, Send sender)
        : service(store)
        , isCreating(std::move(creating))
        , reconcile(std::move(reconciler))
        , send(std::move(sender))
    {
    }

    TaskEtagStore& service;
    IsCreating isCreating;
    Reconcile reconcile;
    Send send;
    ConflictText conflictText;
    TaskFieldWriters writers;
    std::unique_ptr<TaskSyncFailures> failures;
    // The last job queued for each task.
    QHash<QString, std::pair<quint64, Completer<void>>> chains;
    quint64 lastLinkId = 0;
    // Updates whose send has not started.
    QHash<QString, std::shared_ptr<task_write_chain_detail::TaskPendingUpdate>> pending;
    int epoch = 0;
    std::optional<QString> scopeKey;

    bool isStale(const TaskWriteScope& scope) const
    {
        if (scope.epoch != epoch)
            return true;
        return scope.key.has_value() && scope.key != scopeKey;
    }

    void reconcileInBackground(const QString& taskId);
    // Undoes the update's own fields and records them as its failure.
    RollbackPlan recordFailedUpdate(const QString& taskId, const task_write_chain_detail::TaskPendingUpdate& update,
                                    const QString& message, bool retry);
    TaskWriteResult settleOutcome(const QString& taskId, const task_write_chain_detail::TaskPendingUpdate& update,
                                  const TaskSendOutcome& outcome);
};

namespace {

[[nodiscard]] QCoro::Task<void> reconcileTaskQuietly(TaskWriteChain::Reconcile reconcile, QString taskId)
{
    try {
        co_await reconcile(taskId);
    } catch (...) {
        logCaughtFailure(task_write_chain_detail::taskWritesLog(), "reloading a task after its write");
    }
}

// A send that throws is an answer like any other failure.
[[nodiscard]] QCoro::Task<TaskSendOutcome> sendTaskPatchSafely(TaskWriteChain::Send send, QString taskId,
                                                               TaskPatchMap fields, std::optional<QString> etag)
{
    try {
        co_return co_await send(taskId, fields, etag);
    } catch (...) {
        logCaughtFailure(task_write_chain_detail::taskWritesLog(), "sending a task edit");
    }
    co_return TaskSendOutcome{};
}

// The update's fields that no later write has taken over (or that nobody owns any more).
TaskPatchMap taskFieldsStillOwnedBy(const TaskFieldWriters& writers, const QString& taskId,
                                const task_write_chain_detail::TaskPendingUpdate& update)
{
    QSet<qint64> sequences;
    for (const TaskPatch& patch : update.patches)
        sequences.insert(patch.sequence);
    TaskPatchMap own;
    for (const auto& [field, value] : update.fields) {
        const std::optional<qint64> owner = writers.ownerOf(taskId, field);
        if (!owner || sequences.contains(*owner))
            own.set(field, value);
    }
    return own;
}

[[nodiscard]] QCoro::Task<TaskSendOutcome>
taskSendWithConflictReplay(std::weak_ptr<TaskWriteChain::State> weak, QString taskId, TaskWriteScope scope,
                           std::shared_ptr<task_write_chain_detail::TaskPendingUpdate> update)
{
    TaskWriteChain::Send send;
    std::optional<QString> etag;
    {
        const auto state = weak.lock();
        if (!state)
            co_return TaskSendOutcome{};
        send = state->send;
        etag = state->service.etagFor(taskId);
    }
    TaskSendOutcome outcome = co_await sendTaskPatchSafely(send, taskId, update->fields, etag);

    TaskWriteChain::Reconcile reconcile;
    {
        const auto state = weak.lock();
        if (!state || state->isStale(scope))
            co_return outcome;
        if (outcome.etag)
            state->service.writeEtag(taskId, *outcome.etag);
        if (outcome.status != TaskSendStatus::conflict)
            co_return outcome;
        reconcile = state->reconcile;
    }

    co_await reconcileTaskQuietly(reconcile, taskId);
    {
        const auto state = weak.lock();
        if (!state || state->isStale(scope))
            co_return outcome;
        // The edit laid over the fresh copy: what it replaced there is what a rollback restores.
        // A field a later queued edit has taken over stays as that edit left it, and stays
        // that edit's: the replay still sends it, and the later edit overwrites it on the server.
        const TaskPatchMap own = taskFieldsStillOwnedBy(state->writers, taskId, *update);
        if (!own.isEmpty()) {
            const TaskPatchMap replaced = update->reapply ? update->reapply(own) : TaskPatchMap{};
            update->patches.append(state->writers.record(taskId, own, replaced));
        }
        etag = state->service.etagFor(taskId);
    }
    TaskSendOutcome second = co_await sendTaskPatchSafely(send, taskId, update->fields, etag);
    if (const auto state = weak.lock(); state && !state->isStale(scope) && second.etag)
        state->service.writeEtag(taskId, *second.etag);
    co_return second;
}

QString taskOutcomeMessageOr(const TaskSendOutcome& outcome, const char* fallback)
{
    if (outcome.message && !outcome.message->isEmpty())
        return *outcome.message;
    return QString::fromUtf8(fallback);
}

} // namespace

void TaskWriteChain::State::reconcileInBackground(const QString& taskId)
{
    spawn(reconcileTaskQuietly(reconcile, taskId), "reloading a task after its write");
}

RollbackPlan TaskWriteChain::State::recordFailedUpdate(const QString& taskId,
                                                      const task_write_chain_detail::TaskPendingUpdate& update,
                                                      const QString& message, bool retry)
{
    // A field a later queued write has taken over goes out with that write: replaying this
    // one's older value after it would undo the later edit.
    const TaskPatchMap own = taskFieldsStillOwnedBy(writers, taskId, update);
    RollbackPlan plan = writers.revert(update.patches);
    failures->recordUpdateFailure(taskId, own, message, retry && !own.isEmpty());
    return plan;
}

TaskWriteResult TaskWriteChain::State::settleOutcome(const QString& taskId,
                                                     const task_write_chain_detail::TaskPendingUpdate& update,
                                                     const TaskSendOutcome& outcome)
{
    TaskWriteResult result;
    switch (outcome.status) {
    case TaskSendStatus::ok:
        writers.settle(update.patches);
        failures->clear(taskId);
        result.status = TaskWriteStatus::ok;
        result.etag = outcome.etag;
        result.data = outcome.data;
        result.task = outcome.task;
        return result;
    case TaskSendStatus::notFound:
        result.status = TaskWriteStatus::failed;
        result.message = taskOutcomeMessageOr(outcome, task_write_messages::updateFailed);
        // The create is still on its way: its fields stay in flight.
        if (isCreating && isCreating(taskId))
            return result;
        result.rollback = writers.revert(update.patches);
        result.gone = true;
        failures->clearAttempts(taskId);
        failures->recordSaveError(taskId, *result.message, true);
        return result;
    case TaskSendStatus::denied:
        result.status = TaskWriteStatus::denied;
        result.message = taskOutcomeMessageOr(outcome, task_write_messages::editRefused);
        result.rollback = writers.revert(update.patches);
        failures->clearAttempts(taskId);
        failures->recordSaveError(taskId, *result.message, true);
        reconcileInBackground(taskId);
        return result;
    case TaskSendStatus::unavailable:
        result.status = TaskWriteStatus::unavailable;
        result.message = taskOutcomeMessageOr(outcome, task_write_messages::updateFailed);
        failures->clearAttempts(taskId);
        result.rollback = recordFailedUpdate(taskId, update, *result.message, false);
        reconcileInBackground(taskId);
        return result;
    case TaskSendStatus::conflict:
        result.status = TaskWriteStatus::conflict;
        result.message = conflictText ? conflictText(taskId) : QString::fromUtf8(task_write_messages::conflict);
        result.rollback = recordFailedUpdate(taskId, update, *result.message, true);
        reconcileInBackground(taskId);
        return result;
    case TaskSendStatus::failed:
        if (!outcome.unanswered)
            break;
        // Kept by the sender to go out again with its key: the shown value stays, nothing is
        // undone or retried here.
        writers.settle(update.patches);
        failures->clear(taskId);
        result.status = TaskWriteStatus::waiting;
        return result;
    }
    result.status = TaskWriteStatus::failed;
    result.message = taskOutcomeMessageOr(outcome, task_write_messages::updateFailed);
    result.rollback = recordFailedUpdate(taskId, update, *result.message, true);
    return result;
}

namespace task_write_chain_detail {

[[nodiscard]] QCoro::Task<void> waitOnTaskScheduler(Scheduler& scheduler, qint64 ms)
{
    Completer<void> done;
    scheduler.singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

} // namespace task_write_chain_detail

TaskSyncFailures::Delay taskSchedulerDelay(Scheduler& scheduler)
{
    return [&scheduler](qint64 ms) { return task_write_chain_detail::waitOnTaskScheduler(scheduler, ms); };
}

namespace task_write_chain_detail {

QCoro::Task<void> ignoreTaskWriteLinkFailure(Completer<void> previous)
{
    // A link completes whatever its job did; only a chain torn down breaks it.
    try {
        co_await previous.task();
    } catch (...) {
        logCaughtFailure(task_write_chain_detail::taskWritesLog(), "waiting for a task's earlier write", QtDebugMsg);
    }
}

} // namespace task_write_chain_detail

TaskWriteChain::TaskWriteChain(Delay delay, TaskEtagStore& service, IsCreating isCreating, Replay replay,
                               Reconcile reconcile, Send send)
    : _state(std::make_shared<State>(service, std::move(isCreating), std::move(reconcile), std::move(send)))
{
    std::weak_ptr<State> weak = _state;
    _state->failures = std::make_unique<TaskSyncFailures>(
        std::move(delay),
        [weak] {
            const auto state = weak.lock();
            return state ? state->epoch : -1;
        },
        std::move(replay));
}

TaskWriteChain::~TaskWriteChain() = default;

void TaskWriteChain::setConflictText(ConflictText text)
{
    _state->conflictText = std::move(text);
}

QString task_write_messages::conflictFor(const QString& noun)
{
    if (noun == QLatin1String("task"))
        return QString::fromUtf8(conflict);
    return QStringLiteral("This %1 changed elsewhere — reloaded. Reapply your edit.").arg(noun);
}

QString task_write_messages::goneFor(const QString& noun)
{
    return QStringLiteral("This %1 was deleted elsewhere: your change wasn't applied.").arg(noun);
}

QString task_write_messages::unsharedFor(const QString& noun)
{
    return QStringLiteral("This %1 is no longer shared with you: your change wasn't applied.").arg(noun);
}

TaskSyncFailures& TaskWriteChain::failures()
{
    return *_state->failures;
}

TaskFieldWriters& TaskWriteChain::writers()
{
    return _state->writers;
}

const TaskFieldWriters& TaskWriteChain::writers() const
{
    return _state->writers;
}

int TaskWriteChain::epoch() const
{
    return _state->epoch;
}

std::optional<QString> TaskWriteChain::scopeKey() const
{
    return _state->scopeKey;
}

void TaskWriteChain::setScopeKey(std::optional<QString> key)
{
    _state->scopeKey = std::move(key);
}

TaskWriteScope TaskWriteChain::scope() const
{
    return TaskWriteScope{_state->epoch, _state->scopeKey};
}

bool TaskWriteChain::isStale(const TaskWriteScope& scope) const
{
    return _state->isStale(scope);
}

TaskWriteChain::JobLink TaskWriteChain::beginJob(State& state, const QString& taskId)
{
    JobLink link;
    link.id = ++state.lastLinkId;
    if (const auto previous = state.chains.constFind(taskId); previous != state.chains.constEnd())
        link.previous = previous->second;
    state.chains.insert(taskId, {link.id, link.done});
    return link;
}

void TaskWriteChain::releaseJob(const std::weak_ptr<State>& weak, const QString& taskId, quint64 linkId)
{
    const auto state = weak.lock();
    if (!state)
        return;
    if (const auto entry = state->chains.find(taskId); entry != state->chains.end() && entry->first == linkId)
        state->chains.erase(entry);
}

bool TaskWriteChain::isStaleIn(const std::weak_ptr<State>& weak, const TaskWriteScope& scope)
{
    const auto state = weak.lock();
    return !state || state->isStale(scope);
}

QCoro::Task<void> TaskWriteChain::nextTurn()
{
    Completer<void> turn;
    detail::postToCurrentThread([turn]() mutable { turn.complete(); });
    co_await turn.task();
}

QCoro::Task<TaskWriteResult> TaskWriteChain::enqueueUpdate(const QString& taskId, const TaskPatchMap& fields,
                                                           const TaskPatchMap& before, Reapply reapply, bool silent)
{
    const TaskPatchMap canonical = canonicalTaskPatch(fields);
    TaskPatch patch = _state->writers.record(taskId, canonical, canonicalTaskPatch(before));
    if (const auto waiting = _state->pending.constFind(taskId); waiting != _state->pending.constEnd()) {
        task_write_chain_detail::TaskPendingUpdate& update = **waiting;
        for (const auto& [key, value] : canonical)
            update.fields.set(key, value);
        update.silent = update.silent && silent;
        update.patches.append(std::move(patch));
        update.reapply = std::move(reapply);
        return update.future.task();
    }
    auto update = std::make_shared<task_write_chain_detail::TaskPendingUpdate>();
    update->fields = canonical;
    update->silent = silent;
    update->patches.append(std::move(patch));
    update->reapply = std::move(reapply);
    _state->pending.insert(taskId, update);
    std::weak_ptr<State> weak = _state;
    enqueueInto<TaskWriteResult>(
        taskId, [weak, taskId](const TaskWriteScope& scope) { return runQueued(weak, taskId, scope); },
        TaskWriteResult::stale(), update->future);
    return update->future.task();
}

QCoro::Task<TaskWriteResult> TaskWriteChain::runQueued(std::weak_ptr<State> weak, QString taskId,
                                                       TaskWriteScope scope)
{
    std::shared_ptr<task_write_chain_detail::TaskPendingUpdate> update;
    {
        const auto state = weak.lock();
        if (!state)
            co_return TaskWriteResult::stale();
        // Gone when the epoch moved on: nothing is left to send.
        update = state->pending.take(taskId);
        if (!update)
            co_return TaskWriteResult::stale();
    }
    const TaskSendOutcome outcome = co_await taskSendWithConflictReplay(weak, taskId, scope, update);
    const auto state = weak.lock();
    if (!state || state->isStale(scope)) {
        // Marks, failures and local state belong to the scope that is gone: touch none.
        TaskWriteResult result;
        result.status = outcome.status == TaskSendStatus::ok ? TaskWriteStatus::ok : TaskWriteStatus::stale;
        result.scopeChanged = true;
        result.etag = outcome.etag;
        result.data = outcome.data;
        result.task = outcome.task;
        co_return result;
    }
    co_return state->settleOutcome(taskId, *update, outcome);
}

bool TaskWriteChain::hasQueuedUpdate(const QString& taskId) const
{
    return _state->pending.contains(taskId);
}

bool TaskWriteChain::queuedUpdateIsSilent(const QString& taskId) const
{
    const auto update = _state->pending.value(taskId);
    return update && update->silent;
}

void TaskWriteChain::forget(const QString& taskId)
{
    _state->service.forgetEtag(taskId);
    _state->writers.forget(taskId);
}

void TaskWriteChain::bumpEpoch()
{
    _state->chains.clear();
    _state->pending.clear();
    _state->service.clearEtags();
    _state->writers.forgetAll();
    _state->failures->clearAll();
    _state->epoch += 1;
}

void TaskWriteChain::dispose()
{
    _state->failures->dispose();
}

} // namespace tolvik
