#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/records/task_child_kind.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace tolvik {

class PendingTitleFocus;
class StateContainer;

// What the caller of createTaskChild names besides the kind and the parent.
struct TaskChildOptions
{
    QString title;
    // Called with the kind and the new child's id (a task, a room or a document); none: nothing opens.
    std::function<void(TaskChildKind kind, const QString& childId)> onOpen;
};

// Makes a child of `parent`: a subtask (through the store's optimistic create, its title then
// taking the focus), a discussion thread, a document attached to the parent, or a terminal
// session. Failures show the store's notice and answer false; nothing is retried.
[[nodiscard]] QCoro::Task<bool> createTaskChild(StateContainer& state, TaskChildKind kind, Task parent,
                                                TaskChildOptions options = {});

// The process's pending title focus, as the window reaches it.
PendingTitleFocus& pendingTitleFocus(StateContainer& state);
// True once for the item just created (the page that opens for it focuses its title).
bool claimTitleFocus(StateContainer& state, const QString& itemId);

namespace task_child_messages {
inline constexpr char threadFailed[] = "Couldn't create the thread";
inline constexpr char documentFailed[] = "Couldn't create the document";
} // namespace task_child_messages

} // namespace tolvik
