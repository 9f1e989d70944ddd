#include "platform/linux/linux_meeting_window.h"

#include "platform/host_channels.h"
#include "utils/async/spawn.h"

#include <nlohmann/json.hpp>

#include <QEvent>

namespace tolvik {

LinuxMeetingWindow::LinuxMeetingWindow(HostChannels& channels, Window window, QObject* parent)
    : QObject(parent), _channels(channels), _ops(std::move(window))
{
    const QPointer<LinuxMeetingWindow> self(this);
    _channels.setHandler(kChannel, [self](QString method, Json) -> QCoro::Task<Json> {
        if (!self)
            throw HostChannelError(QStringLiteral("unavailable"), QStringLiteral("the meeting window is gone"));
        if (method == u"enter")
            co_return Json(self->enter());
        if (method == u"exit")
            co_return Json(self->exit());
        if (method == u"reveal")
            co_return Json(self->reveal());
        throw HostChannelNotImplementedError(kChannel, method);
    });
}

LinuxMeetingWindow::~LinuxMeetingWindow()
{
    // Gone with its window (or the app): nothing is left to give back.
    _channels.removeHandler(kChannel);
    if (_window)
        _window->removeEventFilter(this);
}

bool LinuxMeetingWindow::enter()
{
    QWindow* window = _ops.handle ? _ops.handle() : nullptr;
    if (!window)
        throw HostChannelError(QStringLiteral("no_window"), QStringLiteral("the app has no window yet"));
    if (!_small) {
        _window = window;
        _savedGeometry = _ops.geometry();
        _savedFlags = _ops.flags();
        _savedStates = _ops.states();
        window->setProperty(kSmallProperty, true);
        _ops.setStates(Qt::WindowNoState);
        _ops.setOnTop(true);
        // Keeps the right edge where it was, so the small window sits where the full one ended.
        _ops.setGeometry(QRect(QPoint(_savedGeometry.right() - kSmallSize.width() + 1, _savedGeometry.top()), kSmallSize));
        _small = true;
        // Staying on top may have made the native window anew.
        if (QWindow* now = _ops.handle(); now && now != window) {
            _window = now;
            now->setProperty(kSmallProperty, true);
        }
        _window->installEventFilter(this);
    }
    return true;
}

bool LinuxMeetingWindow::exit()
{
    if (!_small)
        return true;
    _small = false;
    if (_window)
        _window->removeEventFilter(this);
    _ops.setFlags(_savedFlags);
    _ops.setGeometry(_savedGeometry);
    _ops.setStates(_savedStates);
    if (QWindow* window = _ops.handle ? _ops.handle() : nullptr)
        window->setProperty(kSmallProperty, false);
    if (_window)
        _window->setProperty(kSmallProperty, false);
    return true;
}

bool LinuxMeetingWindow::reveal()
{
    if (!_ops.raise)
        return false;
    _ops.raise();
    return true;
}

bool LinuxMeetingWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (_small && watched == _window && event->type() == QEvent::Close) {
        // The small window closes into the full app, never out of it.
        event->ignore();
        spawn([](HostChannels* channels) -> QCoro::Task<void> {
            co_await channels->callApp(kChannel, QStringLiteral("closed"), Json::object());
        }(&_channels), "meeting window closed");
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvik
