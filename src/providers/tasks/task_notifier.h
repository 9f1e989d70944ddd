#pragma once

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

namespace tolvik {

// The tasks the app holds so far: the live list and the trashed one (the
// backend's task rows as they came).
struct TaskListState
{
    QList<Json> tasks;
    QList<Json> trashed;
    bool operator==(const TaskListState&) const = default;
};

struct TaskNotifierCalls
{
    // POST "/api/v1/tasks/{id}/restore"; answers the restored row or throws.
    std::function<QCoro::Task<Json>(QString taskId)> restore;
    // GET "/api/v1/tasks/{id}".
    std::function<QCoro::Task<Json>(QString taskId)> fetch;
};

// The task store, for now only as far as the notification tray needs it: it
// puts a trashed task back.
class TaskNotifier final : public StateNotifier<TaskListState>
{
public:
    explicit TaskNotifier(TaskNotifierCalls calls = {});
    ~TaskNotifier() override;

    // Takes the task and its trashed descendants out of the trash at once,
    // restores it (one write at a time per task), puts it back in the list
    // (fetched when the answer does not carry it) and announces "Task restored".
    // A refusal puts the trash back; answers whether it was restored.
    [[nodiscard]] QCoro::Task<bool> restoreTask(QString taskId);

    // The trash as loaded (the trash view's list).
    void setTrashed(QList<Json> rows);

    // Short notices for the user ("Task restored"); the returned function stops listening.
    std::function<void()> listenAnnouncements(std::function<void(const QString& text)> listener);

private:
    TaskNotifierCalls _calls;
    KeyedSerialQueue<QString> _writes;
    QMap<quint64, std::function<void(const QString&)>> _listeners;
    quint64 _nextListener = 1;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const Provider<TaskNotifier> taskProvider;

} // namespace tolvik
