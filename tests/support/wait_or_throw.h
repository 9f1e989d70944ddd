#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvik::test {

namespace wait_or_throw_detail {

template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template<>
struct Outcome<void>
{
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<Outcome<T>> catchOutcome(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace wait_or_throw_detail

// QCoro::waitFor never returns when the task throws (QCoro 0.8): this waits for
// the task and rethrows its exception in the caller.
template<typename T>
T waitOrThrow(QCoro::Task<T> task)
{
    auto outcome = QCoro::waitFor(wait_or_throw_detail::catchOutcome(std::move(task)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace tolvik::test
