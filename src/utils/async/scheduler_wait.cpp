#include "utils/async/scheduler_wait.h"

#include "utils/async/completer.h"
#include "utils/time/clock.h"

namespace tolvik {

QCoro::Task<void> waitOn(Scheduler& scheduler, qint64 ms)
{
    Completer<> done;
    scheduler.singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

QCoro::Task<void> schedulerDelay(qint64 ms)
{
    Completer<void> done;
    Scheduler::instance().singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

} // namespace tolvik
