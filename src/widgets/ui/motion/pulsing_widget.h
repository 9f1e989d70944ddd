#pragma once

#include "utils/time/clock.h"

#include <QWidget>

class QGraphicsOpacityEffect;

namespace tolvik {

// A loading placeholder's pulse: while shown, the child's opacity eases from
// 0.3 to 0.7 over 1200 ms and back, again and again. Each pulsing view keeps
// its own time, so views shown at different moments pulse out of step.
// Driven by Scheduler and Clock, so FakeClock runs it in tests.
class PulsingWidget : public QWidget
{
public:
    explicit PulsingWidget(QWidget* child, QWidget* parent = nullptr);
    ~PulsingWidget() override;

    QWidget* child() const { return _child; }
    double opacity() const { return _opacity; }
    bool isPulsing() const { return _timer.isActive(); }

    // The opacity `elapsedMs` after the pulse started.
    static double opacityAt(qint64 elapsedMs);

private:
    void tick();

    QWidget* _child;
    QGraphicsOpacityEffect* _effect;
    TimerHandle _timer;
    qint64 _startMicros = 0;
    double _opacity = 0.3;
};

class LoadingAnimations
{
public:
    // Wraps `child` (which the new view takes over) in a pulsing view.
    static PulsingWidget* createPulsingWidget(QWidget* child, QWidget* parent = nullptr);
};

} // namespace tolvik
