#pragma once

#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvik {

// What links need of the window's task state; the tasks feature installs the
// functions. Unset: no task is loaded, none is selected, refreshing does
// nothing, and a task opened from chat goes to its location.
struct TaskLinkHooks
{
    std::function<bool(const QString& taskId)> isLoaded;
    std::function<std::optional<QString>()> selectedTaskId;
    std::function<void(const std::optional<QString>& taskId)> selectTask;
    std::function<QCoro::Task<void>(bool force)> loadTasks;
    // Opens the task beside the chat, or over it; false when it could not.
    std::function<bool(QWidget* context, const QString& taskId)> openTaskFromChat;
};

using TaskLinkHooksHolder = HooksHolder<TaskLinkHooks>;

inline const Provider<TaskLinkHooksHolder> taskLinkHooksProvider{
    "taskLinkHooksProvider", [](StateContainer&) { return std::make_unique<TaskLinkHooksHolder>(); }};

} // namespace tolvik
