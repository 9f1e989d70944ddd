#pragma once

#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <deque>

namespace tolvik {

// A counting semaphore for coroutines on one thread. Waiters are served first
// come, first served; a release hands its permit straight to the oldest one.
class Semaphore
{
public:
    explicit Semaphore(int permits) : _permits(permits) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes a free permit at once, else waits in line for one.
    [[nodiscard]] QCoro::Task<void> acquire();
    void release();

    int available() const { return _permits; }
    int waiting() const { return int(_waiters.size()); }

private:
    int _permits;
    std::deque<Completer<void>> _waiters;
};

} // namespace tolvik
