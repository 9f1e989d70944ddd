#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

#include <type_traits>
#include <utility>

namespace tolvik {

// Lets started work run on without anyone awaiting it. An exception it ends
// with is logged (category "tolvik.async", naming `what`) and swallowed, never
// lost silently. `what` is copied, so any string will do.
void spawn(QCoro::Task<void> task, const char* what);

// Also told of every spawned failure (start-up reports them as uncaught
// errors); an empty function stops it.
using SpawnFailureObserver = std::function<void(const std::exception_ptr& error, const char* what)>;
void setSpawnFailureObserver(SpawnFailureObserver observer);

namespace detail {
template<typename T>
[[nodiscard]] QCoro::Task<void> discardTaskValue(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace detail

// The value of a spawned task is dropped.
template<typename T>
    requires(!std::is_void_v<T>)
void spawn(QCoro::Task<T> task, const char* what)
{
    spawn(detail::discardTaskValue(std::move(task)), what);
}

} // namespace tolvik
