#include "utils/async/semaphore.h"

namespace tolvik {

QCoro::Task<void> Semaphore::acquire()
{
    if (_permits > 0) {
        --_permits;
        co_return;
    }
    Completer<void> turn;
    _waiters.push_back(turn);
    auto granted = turn.task();
    co_await std::move(granted);
}

void Semaphore::release()
{
    if (_waiters.empty()) {
        ++_permits;
        return;
    }
    Completer<void> next = _waiters.front();
    _waiters.pop_front();
    next.complete();
}

} // namespace tolvik
