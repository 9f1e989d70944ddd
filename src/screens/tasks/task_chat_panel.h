#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

namespace tolvik {

class StateContainer;

// The task panel's width on a wide window.
inline constexpr int kTaskChatPanelWidth = 480;

// Opens a task from a conversation: in the linked column beside it (done at once), else on a
// narrow window pushed over it, else in a panel at the window's right edge whose page's close
// action closes it. Completes once the task opened beside, or once the page or panel is gone.
// A blank id does nothing.
[[nodiscard]] QCoro::Task<void> openTaskFromChat(StateContainer& state, QWidget* context, QString taskId);

// Fills the window's task-link hooks with the opener above.
void installTaskChatOpener(StateContainer& state);

} // namespace tolvik
