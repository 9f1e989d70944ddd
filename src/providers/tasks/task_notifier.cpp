#include "providers/tasks/task_notifier.h"

#include "models/tasks/task_api_row.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/window_owners.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/time/clock.h"
#include "services/account/account_cleanup.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/newest_first.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& taskNotifierLog()
{
    return logCategory("tasks.store");
}

// The restored row as a task; none when it is no task row or does not map.
std::optional<Task> taskNotifierRowTask(const Json& row, Instant mappedAt)
{
    if (!row.is_object() || JsonRead::text(row, "id").value_or(QString()).isEmpty())
        return std::nullopt;
    try {
        return taskFromApiRow(row, mappedAt);
    } catch (const TaskFormatError& error) {
        qCWarning(taskNotifierLog) << "a restored task row does not map:" << error.what();
        return std::nullopt;
    }
}

QString taskNotifierId(const Json& row)
{
    return JsonRead::text(row, "id").value_or(QString());
}

// The trashed rows under `taskId` (by "parent_id"), the task itself included.
QSet<QString> taskNotifierFamily(const QList<Json>& trashed, const QString& taskId)
{
    QSet<QString> family{taskId};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const Json& row : trashed) {
            const QString parent = JsonRead::text(row, "parent_id").value_or(QString());
            const QString id = taskNotifierId(row);
            if (!parent.isEmpty() && family.contains(parent) && !family.contains(id)) {
                family.insert(id);
                grew = true;
            }
        }
    }
    return family;
}

// The refusal puts back what was taken out, unless it came back meanwhile.
TaskState taskNotifierPutBack(TaskState state, const QList<Json>& taken)
{
    for (const Json& old : taken) {
        const QString id = taskNotifierId(old);
        const bool present = std::any_of(state.trashed.begin(), state.trashed.end(),
                                         [&id](const Json& r) { return taskNotifierId(r) == id; });
        if (!present)
            state.trashed.append(old);
    }
    return state;
}

} // namespace

TaskNotifierCalls backendTaskCalls(std::function<std::optional<QString>()> tokens)
{
    TaskNotifierCalls calls;
    calls.restore = [tokens](QString taskId) -> QCoro::Task<Json> {
        const BackendJsonClient client(tokens);
        co_return co_await client.post(QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId) +
                                       QStringLiteral("/restore"));
    };
    calls.fetch = [tokens](QString taskId) -> QCoro::Task<Json> {
        const BackendJsonClient client(tokens);
        co_return co_await client.get(QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId));
    };
    return calls;
}

const Provider<TaskNotifier> taskProvider{"taskProvider", [](StateContainer& container) {
    // Over the window's account: a switch makes the next account's store.
    return std::make_unique<TaskNotifier>(sessionOrNoAccount(container)->process().clock,
                                          backendTaskCalls(sessionTokensOf(container)));
}};

QList<Task> TaskState::recentLive(const QString& teamId, int count) const
{
    return newestFirst(
        tasks, [&teamId](const Task& task) { return task->teamId == teamId && !task->deletedAt && !task->isTemplate; },
        [](const Task& task) { return std::optional<Instant>(task->updatedAt); }, count);
}

TaskNotifier::TaskNotifier(Clock& clock, TaskNotifierCalls calls, AccountSlots* slots)
    : StateNotifier<TaskState>(TaskState{}), _clock(&clock), _calls(std::move(calls))
{
    QPointer<TaskNotifier> self(this);
    AccountSlots& target = slots ? *slots : AccountSlots::instance();
    _removeReset = target.add(AccountSlot::UserCacheClear, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            self->clear();
        co_return;
    });
    const TaskNotifierCalls signedOut = backendTaskCalls([] { return std::optional<QString>(); });
    if (!_calls.restore)
        _calls.restore = signedOut.restore;
    if (!_calls.fetch)
        _calls.fetch = signedOut.fetch;
}

TaskNotifier::~TaskNotifier()
{
    *_alive = false;
    if (!isDisposed())
        dispose();
}

void TaskNotifier::onDispose()
{
    if (auto remove = std::exchange(_removeReset, nullptr))
        remove();
}

void TaskNotifier::put(const QList<Task>& tasks)
{
    TaskState next = state();
    for (const Task& task : tasks) {
        const auto same = std::find_if(next.tasks.begin(), next.tasks.end(),
                                       [&task](const Task& held) { return held->id == task->id; });
        if (same != next.tasks.end())
            *same = task;
        else
            next.tasks.append(task);
    }
    setState(std::move(next));
}

void TaskNotifier::remove(const QString& taskId)
{
    TaskState next = state();
    next.tasks.removeIf([&taskId](const Task& task) { return task->id == taskId; });
    setState(std::move(next));
}

void TaskNotifier::clear()
{
    setState(TaskState{});
}

void TaskNotifier::setTrashed(QList<Json> rows)
{
    TaskState next = state();
    next.trashed = std::move(rows);
    setState(next);
}

std::function<void()> TaskNotifier::listenAnnouncements(std::function<void(const QString&)> listener)
{
    const quint64 id = _nextListener++;
    _listeners.insert(id, std::move(listener));
    return [this, id, alive = std::weak_ptr<bool>(_alive)] {
        const auto live = alive.lock();
        if (live && *live)
            _listeners.remove(id);
    };
}

QCoro::Task<bool> TaskNotifier::restoreTask(QString taskId)
{
    const std::weak_ptr<bool> alive = _alive;
    const QSet<QString> family = taskNotifierFamily(state().trashed, taskId);
    QList<Json> taken;
    TaskState next = state();
    next.trashed.clear();
    for (const Json& row : state().trashed) {
        if (family.contains(taskNotifierId(row)))
            taken.append(row);
        else
            next.trashed.append(row);
    }
    setState(next);

    auto calls = _calls;
    bool restored = false;
    Json row;
    try {
        std::function<QCoro::Task<Json>()> job = [calls, taskId]() { return calls.restore(taskId); };
        QCoro::Task<Json> queued = _writes.enqueue(taskId, std::move(job));
        row = co_await std::move(queued);
        restored = true;
    } catch (...) {
        logCaughtFailure(taskNotifierLog(), "restoring a task");
    }
    if (restored) {
        if (const Json* nested = JsonRead::object(row, "task"))
            row = Json(*nested);
        try {
            if (taskNotifierId(row) != taskId)
                row = co_await calls.fetch(taskId);
        } catch (...) {
            // Restored all the same; the list catches up on its next load.
            logCaughtFailure(taskNotifierLog(), "fetching a restored task");
            row = Json();
        }
    }
    const auto live = alive.lock();
    if (!live || !*live)
        co_return restored;
    TaskState after = state();
    if (!restored) {
        setState(taskNotifierPutBack(after, taken));
        co_return false;
    }
    if (const std::optional<Task> task = taskNotifierRowTask(row, _clock->now())) {
        bool replaced = false;
        for (Task& existing : after.tasks) {
            if (existing->id == taskId) {
                existing = *task;
                replaced = true;
            }
        }
        if (!replaced)
            after.tasks.prepend(*task);
    }
    setState(after);
    const auto listeners = _listeners;
    for (const auto& listener : listeners)
        listener(QStringLiteral("Task restored"));
    co_return true;
}

bool TaskState::operator==(const TaskState&) const = default;

} // namespace tolvik
