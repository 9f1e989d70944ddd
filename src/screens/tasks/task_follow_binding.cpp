#include "screens/tasks/task_follow_binding.h"

#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_following.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/tasks/row/task_follow_button.h"

namespace tolvik {

namespace {

SeatFollowingKey taskFollowBindingSeat(const Task& task)
{
    return SeatFollowingKey{task->following.value_or(false), task->chatRoomId};
}

} // namespace

TaskFollowBinding::TaskFollowBinding(StateContainer& state, TaskFollowButton* button, Task task)
    : QObject(button), _state(&state), _button(button), _task(std::move(task))
{
    connect(button, &TaskFollowButton::toggleRequested, this,
            [this](bool following) { spawn(toggle(following), "follow or unfollow a task"); });
    listen(_state->read(ownUserIdProvider), this, [this](const auto&) { refresh(); });
    watchSeat();
    refresh();
}

void TaskFollowBinding::setTask(Task task)
{
    const bool seatChanged = !(taskFollowBindingSeat(task) == taskFollowBindingSeat(_task));
    _task = std::move(task);
    if (seatChanged)
        watchSeat();
    refresh();
}

void TaskFollowBinding::watchSeat()
{
    disconnect(_seat);
    _seat = listen(_state->read(seatFollowingProvider(taskFollowBindingSeat(_task))), this,
                   [this](bool) { refresh(); });
}

bool TaskFollowBinding::seatFollowing() const
{
    return _state->read(seatFollowingProvider(taskFollowBindingSeat(_task))).state();
}

std::optional<QString> TaskFollowBinding::lockReason() const
{
    return followLockReasonFor(_task->questTeam, _task->followLockedBy, _state->read(ownUserIdProvider).state());
}

void TaskFollowBinding::refresh()
{
    if (!_button)
        return;
    const bool shown = _optimistic.value_or(seatFollowing());
    _button->setFollowState(shown, lockReason().value_or(QString()), _busy);
}

QCoro::Task<void> TaskFollowBinding::toggle(bool shownFollowing)
{
    if (_busy)
        co_return;
    QPointer<TaskFollowBinding> self(this);
    StateContainer& state = *_state;
    const QString taskId = _task->id;
    _busy = true;
    _optimistic = !shownFollowing;
    refresh();
    std::optional<QString> message;
    if (shownFollowing) {
        message = co_await unfollowTask(state, taskId);
    } else if (!co_await followTask(state, taskId)) {
        message = QStringLiteral("Couldn't follow it");
    }
    if (!self || !self->_button)
        co_return;
    if (message) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(self->_button))
            snacks->show(SnackBarRequest{.text = *message});
    }
    self->_busy = false;
    self->_optimistic.reset();
    self->refresh();
}

} // namespace tolvik
