#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;
class TaskTerminalPane;

// The live viewers of a task's terminal place: the main one under a bar with "Back to the task"
// and the task's and run's names, the one beside it under "Beside it" with "Close the split".
// Splitting, closing and an ended execution rewrite the route; the pane holds nothing else.
void bindTaskTerminalViewers(StateContainer& state, TaskTerminalPane& pane);

// Opens the chat thread of a task's terminal run: the task's room first while the thread is
// fetched, then the thread beside the page (or as its page on narrow windows). A draft is left
// unsent in its composer, a question is sent. Nothing shows once the pane is gone or another
// account signed in; a failure is told in a snack bar.
[[nodiscard]] QCoro::Task<void> openTaskRunThread(StateContainer& state, QPointer<QWidget> pane, QString taskId,
                                                  QString runId, std::optional<QString> draft,
                                                  std::optional<QString> question);

// "Task title · run label", either alone when the other is empty, "Terminal" when both are.
QString taskTerminalBarTitle(const QString& taskTitle, const QString& runLabel);

} // namespace tolvik
