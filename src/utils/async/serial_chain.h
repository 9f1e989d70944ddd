#pragma once

#include "utils/async/async_errors.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tolvik::detail {

// The turn-taking behind SerialQueue and KeyedSerialQueue: one job holds the
// turn, the others wait in arrival order. Lives on one thread.
class SerialChain : public std::enable_shared_from_this<SerialChain>
{
public:
    struct TurnAwaiter
    {
        SerialChain* chain;
        bool await_ready() const noexcept { return chain->tryTakeTurn(); }
        void await_suspend(std::coroutine_handle<> waiter) { chain->_waiting.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    // Counts a job from the moment it is enqueued until it ends.
    void reserve() { ++_jobs; }
    TurnAwaiter turn() { return TurnAwaiter{this}; }
    // Ends the current job's turn; the next job starts on a later event-loop
    // turn, so the finished job's caller sees its result before the next runs.
    void release();

    void cancel() { _cancelled = true; }
    bool isCancelled() const { return _cancelled; }
    int jobs() const { return _jobs; }
    // Called when the last job of the chain has ended.
    void setOnIdle(std::function<void()> onIdle) { _onIdle = std::move(onIdle); }

private:
    bool tryTakeTurn()
    {
        if (_busy)
            return false;
        _busy = true;
        return true;
    }

    int _jobs = 0;
    bool _busy = false;
    bool _cancelled = false;
    std::deque<std::coroutine_handle<>> _waiting;
    std::function<void()> _onIdle;
};

class SerialTurnRelease
{
public:
    explicit SerialTurnRelease(std::shared_ptr<SerialChain> chain) : _chain(std::move(chain)) {}
    SerialTurnRelease(const SerialTurnRelease&) = delete;
    SerialTurnRelease& operator=(const SerialTurnRelease&) = delete;
    ~SerialTurnRelease() { _chain->release(); }

private:
    std::shared_ptr<SerialChain> _chain;
};

template<typename T>
struct IsQCoroTask : std::false_type
{
};
template<typename T>
struct IsQCoroTask<QCoro::Task<T>> : std::true_type
{
};

template<typename Job>
using SerialJobTask = std::invoke_result_t<Job&>;
template<typename Job>
using SerialJobResult = typename SerialJobTask<Job>::value_type;

// A move-only, type-erased job. Coroutine frames hold this rather than the
// caller's lambda type (GCC warns about frames of header templates holding
// types without linkage), and move-only captures stay possible.
template<typename R>
class SerialJob
{
public:
    template<typename Job>
    explicit SerialJob(Job job) : _impl(std::make_unique<Impl<Job>>(std::move(job)))
    {
        static_assert(IsQCoroTask<SerialJobTask<Job>>::value, "a queued job must return a QCoro::Task");
    }
    [[nodiscard]] QCoro::Task<R> operator()() { return _impl->call(); }

private:
    struct Base
    {
        virtual ~Base() = default;
        [[nodiscard]] virtual QCoro::Task<R> call() = 0;
    };
    template<typename Job>
    struct Impl final : Base
    {
        explicit Impl(Job j) : job(std::move(j)) {}
        [[nodiscard]] QCoro::Task<R> call() override { return std::invoke(job); }
        Job job;
    };
    std::unique_ptr<Base> _impl;
};

template<typename R>
[[nodiscard]] QCoro::Task<R> runSerialJob(std::shared_ptr<SerialChain> chain, SerialJob<R> job)
{
    auto turn = chain->turn();
    co_await turn;
    SerialTurnRelease release(chain);
    if (chain->isCancelled())
        throw CancelledError();
    if constexpr (std::is_void_v<R>)
        co_await job();
    else
        co_return co_await job();
}

} // namespace tolvik::detail
