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

// What links need of the window's task state. The first four answer from the window's task
// store; the tasks feature installs the opener. Unset: no task is loaded, none is selected,
// refreshing does nothing, and a task opened from chat goes to its location.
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

// Made with the store's hooks filled (the store itself is made on the first call).
extern const Provider<TaskLinkHooksHolder> taskLinkHooksProvider;

} // namespace tolvik
