#include "widgets/calls/pill/movable_call_pill.h"

#include "core/theme/motion_curves.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace tolvik {

MovableCallPill::MovableCallPill(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child), _glide([this] {
          const double t = easeOutCurve().valueForProgress(_glide.value());
          moveTo(_glideFrom + (_glideTo - _glideFrom) * t);
      })
{
    setObjectName(QStringLiteral("movableCallPill"));
    if (_child) {
        _child->setParent(this);
        _child->installEventFilter(this);
        _child->show();
    }
    if (parent)
        parent->installEventFilter(this);
    settle(false);
}

void MovableCallPill::setAnchor(std::optional<PillAnchor> anchor)
{
    _anchor = anchor;
    if (!_drag)
        settle(isVisible());
}

PillAnchor MovableCallPill::effectiveAnchor() const
{
    const QWidget* top = window();
    return pillAnchorFor(_anchor, pillWindowIsWide(top ? top->width() : width()));
}

void MovableCallPill::setSafeArea(QMargins insets)
{
    _safeArea = insets;
    settle(false);
}

void MovableCallPill::setKeepClear(std::function<QList<QRect>()> rects)
{
    _keepClear = std::move(rects);
    settle(false);
}

void MovableCallPill::resettle()
{
    if (_drag || gliding())
        return;
    const QPointF target = restingPosition();
    if (std::abs(target.x() - _at.x()) >= 0.5 || std::abs(target.y() - _at.y()) >= 0.5 || size() != pillSize())
        settle(isVisible());
}

QRect MovableCallPill::area() const
{
    return parentWidget() ? parentWidget()->rect().marginsRemoved(_safeArea) : QRect();
}

QSize MovableCallPill::pillSize() const
{
    const QSize hint = _child ? _child->sizeHint().expandedTo(_child->minimumSizeHint()).expandedTo(_child->minimumSize())
                             : QSize();
    return {std::min(hint.width(), std::max(0, area().width())), hint.height()};
}

QSizeF MovableCallPill::freeSpace() const
{
    const QSize size = _drag ? _measured : pillSize();
    return QSizeF(area().width() - size.width(), area().height() - size.height());
}

QPointF MovableCallPill::restingPosition() const
{
    const QPointF alignment = pillAnchorAlignment(effectiveAnchor());
    return clearOfKept(pillPositionFor(alignment, freeSpace()));
}

QPointF MovableCallPill::clearOfKept(QPointF position) const
{
    const QList<QRect> kept = _keepClear ? _keepClear() : QList<QRect>{};
    if (kept.isEmpty())
        return position;
    const QRect box = area();
    const QSize size = pillSize();
    const auto placed = [&](double top) {
        return QRect(QPoint(box.left() + static_cast<int>(std::round(position.x())), box.top() + static_cast<int>(std::round(top))),
                     size);
    };
    const auto clear = [&](double top) {
        const QRect at = placed(top);
        if (top < 0 || top > box.height() - size.height())
            return false;
        return std::none_of(kept.begin(), kept.end(), [&](const QRect& rect) { return rect.intersects(at); });
    };
    if (clear(position.y()))
        return position;
    // The nearest clear place above or below each rectangle in the pill's way, nearest first.
    const int gap = std::max({_safeArea.bottom(), _safeArea.top(), 0}) / 2;
    QList<double> tops;
    for (const QRect& rect : kept) {
        tops << double(rect.top() - gap - size.height() - box.top());
        tops << double(rect.bottom() + 1 + gap - box.top());
    }
    std::sort(tops.begin(), tops.end(), [&](double a, double b) {
        return std::abs(a - position.y()) < std::abs(b - position.y());
    });
    for (const double top : tops)
        if (clear(top))
            return QPointF(position.x(), top);
    return position;
}

void MovableCallPill::moveTo(QPointF topLeftInArea)
{
    _at = topLeftInArea;
    const QRect box = area();
    move(box.left() + static_cast<int>(std::round(topLeftInArea.x())),
         box.top() + static_cast<int>(std::round(topLeftInArea.y())));
}

void MovableCallPill::settle(bool glide)
{
    const QSize size = pillSize();
    if (this->size() != size)
        resize(size);
    const QPointF target = restingPosition();
    if (!glide) {
        _glide.jumpTo(1);
        moveTo(target);
        return;
    }
    _glideFrom = _at;
    _glideTo = target;
    _glide.jumpTo(0);
    _glide.animateTo(1, kGlideMs);
}

void MovableCallPill::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_child)
        _child->setGeometry(rect());
}

bool MovableCallPill::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !_drag)
        settle(false);
    if (watched == _child && event->type() == QEvent::LayoutRequest && !_drag)
        settle(false);
    return QWidget::eventFilter(watched, event);
}

void MovableCallPill::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressAt = event->globalPosition().toPoint();
    _pressPosition = _at;
    event->accept();
}

void MovableCallPill::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressAt)
        return;
    const QPoint delta = event->globalPosition().toPoint() - *_pressAt;
    if (!_drag) {
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return;
        // The drag starts where the pill is now, at the size it has now.
        _measured = size();
        _glide.jumpTo(1);
        _drag = _at;
        _pressPosition = _at;
    }
    _drag = clampPillPosition(_pressPosition + QPointF(delta), freeSpace());
    moveTo(*_drag);
}

void MovableCallPill::mouseReleaseEvent(QMouseEvent* event)
{
    _pressAt.reset();
    if (!_drag) {
        event->ignore();
        return;
    }
    const QPointF centre = *_drag + QPointF(_measured.width() / 2.0, _measured.height() / 2.0);
    const QSizeF areaSize = area().size();
    _drag.reset();
    QPointer<MovableCallPill> self(this);
    Q_EMIT anchorChanged(nearestPillAnchor(centre, areaSize));
    // From where it was dropped to the anchor it is given now (the host may have stored the new one).
    if (self)
        settle(true);
}

} // namespace tolvik
