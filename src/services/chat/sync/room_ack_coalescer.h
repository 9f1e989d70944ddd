#pragma once

#include "utils/time/clock.h"

#include <QHash>
#include <QString>

#include <functional>

namespace tolvik {

// At most one acknowledgement per key and window: the last one asked for,
// run when the window that the key's first request opened ends.
class RoomAckCoalescer
{
public:
    static constexpr qint64 kDefaultWindowMs = 400;

    // Timers run on `scheduler`, else on the process scheduler.
    explicit RoomAckCoalescer(qint64 windowMs = kDefaultWindowMs, Scheduler* scheduler = nullptr);
    ~RoomAckCoalescer();
    RoomAckCoalescer(const RoomAckCoalescer&) = delete;
    RoomAckCoalescer& operator=(const RoomAckCoalescer&) = delete;

    // Replaces the key's pending action; opens a window when none is open.
    void schedule(const QString& key, std::function<void()> action);
    // Cancels every window; pending actions never run.
    void dispose();

    qint64 windowMs() const { return _windowMs; }

private:
    void fire(const QString& key);

    qint64 _windowMs;
    Scheduler* _scheduler;
    QHash<QString, TimerHandle> _timers;
    QHash<QString, std::function<void()>> _actions;
};

} // namespace tolvik
