#pragma once

#include "utils/time/clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>

namespace tolvik {

class LayerController;

// Whether the full-screen stage shows its dock. Enabled only in full screen; there the dock shows
// on a wake, a mouse move, focus or a single tap, and hides once a whole 10-second window since the
// last arming passed without a reveal and without being held (hovered, focused, or a layer of the
// page open). A single tap toggles it after 300 ms; a second press within those 300 ms, a press of
// 700 ms, a move of more than 18 points or a wake meanwhile does not.
class CallDockReveal final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kHideMs = 10000;
    static constexpr qint64 kTapMs = 300;
    static constexpr qint64 kLongPressMs = 700;
    static constexpr double kTapSlop = 18;

    enum class Pointer { mouse, touch, stylus, trackpad };

    CallDockReveal(Scheduler& scheduler, LayerController* layers, QObject* parent = nullptr);
    ~CallDockReveal() override;

    bool shown() const { return _shown; }
    bool enabled() const { return _enabled; }
    bool hovered() const { return _hovered; }
    bool focused() const { return _focused; }
    bool hideTimerArmed() const { return _hideTimer.isActive(); }

    void wake();
    void toggle();
    void mouseMoved(Pointer pointer);
    void stageTouchDown(QPointF position);
    void stageTouchUp(QPointF position);
    void setEnabled(bool enabled);
    void setHovered(bool hovered);
    void setFocused(bool focused);
    // A menu of the dock is open (it may live outside the page's layers).
    void setMenuOpen(bool open);
    bool menuOpen() const { return _menuOpen; }
    void dispose();

Q_SIGNALS:
    void shownChanged(bool shown);

private:
    void reveal();
    void arm();
    void onHideTimer();
    bool held() const;
    void setShown(bool shown);
    void dropPress();

    Scheduler& _scheduler;
    QPointer<LayerController> _layers;
    bool _shown = false;
    bool _enabled = false;
    bool _hovered = false;
    bool _focused = false;
    bool _menuOpen = false;
    int _activity = 0;
    int _wakes = 0;
    int _armedActivity = 0;
    TimerHandle _hideTimer;
    TimerHandle _tapTimer;
    TimerHandle _pressTimer;
    std::optional<QPointF> _pressAt;
    int _wakesAtPress = 0;
    bool _longPress = false;
    bool _secondTap = false;
};

} // namespace tolvik
