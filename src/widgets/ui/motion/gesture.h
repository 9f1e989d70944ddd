#pragma once

#include "utils/time/clock.h"

#include <QEvent>
#include <QObject>
#include <QPointF>

#include <deque>
#include <functional>
#include <optional>

class QMenu;
class QPointerEvent;
class QWidget;

namespace tolvik {

// Mouse and trackpad: a pointer that can hover and secondary-click.
bool isFinePointer(const QPointerEvent* event);

// The lens step of a finished sideways swipe: a swipe counts from 56 points
// or 600 points per second; right (0 or more) steps back (-1), left forward (+1).
std::optional<int> swipeStep(double distance, double velocity);

// Tells a tap from a long press (500 ms) on the same spot: a fired long press
// swallows the tap that its release would have made. Install on a widget, or
// feed presses by hand for a span inside a widget.
class TapOrLongPressGestureRecognizer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLongPressMs = 500;
    static constexpr double kSlop = 18;

    explicit TapOrLongPressGestureRecognizer(QObject* parent = nullptr);
    ~TapOrLongPressGestureRecognizer() override;

    // Off: no long-press timer runs, so a held press still taps.
    void setLongPressEnabled(bool enabled) { _longPressEnabled = enabled; }

    void pointerDown(QPointF position);
    void pointerMove(QPointF position);
    void pointerUp();
    // Another gesture won, or the pointer went away.
    void reject();
    bool longPressFired() const { return _fired; }
    bool isTracking() const { return _tracking; }

    void attach(QWidget* target);

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void longPress();

    TimerHandle _timer;
    QPointF _origin;
    bool _tracking = false;
    bool _fired = false;
    bool _longPressEnabled = true;
};

// A long press that only touch and pens make (no secondary click there):
// tells the press's global position. Mouse presses are ignored.
class CoarseLongPress : public QObject
{
    Q_OBJECT

public:
    explicit CoarseLongPress(QWidget* child);
    ~CoarseLongPress() override;

Q_SIGNALS:
    void longPressed(QPointF globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TimerHandle _timer;
    QPointF _origin;
    QPointF _global;
};

// Opens a context menu at the pointer: a press of exactly the secondary button, or a primary
// press held 700 ms without moving away (touch, pen or mouse). Both buttons at once open nothing.
// Every other press and tap goes on to the widget unchanged; the secondary press is taken.
class SecondaryPressOrLongPress : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLongPressMs = 700;

    explicit SecondaryPressOrLongPress(QWidget* child);
    ~SecondaryPressOrLongPress() override;

Q_SIGNALS:
    // Where the pointer pressed, in the watched widget's coordinates.
    void requested(QPointF position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TimerHandle _timer;
    QPointF _origin;
};

// A drag source that a mouse or trackpad drags on its first movement; touch
// never starts it (touch scrolls instead). `startDrag` runs the drag itself.
class FinePointerDraggable : public QObject
{
public:
    FinePointerDraggable(QWidget* child, std::function<void(QWidget* source)> startDrag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QWidget*)> _startDrag;
    bool _armed = false;
    QPointF _origin;
};

// A sideways swipe over a widget (and its children) that steps a list lens.
// Drags that start on a HorizontalSwipeIgnore child are left to that child.
class HorizontalSwipe : public QObject
{
    Q_OBJECT

public:
    explicit HorizontalSwipe(QWidget* child, bool enabled = true);
    ~HorizontalSwipe() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    double distance() const { return _distance; }

    // The drag by hand (x in points, the process Clock for time).
    void dragStart(double x);
    void dragUpdate(double x);
    void dragEnd();
    void dragCancel();

    // Marks a child whose own sideways scrolling wins over the swipe.
    static void ignore(QWidget* child);

Q_SIGNALS:
    // A finished swipe steps the lens: +1 forward, -1 back.
    void stepped(int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double velocity() const;

    QWidget* _child;
    bool _enabled;
    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressAt;
    double _lastX = 0;
    double _distance = 0;
    std::deque<std::pair<qint64, double>> _samples; // micros, x
    // The last event seen: an ignored mouse event travels on to the parents.
    QEvent::Type _lastType = QEvent::None;
    QPointF _lastGlobal;
    quint64 _lastTimestamp = 0;
};

// The composer field's context menu: the field's own standard actions.
QMenu* buildComposerContextMenu(QWidget* textField, QPointF position = {});

} // namespace tolvik
