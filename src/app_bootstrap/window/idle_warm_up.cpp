#include "app_bootstrap/window/idle_warm_up.h"

#include <QPointer>

#include <ctime>

namespace tolvik {

double mainThreadCpuMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

IdleWarmUp::IdleWarmUp(QList<std::function<void()>> steps, Scheduler& scheduler, std::function<double()> threadCpuMs,
                       QObject* parent)
    : QObject(parent), _steps(std::move(steps)), _scheduler(scheduler), _threadCpuMs(std::move(threadCpuMs))
{
}

IdleWarmUp::~IdleWarmUp()
{
    _timer.cancel();
}

void IdleWarmUp::start()
{
    if (_started)
        return;
    _started = true;
    if (_next >= _steps.size()) {
        finish();
        return;
    }
    watchWindow();
}

void IdleWarmUp::watchWindow()
{
    const double cpuAtStart = _threadCpuMs();
    QPointer<IdleWarmUp> self(this);
    _timer = _scheduler.singleShot(kWindowMs, [self, cpuAtStart] {
        if (self)
            self->windowEnded(cpuAtStart);
    });
}

void IdleWarmUp::windowEnded(double cpuAtStart)
{
    if (_threadCpuMs() - cpuAtStart >= kQuietCpuMs) {
        _busyMs += kWindowMs;
        if (_busyMs >= kGiveUpMs) {
            finish();
            return;
        }
        watchWindow();
        return;
    }
    _busyMs = 0;
    const std::function<void()> step = _steps.at(_next++);
    if (step)
        step();
    if (_next >= _steps.size()) {
        finish();
        return;
    }
    watchWindow();
}

void IdleWarmUp::finish()
{
    _timer.cancel();
    _next = int(_steps.size());
    deleteLater();
}

} // namespace tolvik

#include "moc_idle_warm_up.cpp"
