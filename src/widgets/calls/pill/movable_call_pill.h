#pragma once

#include "core/calls/call_pill_anchor.h"
#include "widgets/ui/motion/app_transition.h"

#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QResizeEvent;

namespace tolvik {

// The draggable frame of the minimised call: it holds its child at the child's width (never wider
// than the area) and rests on an anchor of its parent's area, less the safe-area insets. A mouse
// drag moves it at once, kept inside the area; on release it reports the anchor its centre was
// dropped on (once per drag) and glides 200 ms to the anchor it is then given. It knows nothing
// of calls. At rest it keeps clear of the rectangles its host names (a composer's field and
// buttons): moved up above them, or below them from a top anchor, as far as the area allows.
class MovableCallPill : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kGlideMs = 200;

    explicit MovableCallPill(QWidget* child, QWidget* parent = nullptr);

    // The remembered anchor; none takes the default of the window's width.
    void setAnchor(std::optional<PillAnchor> anchor);
    std::optional<PillAnchor> anchor() const { return _anchor; }
    PillAnchor effectiveAnchor() const;
    void setSafeArea(QMargins insets);
    // Rectangles in the parent's coordinates that the pill at rest must not cover; read at every
    // settle. Call resettle() when they moved.
    void setKeepClear(std::function<QList<QRect>()> rects);
    void resettle();
    // The parent's rectangle less the safe area.
    QRect area() const;
    bool dragging() const { return _drag.has_value(); }
    bool gliding() const { return _glide.isRunning(); }
    QWidget* child() const { return _child; }

Q_SIGNALS:
    void anchorChanged(PillAnchor anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize pillSize() const;
    QSizeF freeSpace() const;
    QPointF restingPosition() const;
    // `position` (top-left in the area) moved off the keep-clear rectangles when it can be.
    QPointF clearOfKept(QPointF position) const;
    void settle(bool glide);
    void moveTo(QPointF topLeftInArea);

    QWidget* _child;
    std::optional<PillAnchor> _anchor;
    QMargins _safeArea;
    std::function<QList<QRect>()> _keepClear;
    // Top-left within the area while dragged.
    std::optional<QPointF> _drag;
    std::optional<QPoint> _pressAt;
    QPointF _pressPosition;
    QSize _measured;
    QPointF _at;
    QPointF _glideFrom;
    QPointF _glideTo;
    AppTransition _glide;
};

} // namespace tolvik
