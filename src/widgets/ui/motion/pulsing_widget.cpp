#include "widgets/ui/motion/pulsing_widget.h"

#include "core/theme/motion_curves.h"
#include "widgets/ui/motion/while_shown.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr qint64 kPulseHalfMs = 1200;
constexpr int kPulseFrameMs = 16;
constexpr double kPulseLow = 0.3;
constexpr double kPulseHigh = 0.7;

} // namespace

PulsingWidget::PulsingWidget(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child), _effect(new QGraphicsOpacityEffect(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_child) {
        layout->addWidget(_child);
        _effect->setParent(_child);
        _child->setGraphicsEffect(_effect);
    }
    _effect->setOpacity(_opacity);
    new WhileShown(
        this,
        [this] {
            _startMicros = Clock::instance().monotonicMicros();
            _opacity = kPulseLow;
            if (_child)
                _effect->setOpacity(_opacity);
            _timer = Scheduler::instance().periodic(kPulseFrameMs, [this] { tick(); });
        },
        [this] { _timer.cancel(); });
}

PulsingWidget::~PulsingWidget()
{
    _timer.cancel();
}

double PulsingWidget::opacityAt(qint64 elapsedMs)
{
    const qint64 phase = ((elapsedMs % (2 * kPulseHalfMs)) + 2 * kPulseHalfMs) % (2 * kPulseHalfMs);
    const double t = phase <= kPulseHalfMs ? double(phase) / kPulseHalfMs : double(2 * kPulseHalfMs - phase) / kPulseHalfMs;
    return kPulseLow + (kPulseHigh - kPulseLow) * easeInOutCurve().valueForProgress(t);
}

void PulsingWidget::tick()
{
    const qint64 elapsedMs = (Clock::instance().monotonicMicros() - _startMicros) / 1000;
    _opacity = opacityAt(elapsedMs);
    if (_child)
        _effect->setOpacity(_opacity);
}

PulsingWidget* LoadingAnimations::createPulsingWidget(QWidget* child, QWidget* parent)
{
    return new PulsingWidget(child, parent);
}

} // namespace tolvik
