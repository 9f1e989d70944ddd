#include "widgets/ui/motion/app_transition.h"

#include <algorithm>

namespace tolvik {
namespace {
constexpr int kAppTransitionFrameMs = 16;
} // namespace

AppTransition::AppTransition(std::function<void()> onChange) : _onChange(std::move(onChange)) {}

AppTransition::~AppTransition()
{
    _timer.cancel();
}

void AppTransition::jumpTo(double target)
{
    _timer.cancel();
    const bool changed = _value != target;
    _value = _from = _target = target;
    if (changed && _onChange)
        _onChange();
}

void AppTransition::animateTo(double target, int durationMs)
{
    if (durationMs <= 0) {
        jumpTo(target);
        return;
    }
    if (target == _target && (isRunning() || _value == target))
        return;
    _timer.cancel();
    _from = _value;
    _target = target;
    _durationMs = durationMs;
    _startMicros = Clock::instance().monotonicMicros();
    // The callback may outlive us only through a cancelled handle.
    _timer = Scheduler::instance().periodic(kAppTransitionFrameMs, [this] { tick(); });
}

void AppTransition::tick()
{
    const double elapsedMs = double(Clock::instance().monotonicMicros() - _startMicros) / 1000.0;
    const double t = std::clamp(elapsedMs / _durationMs, 0.0, 1.0);
    _value = _from + (_target - _from) * t;
    if (t >= 1.0) {
        _value = _target;
        _timer.cancel();
    }
    if (_onChange)
        _onChange();
}

} // namespace tolvik
