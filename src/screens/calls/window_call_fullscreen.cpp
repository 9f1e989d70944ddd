#include "screens/calls/window_call_fullscreen.h"

#include <QWidget>
#include <QWindow>

#include <utility>

namespace tolvik {

WindowCallFullscreen::WindowCallFullscreen(QWidget* anchor) : _anchor(anchor) {}

WindowCallFullscreen::~WindowCallFullscreen()
{
    dispose();
}

QWindow* WindowCallFullscreen::window() const
{
    if (!_anchor)
        return nullptr;
    QWidget* top = _anchor->window();
    return top ? top->windowHandle() : nullptr;
}

void WindowCallFullscreen::listen(QWindow* window)
{
    if (_listener)
        return;
    _fullScreen = window->windowStates().testFlag(Qt::WindowFullScreen);
    _listener = QObject::connect(window, &QWindow::windowStateChanged, window, [this](Qt::WindowState state) {
        const bool fullScreen = state == Qt::WindowFullScreen;
        if (fullScreen == _fullScreen)
            return;
        _fullScreen = fullScreen;
        if (_callback)
            _callback(fullScreen);
    });
}

QCoro::Task<bool> WindowCallFullscreen::enter()
{
    QWindow* handle = window();
    if (!handle || !_anchor)
        co_return false;
    listen(handle);
    // Through the widget, so the widget's own state follows the window.
    _anchor->window()->showFullScreen();
    co_return true;
}

QCoro::Task<void> WindowCallFullscreen::leave()
{
    if (window() && _anchor)
        _anchor->window()->showNormal();
    co_return;
}

void WindowCallFullscreen::setSystemChanged(std::function<void(bool entered)> callback)
{
    _callback = std::move(callback);
}

void WindowCallFullscreen::dispose()
{
    if (_listener)
        QObject::disconnect(_listener);
    _listener = {};
    _callback = {};
}

} // namespace tolvik
