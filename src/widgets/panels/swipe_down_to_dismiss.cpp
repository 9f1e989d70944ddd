#include "widgets/panels/swipe_down_to_dismiss.h"

#include "utils/time/clock.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvik {

SwipeDownToDismiss::SwipeDownToDismiss(QWidget* child, bool enabled, std::function<void()> onDismiss,
                                       QWidget* parent)
    : QWidget(parent), _child(child), _enabled(enabled), _onDismiss(std::move(onDismiss)), _spring([this] {
          // Ease-out cubic from where the drag was released back to 0.
          const double t = _spring.value();
          _offset = _springFrom * std::pow(1.0 - t, 3);
          placeChild();
      })
{
    setObjectName(QStringLiteral("swipeDownToDismiss"));
    if (_child)
        _child->setParent(this);
    placeChild();
}

void SwipeDownToDismiss::setSwipeEnabled(bool enabled)
{
    _enabled = enabled;
    if (!_enabled) {
        _spring.jumpTo(0);
        _offset = 0;
        _dragging = false;
        placeChild();
    }
}

double SwipeDownToDismiss::backdropOpacity() const
{
    const double p = std::clamp(std::fabs(_offset) / 240.0, 0.0, 1.0);
    return 1.0 - 0.6 * p;
}

void SwipeDownToDismiss::dragBy(double deltaY)
{
    if (!_enabled)
        return;
    // A new drag stops a spring-back in progress where it is.
    _spring.jumpTo(0);
    _offset += deltaY;
    placeChild();
}

void SwipeDownToDismiss::endDrag(double velocityY)
{
    if (!_enabled)
        return;
    if (std::fabs(_offset) > kDismissDistance || velocityY > kDismissVelocity) {
        if (_onDismiss)
            _onDismiss();
        return;
    }
    _springFrom = _offset;
    _spring.jumpTo(0);
    _spring.animateTo(1, kSpringBackMs);
}

void SwipeDownToDismiss::placeChild()
{
    if (_child)
        _child->setGeometry(rect().translated(0, int(std::lround(_offset))));
    update();
}

void SwipeDownToDismiss::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

void SwipeDownToDismiss::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor backdrop(Qt::black);
    backdrop.setAlphaF(backdropOpacity());
    painter.fillRect(rect(), backdrop);
}

void SwipeDownToDismiss::mousePressEvent(QMouseEvent* event)
{
    if (!_enabled) {
        QWidget::mousePressEvent(event);
        return;
    }
    _dragging = true;
    _lastY = event->globalPosition().y();
    _lastMicros = Clock::instance().monotonicMicros();
    _velocity = 0;
    event->accept();
}

void SwipeDownToDismiss::mouseMoveEvent(QMouseEvent* event)
{
    if (!_dragging)
        return;
    const double y = event->globalPosition().y();
    const qint64 now = Clock::instance().monotonicMicros();
    if (now > _lastMicros)
        _velocity = (y - _lastY) / (double(now - _lastMicros) / 1e6);
    dragBy(y - _lastY);
    _lastY = y;
    _lastMicros = now;
}

void SwipeDownToDismiss::mouseReleaseEvent(QMouseEvent*)
{
    if (!_dragging)
        return;
    _dragging = false;
    endDrag(_velocity);
}

} // namespace tolvik
