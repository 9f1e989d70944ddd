#include "providers/state/failed_read_retry.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/failure_wording.h"
#include "utils/async/async_errors.h"

#include <algorithm>
#include <utility>

namespace tolvik {

FailedReadRetry::FailedReadRetry(Scheduler& scheduler, std::function<void(const QString& key)> reread,
                                 std::function<bool(const QString& key)> wanted)
    : _scheduler(scheduler)
    , _reread(std::move(reread))
    , _wanted(std::move(wanted))
{
}

FailedReadRetry::~FailedReadRetry()
{
    stop();
}

bool FailedReadRetry::gotNoAnswer(const std::exception_ptr& failure)
{
    return gaveNoAnswer(failure) || isConnectivityError(failure);
}

bool FailedReadRetry::mayPass(const std::exception_ptr& failure)
{
    // Checked first, so what a holder shows as offline is never left waiting for a reconnect.
    if (gotNoAnswer(failure))
        return true;
    if (const auto* backend = failureAs<BackendApiException>(failure))
        return backend->error().isRetryable();
    return false;
}

qint64 FailedReadRetry::waitAfter(int failuresInRow)
{
    const int doublings = std::clamp(failuresInRow, 1, 6) - 1;
    return std::min(kFirstWaitMs << doublings, kLongestWaitMs);
}

std::optional<qint64> FailedReadRetry::readFailed(const QString& key, const std::exception_ptr& failure)
{
    if (_stopped)
        return std::nullopt;
    if (!mayPass(failure)) {
        forget(key);
        return std::nullopt;
    }
    Pending& pending = _keys[key];
    pending.timer.cancel();
    ++pending.failures;
    qint64 waitMs = waitAfter(pending.failures);
    // The server's own ask to wait wins when it is longer.
    if (const auto* backend = failureAs<BackendApiException>(failure); backend && backend->retryAfterMs())
        waitMs = std::clamp(*backend->retryAfterMs(), waitMs, kLongestWaitMs);
    // Every timer is cancelled when this goes (stop), so the callback never outlives it.
    pending.timer = _scheduler.singleShot(waitMs, [this, key] { fire(key); });
    return waitMs;
}

void FailedReadRetry::readSucceeded(const QString& key)
{
    forget(key);
}

void FailedReadRetry::forget(const QString& key)
{
    const auto it = _keys.find(key);
    if (it == _keys.end())
        return;
    it->timer.cancel();
    _keys.erase(it);
}

void FailedReadRetry::stop()
{
    _stopped = true;
    for (Pending& pending : _keys)
        pending.timer.cancel();
    _keys.clear();
}

bool FailedReadRetry::isPending(const QString& key) const
{
    const auto it = _keys.constFind(key);
    return it != _keys.constEnd() && it->timer.isActive();
}

int FailedReadRetry::failuresInRow(const QString& key) const
{
    return _keys.value(key).failures;
}

void FailedReadRetry::fire(const QString& key)
{
    const auto it = _keys.find(key);
    if (_stopped || it == _keys.end())
        return;
    // The failure count stays until a good read, so the next failure waits longer.
    it->timer = TimerHandle();
    if (_wanted && !_wanted(key)) {
        _keys.erase(it);
        return;
    }
    _reread(key);
}

} // namespace tolvik
