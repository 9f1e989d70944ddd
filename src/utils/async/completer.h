#pragma once

#include "utils/async/async_errors.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tolvik {
namespace detail {

struct VoidResult
{
};

template<typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, VoidResult, T>;

// Runs fn on a later turn of the current thread's event loop.
void postToCurrentThread(std::function<void()> fn);

// A result that is set once and handed to every waiter. Lives on one thread.
template<typename T>
class CompletionState
{
public:
    bool isDone() const { return !std::holds_alternative<std::monostate>(_result); }

    template<typename... Args>
    bool setValue(Args&&... args)
    {
        if (isDone())
            return false;
        _result.template emplace<1>(std::forward<Args>(args)...);
        return true;
    }

    bool setError(std::exception_ptr error)
    {
        if (isDone())
            return false;
        _result.template emplace<2>(std::move(error));
        return true;
    }

    void addWaiter(std::coroutine_handle<> waiter) { _waiters.push_back(waiter); }

    // Waiters resume in the order they started waiting; one that starts waiting
    // while others resume finds the result ready and does not suspend.
    void resumeWaiters()
    {
        auto waiters = std::exchange(_waiters, {});
        for (auto waiter : waiters)
            waiter.resume();
    }

    // Every waiter gets its own copy of the value (or the same error).
    T result() const
    {
        if (_result.index() == 2)
            std::rethrow_exception(std::get<2>(_result));
        if constexpr (!std::is_void_v<T>)
            return std::get<1>(_result);
    }
    // The value moved out, for the one waiter there will ever be.
    T takeResult()
    {
        if (_result.index() == 2)
            std::rethrow_exception(std::get<2>(_result));
        if constexpr (!std::is_void_v<T>)
            return std::move(std::get<1>(_result));
    }

private:
    std::variant<std::monostate, StoredValue<T>, std::exception_ptr> _result;
    std::vector<std::coroutine_handle<>> _waiters;
};

template<typename T>
struct CompletionAwaiter
{
    std::shared_ptr<CompletionState<T>> state;
    bool take = false;

    bool await_ready() const noexcept { return state->isDone(); }
    void await_suspend(std::coroutine_handle<> waiter) { state->addWaiter(waiter); }
    T await_resume() const { return take ? state->takeResult() : state->result(); }
};

template<typename T>
[[nodiscard]] QCoro::Task<T> awaitCompletion(std::shared_ptr<CompletionState<T>> state, bool take = false)
{
    // A named awaiter: GCC 12 can destroy a braced temporary awaiter twice.
    CompletionAwaiter<T> awaiter{std::move(state), take};
    co_return co_await awaiter;
}

} // namespace detail

// A result completed (or failed) by hand and awaited by any number of tasks.
// Copies share one result. complete() resumes the waiters at once, in order.
// When the last copy goes away without completing, the waiters fail with
// BrokenPromiseError on a later event-loop turn, never inside the destructor
// that dropped it. Use it on one thread.
template<typename T = void>
class Completer
{
    using State = detail::CompletionState<T>;

public:
    Completer()
        : _producer(std::make_shared<Producer>(std::make_shared<State>()))
    {
    }
    Completer(const Completer&) = default;
    Completer& operator=(const Completer&) = default;

    // Returns false (and changes nothing) when the result was already set.
    bool complete(detail::StoredValue<T> value) requires(!std::is_void_v<T>)
    {
        return finish(state().setValue(std::move(value)));
    }
    bool complete() requires std::is_void_v<T> { return finish(state().setValue()); }

    bool fail(std::exception_ptr error) { return finish(state().setError(std::move(error))); }
    template<typename E>
    bool fail(E error) requires std::is_base_of_v<std::exception, E>
    {
        return fail(std::make_exception_ptr(std::move(error)));
    }

    bool isDone() const { return _producer->state->isDone(); }

    // A task that finishes with the result; call it as often as needed.
    [[nodiscard]] QCoro::Task<T> task() const { return detail::awaitCompletion<T>(_producer->state); }
    // The same, the value moved out rather than copied: for a completer whose result only this
    // one task ever reads (a large answer is not copied on its way through).
    [[nodiscard]] QCoro::Task<T> takeTask() const { return detail::awaitCompletion<T>(_producer->state, true); }

private:
    struct Producer
    {
        explicit Producer(std::shared_ptr<State> s) : state(std::move(s)) {}
        Producer(const Producer&) = delete;
        Producer& operator=(const Producer&) = delete;
        ~Producer()
        {
            if (state->setError(std::make_exception_ptr(BrokenPromiseError())))
                detail::postToCurrentThread([s = state] { s->resumeWaiters(); });
        }
        std::shared_ptr<State> state;
    };

    State& state() { return *_producer->state; }
    bool finish(bool changed)
    {
        if (changed) {
            // Keep the state alive even if a waiter drops the last copy of us.
            auto keep = _producer->state;
            keep->resumeWaiters();
        }
        return changed;
    }

    std::shared_ptr<Producer> _producer;
};

// Most completers carry no value: that one's members compile once, in completer.cpp.
extern template class detail::CompletionState<void>;
extern template QCoro::Task<void> detail::awaitCompletion<void>(std::shared_ptr<detail::CompletionState<void>>, bool);
extern template class Completer<void>;

} // namespace tolvik
