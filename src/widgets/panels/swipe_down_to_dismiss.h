#pragma once

#include "widgets/ui/motion/app_transition.h"

#include <QWidget>

#include <functional>

namespace tolvik {

// Full-screen content that follows a vertical drag over a darkening black
// backdrop and leaves after more than 120 points or a downward fling faster
// than 700 points per second; otherwise it springs back over 200 ms.
class SwipeDownToDismiss : public QWidget
{
public:
    SwipeDownToDismiss(QWidget* child, bool enabled, std::function<void()> onDismiss, QWidget* parent = nullptr);

    static constexpr double kDismissDistance = 120;
    static constexpr double kDismissVelocity = 700;
    static constexpr int kSpringBackMs = 200;

    void setSwipeEnabled(bool enabled);
    bool isSwipeEnabled() const { return _enabled; }
    double offset() const { return _offset; }
    // 1 - 0.6 x min(|offset| / 240, 1).
    double backdropOpacity() const;
    QWidget* child() const { return _child; }

    // One drag step (points, down positive) and the drag's end with its
    // release velocity (points per second, down positive).
    void dragBy(double deltaY);
    void endDrag(double velocityY);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeChild();

    QWidget* _child;
    bool _enabled;
    std::function<void()> _onDismiss;
    double _offset = 0;
    double _springFrom = 0;
    AppTransition _spring;
    bool _dragging = false;
    double _lastY = 0;
    qint64 _lastMicros = 0;
    double _velocity = 0;
};

} // namespace tolvik
