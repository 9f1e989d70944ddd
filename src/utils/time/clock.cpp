#include "utils/time/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <utility>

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

// A timed single shot: its timer lives until it fires or is cancelled.
struct QtSchedulerShot
{
    std::function<void()> callback;
    QTimer* timer = nullptr; // touched on `thread` only
    QThread* thread = nullptr;
};

class QtScheduler final : public Scheduler
{
public:
    // The callback sits in a slot the handle empties on cancel: a timer
    // cancelled and set again many times keeps only the newest callback. A
    // timed shot cancelled on its own thread also stops its timer, so it does
    // not wake the thread later for nothing (request timeouts, debounces).
    TimerHandle singleShot(qint64 delayMs, std::function<void()> callback) override
    {
        auto cancelled = std::make_shared<bool>(false);
        if (delayMs <= 0) {
            // Posted, not timed: nothing to stop.
            auto slot = std::make_shared<std::function<void()>>(std::move(callback));
            QTimer::singleShot(0, [cancelled, slot] {
                if (*cancelled)
                    return;
                *cancelled = true;
                const std::function<void()> cb = std::exchange(*slot, nullptr);
                if (cb)
                    cb();
            });
            return TimerHandle(cancelled, [slot] { *slot = nullptr; });
        }
        auto shot = std::make_shared<QtSchedulerShot>();
        shot->callback = std::move(callback);
        shot->thread = QThread::currentThread();
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        // What QTimer::singleShot picks for such a delay.
        timer->setTimerType(delayMs >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
        shot->timer = timer;
        QObject::connect(timer, &QTimer::timeout, timer, [cancelled, shot] {
            if (QTimer* fired = std::exchange(shot->timer, nullptr))
                fired->deleteLater();
            if (*cancelled)
                return;
            *cancelled = true;
            const std::function<void()> cb = std::exchange(shot->callback, nullptr);
            if (cb)
                cb();
        });
        timer->start(std::chrono::milliseconds(delayMs));
        return TimerHandle(cancelled, [shot] {
            shot->callback = nullptr;
            // The timer is only touched on its own thread; from another it fires and does nothing.
            if (shot->thread != QThread::currentThread())
                return;
            if (QTimer* timer = std::exchange(shot->timer, nullptr)) {
                timer->stop();
                timer->deleteLater(); // not delete: the cancel may come from inside its own callback
            }
        });
    }

    TimerHandle periodic(qint64 intervalMs, std::function<void()> callback) override
    {
        auto cancelled = std::make_shared<bool>(false);
        auto slot = std::make_shared<std::function<void()>>(std::move(callback));
        auto* timer = new QTimer();
        timer->setInterval(std::chrono::milliseconds(std::max<qint64>(1, intervalMs)));
        QObject::connect(timer, &QTimer::timeout, timer, [timer, cancelled, slot] {
            if (*cancelled || !*slot) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            // A copy: the callback may cancel its own timer.
            const std::function<void()> cb = *slot;
            cb();
        });
        timer->start();
        return TimerHandle(cancelled, [slot] { *slot = nullptr; });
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
