#pragma once

#include "models/tasks/records/task.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace tolvik {

class StateContainer;
class TaskThreadsSection;
struct ChatRoom;

struct TaskThreadsActions
{
    // Opens the task's discussion (the page makes its room first when it has none).
    std::function<void()> startDiscussion;
    // Opens one of the conversations where the page decides.
    std::function<void(const ChatRoom& room)> openRoom;
};

// "Threads & rooms" over the task's chat links, the user's rooms and the team's member names:
// connecting and disconnecting through the room picker, "New thread", and moving a call or
// e-mail conversation to another task. Every write marks its room busy until it ends.
TaskThreadsSection* makeBoundThreadsSection(StateContainer& state, const Task& task, bool opening,
                                            TaskThreadsActions actions);

} // namespace tolvik
