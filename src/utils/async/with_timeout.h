#pragma once

#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvik {
namespace detail {

void logLateTimeoutFailure(const std::exception_ptr& error);

// Cancels the time-out timer whichever way the wait ends.
class TimeoutTimerGuard
{
public:
    explicit TimeoutTimerGuard(TimerHandle handle) : _handle(std::move(handle)) {}
    TimeoutTimerGuard(const TimeoutTimerGuard&) = delete;
    TimeoutTimerGuard& operator=(const TimeoutTimerGuard&) = delete;
    ~TimeoutTimerGuard() { _handle.cancel(); }

private:
    TimerHandle _handle;
};

template<typename T>
[[nodiscard]] QCoro::Task<void> forwardToCompleter(QCoro::Task<T> task, Completer<T> completer)
{
    std::optional<StoredValue<T>> value;
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            value.emplace();
        } else {
            value.emplace(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (completer.isDone()) {
        // Too late: the waiter already has its TimeoutError.
        if (error)
            logLateTimeoutFailure(error);
        co_return;
    }
    if (error)
        completer.fail(error);
    else if constexpr (std::is_void_v<T>)
        completer.complete();
    else
        completer.complete(std::move(*value));
}

} // namespace detail

// Answers the task's result, or throws TimeoutError once `ms` have passed on
// Scheduler::instance() (so a FakeClock drives it). The task itself runs on;
// a result or error it produces after the time-out is dropped.
template<typename T>
[[nodiscard]] QCoro::Task<T> withTimeout(QCoro::Task<T> task, qint64 ms)
{
    Completer<T> completer;
    // Runs detached: every error it meets goes to the completer (or the log, once too late).
    static_cast<void>(detail::forwardToCompleter<T>(std::move(task), completer));
    TimerHandle timer;
    if (!completer.isDone()) {
        timer = Scheduler::instance().singleShot(ms, [completer, ms]() mutable {
            completer.fail(TimeoutError(ms));
        });
    }
    const detail::TimeoutTimerGuard cancelTimer(std::move(timer));
    // This wait is the completer's only reader: the result is moved through, not copied.
    co_return co_await completer.takeTask();
}

} // namespace tolvik
