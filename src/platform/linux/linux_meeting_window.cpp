#include "platform/linux/linux_meeting_window.h"

#include "platform/host_channels.h"
#include "utils/async/spawn.h"

#include <nlohmann/json.hpp>

#include <QEvent>

namespace tolvik {

LinuxMeetingWindow::LinuxMeetingWindow(HostChannels& channels, std::function<QWindow*()> window, QObject* parent)
    : QObject(parent), _channels(channels), _windowOf(std::move(window))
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
    _channels.removeHandler(kChannel);
    exit();
}

bool LinuxMeetingWindow::enter()
{
    QWindow* window = _windowOf ? _windowOf() : nullptr;
    if (!window)
        throw HostChannelError(QStringLiteral("no_window"), QStringLiteral("the app has no window yet"));
    if (!_small) {
        _window = window;
        _savedGeometry = window->geometry();
        _savedFlags = window->flags();
        _savedStates = window->windowStates();
        window->setProperty(kSmallProperty, true);
        window->installEventFilter(this);
        window->setWindowStates(Qt::WindowNoState);
        window->setFlags(_savedFlags | Qt::WindowStaysOnTopHint);
        // Keeps the right edge where it was, so the small window sits where the full one ended.
        const QRect small(QPoint(_savedGeometry.right() - kSmallSize.width() + 1, _savedGeometry.top()), kSmallSize);
        window->setGeometry(small);
        window->setVisible(true);
        _small = true;
    }
    return true;
}

bool LinuxMeetingWindow::exit()
{
    if (!_small)
        return true;
    _small = false;
    QWindow* window = _window.data();
    if (!window)
        return true;
    window->removeEventFilter(this);
    window->setFlags(_savedFlags);
    window->setGeometry(_savedGeometry);
    window->setWindowStates(_savedStates);
    window->setVisible(true);
    window->setProperty(kSmallProperty, false);
    return true;
}

bool LinuxMeetingWindow::reveal()
{
    QWindow* window = _window ? _window.data() : (_windowOf ? _windowOf() : nullptr);
    if (!window)
        return false;
    window->setVisible(true);
    window->raise();
    window->requestActivate();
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
