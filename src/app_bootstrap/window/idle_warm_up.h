#pragma once

#include "utils/time/clock.h"

#include <QList>
#include <QObject>

#include <functional>

namespace tolvik {

// The main thread's CPU time so far, in milliseconds.
double mainThreadCpuMs();

// Runs small steps of warm-up while the app has nothing else to do: a step runs
// after a window of `kWindowMs` in which the thread used under `kQuietCpuMs` of
// CPU, one step per quiet window, so work the user started never waits behind
// more than one. Past `kGiveUpMs` without a quiet window the rest is dropped.
// Deletes itself after the last step (or on giving up).
class IdleWarmUp : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kWindowMs = 100;
    static constexpr double kQuietCpuMs = 5;
    static constexpr qint64 kGiveUpMs = 30000;

    IdleWarmUp(QList<std::function<void()>> steps, Scheduler& scheduler, std::function<double()> threadCpuMs,
               QObject* parent);
    ~IdleWarmUp() override;

    void start();
    int stepsLeft() const { return int(_steps.size()) - _next; }

private:
    void watchWindow();
    void windowEnded(double cpuAtStart);
    void finish();

    QList<std::function<void()>> _steps;
    Scheduler& _scheduler;
    std::function<double()> _threadCpuMs;
    TimerHandle _timer;
    int _next = 0;
    qint64 _busyMs = 0;
    bool _started = false;
};

} // namespace tolvik
