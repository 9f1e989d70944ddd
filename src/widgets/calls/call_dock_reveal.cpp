#include "widgets/calls/call_dock_reveal.h"

#include "widgets/common/layer_controller.h"

#include <QLineF>

namespace tolvik {

CallDockReveal::CallDockReveal(Scheduler& scheduler, LayerController* layers, QObject* parent)
    : QObject(parent), _scheduler(scheduler), _layers(layers)
{
}

CallDockReveal::~CallDockReveal()
{
    dispose();
}

void CallDockReveal::dispose()
{
    _hideTimer.cancel();
    _tapTimer.cancel();
    _pressTimer.cancel();
}

void CallDockReveal::setShown(bool shown)
{
    if (_shown == shown)
        return;
    _shown = shown;
    Q_EMIT shownChanged(shown);
}

bool CallDockReveal::held() const
{
    return _hovered || _focused || _menuOpen || (_layers && _layers->hasLayers());
}

void CallDockReveal::wake()
{
    ++_wakes;
    reveal();
}

void CallDockReveal::reveal()
{
    ++_activity;
    if (_enabled && !_shown) {
        setShown(true);
        arm();
    }
}

void CallDockReveal::arm()
{
    _hideTimer.cancel();
    if (!_enabled || !_shown)
        return;
    _armedActivity = _activity;
    _hideTimer = _scheduler.singleShot(kHideMs, [this] { onHideTimer(); });
}

void CallDockReveal::onHideTimer()
{
    _hideTimer = {};
    if (!held() && _activity == _armedActivity) {
        setShown(false);
        return;
    }
    arm();
}

void CallDockReveal::toggle()
{
    if (!_enabled)
        return;
    ++_activity;
    ++_wakes;
    setShown(!_shown);
    arm();
}

void CallDockReveal::mouseMoved(Pointer pointer)
{
    if (pointer == Pointer::mouse)
        reveal();
}

void CallDockReveal::setHovered(bool hovered)
{
    if (hovered == _hovered || (hovered && !_enabled))
        return;
    _hovered = hovered;
    arm();
}

void CallDockReveal::setFocused(bool focused)
{
    if (focused == _focused || (focused && !_enabled))
        return;
    _focused = focused;
    if (focused)
        setShown(true);
    arm();
}

void CallDockReveal::setMenuOpen(bool open)
{
    if (open == _menuOpen)
        return;
    _menuOpen = open;
    // Closing counts from now: the dock stays a whole window after the menu goes.
    arm();
}

void CallDockReveal::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    if (!enabled) {
        _hovered = false;
        _focused = false;
        dropPress();
        _tapTimer.cancel();
        setShown(false);
    }
    arm();
}

void CallDockReveal::dropPress()
{
    _pressTimer.cancel();
    _pressAt.reset();
}

void CallDockReveal::stageTouchDown(QPointF position)
{
    _secondTap = _tapTimer.isActive();
    _tapTimer.cancel();
    _pressTimer.cancel();
    _pressAt = position;
    _wakesAtPress = _wakes;
    _longPress = false;
    _pressTimer = _scheduler.singleShot(kLongPressMs, [this] { _longPress = true; });
}

void CallDockReveal::stageTouchUp(QPointF position)
{
    const std::optional<QPointF> downAt = _pressAt;
    const int wakes = _wakesAtPress;
    dropPress();
    if (!downAt || _secondTap || _longPress)
        return;
    if (QLineF(*downAt, position).length() > kTapSlop)
        return;
    _tapTimer = _scheduler.singleShot(kTapMs, [this, wakes] {
        _tapTimer = {};
        if (_wakes == wakes)
            toggle();
    });
}

} // namespace tolvik
