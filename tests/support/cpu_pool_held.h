#pragma once

#include "utils/async/cpu_pool.h"

#include <QSemaphore>
#include <QThreadPool>

#include <utility>

namespace tolvik::test {

// Every thread of the CPU pool kept busy until release() (or the end of the scope), so a test
// can see what waits for the pool and what the main thread did at once.
class CpuPoolHeld
{
public:
    CpuPoolHeld() : _threads(cpuPool().maxThreadCount())
    {
        for (int i = 0; i < _threads; ++i)
            cpuPool().start([this] {
                _started.release();
                _gate.acquire();
            });
        _held = _started.tryAcquire(_threads, 10000);
    }
    ~CpuPoolHeld() { release(); }
    CpuPoolHeld(const CpuPoolHeld&) = delete;
    CpuPoolHeld& operator=(const CpuPoolHeld&) = delete;

    // Whether every thread came to be held.
    bool held() const { return _held; }
    void release() { _gate.release(_threads - std::exchange(_released, _threads)); }

private:
    QSemaphore _started;
    QSemaphore _gate;
    int _threads = 0;
    int _released = 0;
    bool _held = false;
};

} // namespace tolvik::test
