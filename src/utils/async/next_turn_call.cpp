#include "utils/async/next_turn_call.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tolvik {

NextTurnCall::NextTurnCall(QObject* context, std::function<void()> call, int minIntervalMs)
    : _context(context), _call(std::move(call)), _minIntervalMs(minIntervalMs)
{
}

void NextTurnCall::request()
{
    if (_pending)
        return;
    _pending = true;
    qint64 wait = 0;
    if (_minIntervalMs > 0 && _lastRun.isValid())
        wait = std::max<qint64>(0, _minIntervalMs - _lastRun.elapsed());
    // The owner holds this object, so the timer dies with the context before it could fire.
    QTimer::singleShot(std::chrono::milliseconds(wait), Qt::PreciseTimer, _context, [this] {
        _pending = false;
        if (_minIntervalMs > 0)
            _lastRun.start();
        _call();
    });
}

} // namespace tolvik
