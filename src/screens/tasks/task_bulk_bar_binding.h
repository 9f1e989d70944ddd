#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/records/task_status.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;
class TaskBulkActionBar;

// What the binding reaches besides the window's holders; an empty member takes the default.
struct TaskBulkBarHooks
{
    // Whether the user may edit a task; default: the window's task rules now.
    std::function<bool(const Task&)> canEdit;
    // Asks before deleting; default: an adaptive confirmation on the bar.
    std::function<QCoro::Task<bool>(QString title, QString message, QString confirmLabel)> confirm;
    // Shows a report, replacing any shown one; default: the bar's snack bar host.
    std::function<void(const QString& text)> report;
    // Moves the tasks into the cycle (none: out of any); default: the window's cycles.
    std::function<QCoro::Task<bool>(QList<Task> tasks, std::optional<QString> cycleId)> moveToCycle;
    // Rereads the tasks after a cycle move, failed or not; default: each task's detail from the
    // store (only with the default move).
    std::function<void(QList<Task> tasks)> refreshMoved;
};

// Binds the bulk action bar to the window's selection and task store: the bar shows the count of
// the selected tasks it may act on (shown, editable, not mirrored), and its buttons set their
// status or delete them all at once through the store, reporting how many went through. Lives as
// long as the bar.
class TaskBulkBarBinding final : public QObject
{
public:
    TaskBulkBarBinding(StateContainer& window, TaskBulkActionBar* bar, TaskBulkBarHooks hooks = {});

    // The tasks the list view shows now, in list order.
    void setShownTasks(QList<Task> tasks);

    // The ids an action would touch now.
    QStringList actedOnIds() const;
    bool isBusy() const { return _busy; }

    [[nodiscard]] QCoro::Task<void> applyStatus(TaskStatus status);
    [[nodiscard]] QCoro::Task<void> deleteSelected();
    // An empty id: out of any cycle.
    [[nodiscard]] QCoro::Task<void> moveToCycle(QString cycleId);

private:
    QList<Task> eligible() const;
    void refresh();
    void report(const QString& text);
    void toggleAll(bool select);

    StateContainer* _window;
    QPointer<TaskBulkActionBar> _bar;
    TaskBulkBarHooks _hooks;
    QList<Task> _shown;
    bool _busy = false;
    std::optional<TaskStatus> _applying;
    bool _movingToCycle = false;
};

} // namespace tolvik
