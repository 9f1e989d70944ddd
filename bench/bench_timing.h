#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace tolvik::bench {

// CPU time of the calling thread, in ms: what the main thread itself spent, whatever the load.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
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
