#include "providers/tasks/task_notifier.h"

#include "services/backend/backend_json_client.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QSet>

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& taskNotifierLog()
{
    return logCategory("tasks.store");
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
TaskListState taskNotifierPutBack(TaskListState state, const QList<Json>& taken)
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

const Provider<TaskNotifier> taskProvider{"taskProvider", [](StateContainer&) { return std::make_unique<TaskNotifier>(); }};

TaskNotifier::TaskNotifier(TaskNotifierCalls calls) : StateNotifier<TaskListState>(TaskListState{}), _calls(std::move(calls))
{
    if (!_calls.restore) {
        _calls.restore = [](QString taskId) -> QCoro::Task<Json> {
            const BackendJsonClient client;
            co_return co_await client.post(QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId) +
                                           QStringLiteral("/restore"));
        };
    }
    if (!_calls.fetch) {
        _calls.fetch = [](QString taskId) -> QCoro::Task<Json> {
            const BackendJsonClient client;
            co_return co_await client.get(QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId));
        };
    }
}

TaskNotifier::~TaskNotifier()
{
    *_alive = false;
}

void TaskNotifier::setTrashed(QList<Json> rows)
{
    TaskListState next = state();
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
    TaskListState next = state();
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
    TaskListState after = state();
    if (!restored) {
        setState(taskNotifierPutBack(after, taken));
        co_return false;
    }
    bool replaced = false;
    for (Json& existing : after.tasks) {
        if (taskNotifierId(existing) == taskId) {
            existing = row;
            replaced = true;
        }
    }
    if (!replaced && row.is_object())
        after.tasks.prepend(row);
    setState(after);
    const auto listeners = _listeners;
    for (const auto& listener : listeners)
        listener(QStringLiteral("Task restored"));
    co_return true;
}

} // namespace tolvik
