#pragma once

#include <QObject>
#include <QPointer>

namespace tolvik {

class StateContainer;
class TaskListReadError;

// Keeps a read-error line to the window's task store: shown while the store has
// a list read error; "Retry" forces a reload from the server and ends the line's
// busy state when the reload ends, failed or not. Lives as a child of its line.
class TaskListReadErrorBinding : public QObject
{
public:
    TaskListReadErrorBinding(StateContainer& state, TaskListReadError& line);

private:
    void retry();

    QPointer<StateContainer> _state;
    TaskListReadError& _line;
};

} // namespace tolvik
