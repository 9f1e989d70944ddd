#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace tolvik::bench {

// Wall time since `start`, in ms.
inline double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The middle of `values` (the upper of the two middle ones in an even count), 0 for none.
inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time of the calling thread, in ms: what the main thread itself spent, whatever the load.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// CPU time of the whole process, every thread's, in ms.
inline double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Turns the event loop until the process's other threads have spent no CPU for `quietMs` (at
// most `capMs` in all), so work a setup started there (a store creating its tables, a pool's
// jobs) is over before the timed part begins instead of running beside it: on a machine of two
// cores it would take the core the measured thread needs.
inline void settleOtherThreads(int quietMs = 30, int capMs = 5000)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    double others = processCpuMs() - threadCpuMs();
    while (quiet.elapsed() < quietMs && total.elapsed() < capMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
        const double now = processCpuMs() - threadCpuMs();
        if (now - others > 0.1) {
            others = now;
            quiet.restart();
        }
    }
}

// The longest stretch the calling thread's event loop went without a turn while this lives.
class MainThreadGaps
{
public:
    explicit MainThreadGaps(int tickMs = 2)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(tickMs);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _longestMs = std::max(_longestMs, _since.restart()); });
        _since.start();
        _timer.start();
    }
    qint64 longestMs() const { return std::max(_longestMs, _since.elapsed()); }

private:
    QTimer _timer;
    QElapsedTimer _since;
    qint64 _longestMs = 0;
};

} // namespace tolvik::bench
