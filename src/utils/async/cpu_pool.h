#pragma once

#include <qcoro/qcorotask.h>

#include <QtGlobal>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace tolvik {

// The one pool for CPU-bound work (page parsing, large JSON bodies, hashing),
// so such work never starts threads of its own. At least two threads, so one
// long job never holds every other job back.
QThreadPool& cpuPool();

// Runs part(i) for every i below `parts` on the pool and the calling thread,
// and returns when all have ended; the first failure is rethrown then. The
// calling thread runs every part no pool thread has taken, so this never waits
// for a free slot and may be called from a pool job.
void runPartsOnPool(qsizetype parts, const std::function<void(qsizetype)>& part);

// The same with at most `helpers` pool threads beside the calling thread, which
// takes parts from the back while pool threads take them from the front. A long
// part put last is the caller's own; short parts before it leave a pool thread
// that wakes late (or runs on a slow clock) little to hold, so the caller waits
// at most for parts already under way. The first failing part is rethrown.
void runPartsOnPoolCallerLast(qsizetype parts, qsizetype helpers, const std::function<void(qsizetype)>& part);

namespace cpu_pool_detail {

// Runs `job` on the pool; nothing waits for it.
void startDetached(std::function<void()> job);

} // namespace cpu_pool_detail

// Destroys `value` on the pool: large structures the UI thread is done with
// (a transcript's old plan, a long list's old index) are freed without holding
// up the frame. T must be safe to destroy on another thread: implicitly shared
// or plain data, no QObjects, nothing another thread still uses by reference.
template<typename T>
void destroyOnPool(T&& value)
{
    using Held = std::decay_t<T>;
    Held* held = new Held(std::forward<T>(value));
    cpu_pool_detail::startDetached([held] { delete held; });
}

namespace cpu_pool_detail {

// Runs `job` on the pool, then resumes `caller` through the calling thread's
// event loop.
void startAndResume(std::function<void()> job, std::coroutine_handle<> caller);

template<typename T>
struct PoolOutcome
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

// A cheap handle: GCC copies awaiters into the coroutine frame.
template<typename T>
struct PoolAwaiter
{
    std::shared_ptr<std::function<T()>> fn;
    std::shared_ptr<PoolOutcome<T>> outcome;

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> caller)
    {
        startAndResume(
            [fn = fn, outcome = outcome] {
                try {
                    if constexpr (std::is_void_v<T>) {
                        (*fn)();
                        outcome->value.emplace(true);
                    } else {
                        outcome->value.emplace((*fn)());
                    }
                } catch (...) {
                    outcome->error = std::current_exception();
                }
                // What the job captured is freed here, not on the awaiting thread.
                *fn = nullptr;
            },
            caller);
    }

    void await_resume() const
    {
        if (outcome->error)
            std::rethrow_exception(outcome->error);
    }
};

// The job behind a type-erased function, so no caller's lambda type ends up in
// a coroutine frame.
template<typename T>
[[nodiscard]] QCoro::Task<T> runErasedOnPool(std::function<T()> fn)
{
    auto outcome = std::make_shared<PoolOutcome<T>>();
    // A named awaiter: GCC 12 can destroy a braced temporary awaiter twice.
    PoolAwaiter<T> awaiter{std::make_shared<std::function<T()>>(std::move(fn)), outcome};
    co_await awaiter;
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}

} // namespace cpu_pool_detail

// Runs fn() on the CPU pool and finishes with its result (or its exception)
// back on the awaiting thread. fn must not touch objects of the awaiting
// thread; move what it needs into it. Start the task in its own statement
// before awaiting it, so fn's type never lands in the caller's frame.
template<typename Fn>
[[nodiscard]] QCoro::Task<std::invoke_result_t<Fn&>> runOnPool(Fn fn)
{
    using T = std::invoke_result_t<Fn&>;
    return cpu_pool_detail::runErasedOnPool<T>(std::function<T()>(std::move(fn)));
}

} // namespace tolvik
