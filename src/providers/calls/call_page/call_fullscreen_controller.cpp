#include "providers/calls/call_page/call_fullscreen_controller.h"

#include "utils/async/spawn.h"

#include <utility>

namespace tolvik {

CallFullscreenController::CallFullscreenController(std::unique_ptr<CallFullscreenPlatform> platform, QObject* parent)
    : QObject(parent), _platform(std::move(platform))
{
    if (_platform)
        _platform->setSystemChanged([this](bool entered) { onSystemChange(entered); });
}

CallFullscreenController::~CallFullscreenController()
{
    dispose();
}

void CallFullscreenController::set(bool active, bool systemFullScreen)
{
    if (active == _active && systemFullScreen == _systemFullScreen)
        return;
    _active = active;
    _systemFullScreen = systemFullScreen;
    Q_EMIT changed();
}

QCoro::Task<void> CallFullscreenController::enter()
{
    if (_active || _disposed)
        co_return;
    set(true, _systemFullScreen);
    if (!_platform)
        co_return;
    const AliveGuard alive = _alive.guard();
    const bool entered = co_await _platform->enter();
    if (!alive || _disposed)
        co_return;
    if (_active) {
        set(true, entered);
        co_return;
    }
    // The page left while the window was answering: the window does not stay in full screen.
    if (entered)
        co_await _platform->leave();
}

QCoro::Task<void> CallFullscreenController::exit()
{
    if (!_active)
        co_return;
    const bool wasSystem = _systemFullScreen;
    set(false, false);
    if (wasSystem && _platform && !_disposed)
        co_await _platform->leave();
}

QCoro::Task<void> CallFullscreenController::toggle()
{
    if (_active)
        co_await exit();
    else
        co_await enter();
}

void CallFullscreenController::onSystemChange(bool entered)
{
    if (_disposed)
        return;
    if (entered) {
        if (_active)
            set(true, true);
        return;
    }
    // Leaving the window's full screen by its own controls or keys ends the stage's too.
    if (_systemFullScreen)
        set(false, false);
}

void CallFullscreenController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _alive.invalidate();
    if (_platform) {
        if (_systemFullScreen)
            spawn(_platform->leave(), "call full screen leave");
        _platform->setSystemChanged({});
        _platform->dispose();
    }
    _active = false;
    _systemFullScreen = false;
}

} // namespace tolvik
