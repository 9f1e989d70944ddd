#include "app_bootstrap/window/meeting_window_host.h"

#include "floating_window/floating_window_layer.h"
#include "platform/host_channels.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <nlohmann/json.hpp>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace tolvik {

MeetingWindowHost::MeetingWindowHost(QWidget* view, HostChannels& host, QObject* parent)
    : QObject(parent), _view(view), _host(host)
{
    const AliveGuard alive = _alive.guard();
    _host.setAppHandler(kChannel, [this, alive](QString method, Json) -> QCoro::Task<Json> {
        if (alive && method == u"closed")
            _closed();
        co_return Json();
    });
}

MeetingWindowHost::~MeetingWindowHost()
{
    _alive.invalidate();
    for (const QMetaObject::Connection& connection : std::as_const(_connections))
        QObject::disconnect(connection);
    _host.removeAppHandler(kChannel);
    if (_entered) {
        spawn([](HostChannels* host) -> QCoro::Task<void> {
            try {
                co_await host->invoke(kChannel, QStringLiteral("exit"), Json());
            } catch (const HostChannelError& error) {
                debugTagged(u"MeetingWindow", QStringLiteral("exit failed: ") + QString::fromUtf8(error.what()));
            }
        }(&_host), "leave the small meeting window");
    }
}

void MeetingWindowHost::bind(MeetingLiveService* live, MeetingCaptureService* capture)
{
    for (const QMetaObject::Connection& connection : std::as_const(_connections))
        QObject::disconnect(connection);
    _connections.clear();
    _live = live;
    _capture = capture;
    if (live) {
        _connections.append(connect(live, &MeetingLiveService::smallWindowChanged, this, [this] { _requestSync(); }));
        _connections.append(connect(live, &MeetingLiveService::homeRequestsChanged, this, [this] { _homeRequested(); }));
    }
    if (capture) {
        _connections.append(connect(capture, &MeetingCaptureService::liveCaptureChanged, this, [this] {
            _requestSync();
            _recordingChanged();
        }));
    }
    _requestSync();
}

bool MeetingWindowHost::_wanted() const
{
    return (!supported || supported()) && _live && _live->smallWindow() && _live->windowHome().has_value();
}

bool MeetingWindowHost::_recording() const
{
    return _capture && _capture->liveCapture().has_value();
}

void MeetingWindowHost::_requestSync()
{
    // Changes of one turn are served together, as by one answer of the host.
    if (_syncQueued)
        return;
    _syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        _syncQueued = false;
        spawn(_sync(), "meeting window sync");
    });
}

QCoro::Task<void> MeetingWindowHost::_sync()
{
    if (_busy || !_view)
        co_return;
    const bool wanted = _wanted();
    if (wanted)
        _exitFailures = 0;
    if (wanted == _entered && !(wanted && _homePending))
        co_return;
    // A host that keeps refusing "exit" is asked again only a few times.
    if (!wanted && _exitFailures > kExitRetries)
        co_return;
    _busy = true;
    const AliveGuard alive = _alive.guard();
    const QString method = wanted ? QStringLiteral("enter") : QStringLiteral("exit");
    std::optional<QString> failure;
    try {
        co_await _host.invoke(kChannel, method, Json());
    } catch (const HostChannelError& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;
    if (!_view) {
        _busy = false;
        Q_EMIT settled();
        co_return;
    }
    if (failure) {
        debugTagged(u"MeetingWindow", method + QStringLiteral(" failed: ") + *failure);
        _busy = false;
        if (wanted) {
            if (_live)
                _live->setSmallWindow(false);
        } else {
            ++_exitFailures;
        }
        Q_EMIT settled();
        co_return;
    }
    _entered = wanted;
    if (!wanted) {
        _homePending = false;
        _exitFailures = 0;
    }
    if (wanted && _homePending) {
        _homePending = false;
        co_await _phoneLayout();
        if (!alive)
            co_return;
        if (_capture)
            _capture->openMeeting(true);
        co_await _frames(2);
        if (!alive)
            co_return;
    }
    if (wanted && _view) {
        try {
            co_await _host.invoke(kChannel, QStringLiteral("reveal"), Json());
        } catch (const HostChannelError& error) {
            debugTagged(u"MeetingWindow", QStringLiteral("reveal failed: ") + QString::fromUtf8(error.what()));
        }
        if (!alive)
            co_return;
    }
    _busy = false;
    Q_EMIT settled();
    if (_view && (_wanted() != _entered || _homePending))
        co_await _sync();
}

QCoro::Task<void> MeetingWindowHost::_phoneLayout()
{
    const AliveGuard alive = _alive.guard();
    for (int frame = 0; frame < kPhoneLayoutFrames && alive && _view; ++frame) {
        // Qt's widths are logical already (physical pixels over the device pixel ratio).
        if (_view->window()->width() < kPhoneWidth) {
            co_await _frame();
            co_return;
        }
        co_await _frame();
    }
}

QCoro::Task<void> MeetingWindowHost::_frames(int count)
{
    const AliveGuard alive = _alive.guard();
    for (int frame = 0; frame < count && alive && _view; ++frame)
        co_await _frame();
}

QCoro::Task<void> MeetingWindowHost::_frame()
{
    // A frame here is one turn of the event loop after asking the view to paint.
    if (_view)
        _view->update();
    Completer<bool> turned;
    QTimer::singleShot(0, [turned]() mutable { turned.complete(true); });
    co_await turned.task();
}

void MeetingWindowHost::_homeRequested()
{
    _homePending = true;
    _closedWhileRecording = false;
    _requestSync();
}

void MeetingWindowHost::_closed()
{
    if (!_recording()) {
        if (_live)
            _live->setSmallWindow(false);
        return;
    }
    _closedWhileRecording = true;
}

void MeetingWindowHost::_recordingChanged()
{
    if (_recording() || !_closedWhileRecording)
        return;
    _closedWhileRecording = false;
    if (_live)
        _live->setSmallWindow(false);
}

LinuxMeetingWindow::Window meetingWindowOver(QWidget* window)
{
    const QPointer<QWidget> target(window);
    LinuxMeetingWindow::Window ops;
    ops.handle = [target]() -> QWindow* { return target ? target->windowHandle() : nullptr; };
    ops.geometry = [target] { return target ? target->geometry() : QRect(); };
    ops.setGeometry = [target](const QRect& rect) {
        if (target)
            target->setGeometry(rect);
    };
    ops.flags = [target] { return target ? target->windowFlags() : Qt::WindowFlags(); };
    ops.setFlags = [target](Qt::WindowFlags flags) {
        if (!target || target->windowFlags() == flags)
            return;
        const bool shown = target->isVisible();
        target->setWindowFlags(flags); // hides the window
        if (shown)
            target->show();
    };
    ops.setOnTop = [target](bool onTop) {
        if (target)
            FloatingWindowLayer::keepOnTop(*target, onTop);
    };
    ops.states = [target] { return target ? target->windowState() : Qt::WindowStates(); };
    ops.setStates = [target](Qt::WindowStates states) {
        if (target)
            target->setWindowState(states);
    };
    ops.raise = [target] {
        if (!target)
            return;
        target->show();
        const QString platform = QGuiApplication::platformName();
        if (platform != u"offscreen" && platform != u"minimal") {
            target->raise();
            target->activateWindow();
        }
    };
    return ops;
}

} // namespace tolvik
