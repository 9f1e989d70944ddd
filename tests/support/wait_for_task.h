#pragma once

// Finishes a coroutine from a test. Unlike QCoro::waitFor (0.8), an exception
// the task ends with is rethrown here instead of leaving the wait hanging, and a
// task that never finishes fails the wait after `capMs` instead of hanging the
// test program.

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tolvik::test {

namespace detail {
struct Unit
{
};

template<typename T>
struct TaskWaitState
{
    std::optional<std::conditional_t<std::is_void_v<T>, Unit, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template<typename T>
QCoro::Task<void> driveTaskForWait(QCoro::Task<T> task, std::shared_ptr<TaskWaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value.emplace();
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace detail

template<typename T>
T waitForTask(QCoro::Task<T> task, int capMs = 10000)
{
    auto state = std::make_shared<detail::TaskWaitState<T>>();
    detail::driveTaskForWait<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer cap;
        cap.setSingleShot(true);
        QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
        cap.start(capMs);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw std::runtime_error("the task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace tolvik::test
