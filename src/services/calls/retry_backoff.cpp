#include "services/calls/retry_backoff.h"

namespace tolvik {

QCoro::Task<void> RetryBackoff::wait(Scheduler& scheduler, qint64 ms)
{
    Completer<void> done;
    TimerHandle timer = scheduler.singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

} // namespace tolvik
