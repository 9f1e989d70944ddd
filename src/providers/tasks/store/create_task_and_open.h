#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_lens.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// The screen a task is created from: while `caller` lives it is shown, and `go` takes the window's
// router to a location.
struct TaskOpenView
{
    QPointer<QObject> caller;
    std::function<void(const QString& location)> go;
};

// The named values of createTaskAndOpen. The templates lens reads none but the lens.
struct CreateTaskAndOpenOptions
{
    TaskLens lens = TaskLens::tasks;
    QStringList parentIds;
    std::optional<TaskStatus> status;     // none: todo
    std::optional<TaskPriority> priority; // none: none
    std::optional<QString> subTeamId;
    std::optional<QList<TaskAssignment>> assignees; // none: the creator alone
};

// Creates a task (a template in the templates lens), closes the workspace's filters, marks its
// title for the focus and opens its page. The new id, or none when nothing was created or the
// caller is no longer shown.
[[nodiscard]] QCoro::Task<std::optional<QString>> createTaskAndOpen(TaskOpenView view, StateContainer& state,
                                                                    CreateTaskAndOpenOptions options = {});

} // namespace tolvik
