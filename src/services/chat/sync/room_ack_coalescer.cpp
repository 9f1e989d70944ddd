#include "services/chat/sync/room_ack_coalescer.h"

namespace tolvik {

RoomAckCoalescer::RoomAckCoalescer(qint64 windowMs, Scheduler* scheduler)
    : _windowMs(windowMs), _scheduler(scheduler)
{
}

RoomAckCoalescer::~RoomAckCoalescer()
{
    dispose();
}

void RoomAckCoalescer::schedule(const QString& key, std::function<void()> action)
{
    _actions.insert(key, std::move(action));
    if (_timers.contains(key))
        return;
    Scheduler& scheduler = _scheduler ? *_scheduler : Scheduler::instance();
    // Every handle is cancelled in dispose (and so in the destructor): `this` outlives the timer.
    _timers.insert(key, scheduler.singleShot(_windowMs, [this, key] { fire(key); }));
}

void RoomAckCoalescer::fire(const QString& key)
{
    _timers.remove(key);
    const std::function<void()> action = _actions.take(key);
    if (action)
        action();
}

void RoomAckCoalescer::dispose()
{
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
    _actions.clear();
}

} // namespace tolvik
