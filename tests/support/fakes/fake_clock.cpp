#include "support/fakes/fake_clock.h"

namespace tolvik::test {

FakeClock::FakeClock(Instant start) : _now(start)
{
    Clock::setInstanceForTesting(this);
    Scheduler::setInstanceForTesting(this);
}

FakeClock::~FakeClock()
{
    // Its timers never fire now: their handles say so, also to whoever checks one after the next
    // test's clock took this one's place (and address).
    for (auto& [due, entry] : _timers)
        *entry.cancelled = true;
    Clock::setInstanceForTesting(nullptr);
    Scheduler::setInstanceForTesting(nullptr);
}

TimerHandle FakeClock::singleShot(qint64 delayMs, std::function<void()> callback)
{
    auto cancelled = std::make_shared<bool>(false);
    schedule({_monotonic + std::max<qint64>(0, delayMs) * 1000, 0, cancelled, std::move(callback)});
    return TimerHandle(cancelled);
}

TimerHandle FakeClock::periodic(qint64 intervalMs, std::function<void()> callback)
{
    auto cancelled = std::make_shared<bool>(false);
    const qint64 interval = std::max<qint64>(1, intervalMs) * 1000;
    schedule({_monotonic + interval, interval, cancelled, std::move(callback)});
    return TimerHandle(cancelled);
}

void FakeClock::schedule(Entry entry)
{
    const auto key = std::make_pair(entry.dueMicros, _order++);
    _timers.emplace(key, std::move(entry));
}

void FakeClock::advanceMs(qint64 ms)
{
    const qint64 target = _monotonic + ms * 1000;
    while (!_timers.empty() && _timers.begin()->first.first <= target) {
        auto node = _timers.extract(_timers.begin());
        Entry entry = std::move(node.mapped());
        const qint64 step = entry.dueMicros - _monotonic;
        _monotonic = entry.dueMicros;
        _now = _now.plusMicros(step);
        if (*entry.cancelled)
            continue;
        if (entry.intervalMicros > 0) {
            Entry next = entry;
            next.dueMicros += entry.intervalMicros;
            schedule(std::move(next));
        } else {
            *entry.cancelled = true;
        }
        entry.callback();
    }
    _now = _now.plusMicros(target - _monotonic);
    _monotonic = target;
}

int FakeClock::pendingTimers() const
{
    int n = 0;
    for (const auto& [key, entry] : _timers)
        n += *entry.cancelled ? 0 : 1;
    return n;
}

int FakeClock::pendingTimersDueInMs(qint64 ms) const
{
    int n = 0;
    for (const auto& [key, entry] : _timers)
        n += !*entry.cancelled && entry.dueMicros == _monotonic + ms * 1000 ? 1 : 0;
    return n;
}

} // namespace tolvik::test
