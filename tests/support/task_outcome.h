#pragma once

// Records how a started coroutine ends without waiting for it, so a test can
// let other work run (a newer search, a timer) and look afterwards.

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tolvik::test {

template<typename T>
struct TaskOutcome
{
    bool done = false;
    // Unused (always empty) for a task without a value.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

namespace detail {
template<typename T>
QCoro::Task<void> recordTaskOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// Starts following `task`; the outcome fills in when it ends.
template<typename T>
std::shared_ptr<TaskOutcome<T>> followTask(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    detail::recordTaskOutcome<T>(std::move(task), outcome);
    return outcome;
}

} // namespace tolvik::test
