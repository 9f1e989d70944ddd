#pragma once

#include "utils/time/instant.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>

namespace tolvik {

// Where time comes from. Production code asks the clock, never the system
// directly, so tests can run minutes of timers in milliseconds.
class Clock
{
public:
    virtual ~Clock() = default;
    // Wall-clock time (UTC).
    virtual Instant now() const = 0;
    // A monotonic reading in microseconds, only meaningful as a difference.
    virtual qint64 monotonicMicros() const = 0;

    // The process clock: the system clock unless a test installed another.
    static Clock& instance();
    // Installs a clock for the process (tests); nullptr restores the system clock.
    static void setInstanceForTesting(Clock* clock);
};

// A cancellable handle to a scheduled callback. Dropping the handle does not
// cancel; call cancel() or let the owner's guard expire.
// A scheduler may pass `release`, run once on the first cancel: it lets go of
// the callback at once, so what the callback holds is not kept until its time.
class TimerHandle
{
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<bool> cancelled, std::function<void()> release = {})
        : _cancelled(std::move(cancelled))
        , _release(release ? std::make_shared<std::function<void()>>(std::move(release)) : nullptr)
    {
    }
    void cancel()
    {
        if (!_cancelled)
            return;
        *_cancelled = true;
        if (_release && *_release)
            std::exchange(*_release, nullptr)();
    }
    bool isActive() const { return _cancelled && !*_cancelled; }

private:
    std::shared_ptr<bool> _cancelled;
    std::shared_ptr<std::function<void()>> _release; // shared by the handle's copies
};

// Runs callbacks later, on the thread that owns the scheduler's event loop.
class Scheduler
{
public:
    virtual ~Scheduler() = default;
    virtual TimerHandle singleShot(qint64 delayMs, std::function<void()> callback) = 0;
    // Repeats every intervalMs until cancelled; the first run is one interval from now.
    virtual TimerHandle periodic(qint64 intervalMs, std::function<void()> callback) = 0;

    static Scheduler& instance();
    static void setInstanceForTesting(Scheduler* scheduler);
};

} // namespace tolvik
