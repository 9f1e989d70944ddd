#pragma once

#include "models/tasks/task.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/keyed_serial_queue.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSlots;
class Clock;

// The tasks the window holds so far: the loaded ones and the trash as loaded
// (the backend's rows as they came; the trash view and the tray read them).
struct TaskState
{
    // In the order they were first put; a restored task comes first.
    QList<Task> tasks;
    QList<Json> trashed;

    // The workspace's tasks that are neither deleted nor templates, most
    // recently changed first (tasks without a change time last), at most `count`.
    QList<Task> recentLive(const QString& teamId, int count) const;
    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const TaskState&) const;
};

struct TaskNotifierCalls
{
    // POST "/api/v1/tasks/{id}/restore"; answers the restored row or throws.
    std::function<QCoro::Task<Json>(QString taskId)> restore;
    // GET "/api/v1/tasks/{id}".
    std::function<QCoro::Task<Json>(QString taskId)> fetch;
};

// The backend's calls, made with `tokens` (the account's token source, read at each call).
TaskNotifierCalls backendTaskCalls(std::function<std::optional<QString>()> tokens);

// The window's task store. The tasks feature puts what it reads from the
// backend; the account's tasks and trash are dropped when it signs out.
class TaskNotifier final : public StateNotifier<TaskState>
{
public:
    // An empty call: the backend's as nobody (nothing is sent). `slots` none: the process's.
    // `clock` stamps a restored row that carries no times of its own.
    explicit TaskNotifier(Clock& clock, TaskNotifierCalls calls = {}, AccountSlots* slots = nullptr);
    ~TaskNotifier() override;

    // Replaces the tasks of the same id, appends the others.
    void put(const QList<Task>& tasks);
    void remove(const QString& taskId);
    void clear();

    // Takes the task and its trashed descendants out of the trash at once,
    // restores it (one write at a time per task), puts it back in the list
    // (fetched when the answer does not carry it) and announces "Task restored".
    // A refusal puts the trash back; answers whether it was restored.
    [[nodiscard]] QCoro::Task<bool> restoreTask(QString taskId);

    // The trash as loaded (the trash view's list).
    void setTrashed(QList<Json> rows);

    // Short notices for the user ("Task restored"); the returned function stops listening.
    std::function<void()> listenAnnouncements(std::function<void(const QString& text)> listener);

protected:
    void onDispose() override;

private:
    Clock* _clock;
    TaskNotifierCalls _calls;
    KeyedSerialQueue<QString> _writes;
    QMap<quint64, std::function<void(const QString&)>> _listeners;
    quint64 _nextListener = 1;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::function<void()> _removeReset;
};

extern const Provider<TaskNotifier> taskProvider;

} // namespace tolvik
