#include "utils/time/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>

namespace tolvik {
namespace {

class SystemClock final : public Clock
{
public:
    Instant now() const override
    {
        // QDateTime has milliseconds only; the system clock has more.
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        return Instant::fromMicros(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
    qint64 monotonicMicros() const override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    }
};

class QtScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64 delayMs, std::function<void()> callback) override
    {
        auto cancelled = std::make_shared<bool>(false);
        QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, delayMs)), [cancelled, cb = std::move(callback)] {
            if (*cancelled)
                return;
            *cancelled = true;
            cb();
        });
        return TimerHandle(cancelled);
    }

    TimerHandle periodic(qint64 intervalMs, std::function<void()> callback) override
    {
        auto cancelled = std::make_shared<bool>(false);
        auto* timer = new QTimer();
        timer->setInterval(std::chrono::milliseconds(std::max<qint64>(1, intervalMs)));
        QObject::connect(timer, &QTimer::timeout, timer, [timer, cancelled, cb = std::move(callback)] {
            if (*cancelled) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            cb();
        });
        timer->start();
        return TimerHandle(cancelled);
    }
};

std::atomic<Clock*> clockOverride{nullptr};
std::atomic<Scheduler*> schedulerOverride{nullptr};

} // namespace

Clock& Clock::instance()
{
    static SystemClock system;
    Clock* override = clockOverride.load();
    return override ? *override : system;
}

void Clock::setInstanceForTesting(Clock* clock)
{
    clockOverride.store(clock);
}

Scheduler& Scheduler::instance()
{
    static QtScheduler system;
    Scheduler* override = schedulerOverride.load();
    return override ? *override : system;
}

void Scheduler::setInstanceForTesting(Scheduler* scheduler)
{
    schedulerOverride.store(scheduler);
}

} // namespace tolvik
