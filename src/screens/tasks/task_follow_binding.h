#pragma once

#include "models/tasks/records/task.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tolvik {

class StateContainer;
class TaskFollowButton;

// Binds a task's follow button to the window's state: the shown state is the one a toggle in
// flight hopes for, else whether the user follows through the task's room (the task's own flag
// while the room is not listed); the lock comes from the task's assignees and lock and the
// signed-in user. A tap follows or unfollows; a second tap while one runs does nothing; a failure
// shows its sentence on the nearest snack bar. Lives as long as the button.
class TaskFollowBinding final : public QObject
{
public:
    TaskFollowBinding(StateContainer& state, TaskFollowButton* button, Task task);

    void setTask(Task task);
    bool isBusy() const { return _busy; }

    // The toggle a tap starts; ends when the follow or unfollow has.
    [[nodiscard]] QCoro::Task<void> toggle(bool shownFollowing);

private:
    void watchSeat();
    void refresh();
    bool seatFollowing() const;
    std::optional<QString> lockReason() const;

    StateContainer* _state;
    QPointer<TaskFollowButton> _button;
    Task _task;
    bool _busy = false;
    std::optional<bool> _optimistic;
    QMetaObject::Connection _seat;
};

} // namespace tolvik
