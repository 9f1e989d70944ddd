#pragma once

// Finishes a coroutine from a test. Unlike QCoro::waitFor (0.8), an exception
// the task ends with is rethrown here instead of leaving the wait hanging, and a
// task that does not finish within `capMs` fails the wait instead of hanging the
// test program. The failure is thrown only once the task has ended (it would
// otherwise resume into the test it outlived); one still running
// kTaskWaitSettleMs after the cap stops the program.

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QEventLoop;

namespace tolvik::test {

namespace detail {

// How long a wait past its cap still runs the event loop for the task to end.
inline constexpr int kTaskWaitSettleMs = 120000;

// The part of a wait that does not depend on the task's result type: the event loop, the cap
// and the exception. It is shared with the driving coroutine.
class TaskWait
{
public:
    void finish(std::exception_ptr error);
    // Runs the event loop until finish() or `capMs`; throws when the task did not finish in
    // time (after it has ended) and rethrows what it ended with.
    void wait(int capMs);

private:
    void runUntilDone(int capMs);

    std::exception_ptr error_;
    bool done_ = false;
    QEventLoop* loop_ = nullptr;
};

template<typename T>
struct TaskWaitWithValue : TaskWait
{
    std::optional<T> value;
};

template<typename T>
using TaskWaitFor = std::conditional_t<std::is_void_v<T>, TaskWait, TaskWaitWithValue<T>>;

template<typename T>
QCoro::Task<void> driveTaskForWait(QCoro::Task<T> task, std::shared_ptr<TaskWaitFor<T>> state)
{
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            state->value.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    state->finish(error);
}

} // namespace detail

template<typename T>
T waitForTask(QCoro::Task<T> task, int capMs = 10000)
{
    auto state = std::make_shared<detail::TaskWaitFor<T>>();
    detail::driveTaskForWait<T>(std::move(task), state);
    state->wait(capMs);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The waits most tests use compile once, in wait_for_task.cpp: each coroutine was generated again
// in every test unit that waited on one.
extern template void waitForTask<void>(QCoro::Task<void>, int);
extern template bool waitForTask<bool>(QCoro::Task<bool>, int);
extern template int waitForTask<int>(QCoro::Task<int>, int);
extern template QString waitForTask<QString>(QCoro::Task<QString>, int);
extern template std::optional<QString> waitForTask<std::optional<QString>>(QCoro::Task<std::optional<QString>>, int);
extern template QList<QString> waitForTask<QList<QString>>(QCoro::Task<QList<QString>>, int);
extern template Json waitForTask<Json>(QCoro::Task<Json>, int);

} // namespace tolvik::test
