#pragma once

#include "utils/time/clock.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

namespace tolvik::test {

// Virtual time for tests: a clock and a scheduler in one. Nothing happens until
// the test advances time; timers then fire in due order, each seeing now() at
// its own due time. Installs itself as the process clock and scheduler while alive.
class FakeClock final : public Clock, public Scheduler
{
public:
    explicit FakeClock(Instant start = Instant::fromSeconds(1714557600)); // 2024-05-01T10:00:00Z
    ~FakeClock() override;

    Instant now() const override { return _now; }
    qint64 monotonicMicros() const override { return _monotonic; }

    TimerHandle singleShot(qint64 delayMs, std::function<void()> callback) override;
    TimerHandle periodic(qint64 intervalMs, std::function<void()> callback) override;

    // Moves time forward, firing every timer due on the way, in order.
    void advanceMs(qint64 ms);
    // Moves the wall clock only (a user changing the system time).
    void setWallClock(Instant now) { _now = now; }
    int pendingTimers() const;
    // Those due exactly `ms` from now: one limit told apart from timers that come and go beside it.
    int pendingTimersDueInMs(qint64 ms) const;

private:
    struct Entry
    {
        qint64 dueMicros;
        qint64 intervalMicros; // 0 for single shots
        std::shared_ptr<bool> cancelled;
        std::function<void()> callback;
    };
    void schedule(Entry entry);

    Instant _now;
    qint64 _monotonic = 0;
    quint64 _order = 0;
    std::multimap<std::pair<qint64, quint64>, Entry> _timers;
};

} // namespace tolvik::test
