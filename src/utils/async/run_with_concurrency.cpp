#include "utils/async/run_with_concurrency.h"

#include "utils/async/completer.h"
#include "utils/async/semaphore.h"
#include "utils/async/spawn.h"

#include <exception>
#include <memory>

namespace tolvik {

namespace concurrent_run_detail {

// Named (not anonymous): a coroutine frame of an exported function holds it.
struct ConcurrentRunState
{
    explicit ConcurrentRunState(int limit, int jobs) : permits(limit), remaining(jobs) {}

    Semaphore permits;
    int remaining;
    std::exception_ptr firstError;
    Completer<void> allDone;
};

} // namespace concurrent_run_detail

namespace {

using concurrent_run_detail::ConcurrentRunState;

[[nodiscard]] QCoro::Task<void> runOneConcurrentJob(std::shared_ptr<ConcurrentRunState> state,
                                                    std::function<QCoro::Task<void>()> job)
{
    co_await state->permits.acquire();
    try {
        co_await job();
    } catch (...) {
        if (!state->firstError)
            state->firstError = std::current_exception();
    }
    state->permits.release();
    if (--state->remaining == 0)
        state->allDone.complete();
}

} // namespace

QCoro::Task<void> runJobsWithConcurrency(std::vector<std::function<QCoro::Task<void>()>> jobs, int limit)
{
    if (jobs.empty())
        co_return;
    auto state = std::make_shared<concurrent_run_detail::ConcurrentRunState>(std::max(1, limit), int(jobs.size()));
    for (auto& job : jobs)
        spawn(runOneConcurrentJob(state, std::move(job)), "concurrent job");
    auto done = state->allDone.task();
    co_await std::move(done);
    if (state->firstError)
        std::rethrow_exception(state->firstError);
}

} // namespace tolvik
