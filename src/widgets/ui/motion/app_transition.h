#pragma once

#include "utils/time/clock.h"

#include <functional>

namespace tolvik {

// A value that moves linearly toward a target over a duration, ticked by the
// process Scheduler so FakeClock drives it in tests. Controls use it for their
// 150 ms state changes and interpolate colours with value().
class AppTransition
{
public:
    explicit AppTransition(std::function<void()> onChange = {});
    ~AppTransition();
    AppTransition(const AppTransition&) = delete;
    AppTransition& operator=(const AppTransition&) = delete;

    double value() const { return _value; }
    double target() const { return _target; }
    bool isRunning() const { return _timer.isActive(); }
    // Starts moving toward `target`; a duration of 0 or less jumps.
    void animateTo(double target, int durationMs);
    void jumpTo(double target);

private:
    void tick();

    std::function<void()> _onChange;
    TimerHandle _timer;
    double _value = 0;
    double _from = 0;
    double _target = 0;
    qint64 _startMicros = 0;
    int _durationMs = 0;
};

} // namespace tolvik
