#include "providers/time_tracking/tracker_window_host.h"

#include "providers/time_tracking/tracker_action_protocol.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

namespace tolvik {

TrackerWindowHost::TrackerWindowHost(WindowChannel& windows, const Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent), _windows(windows), _clock(clock), _scheduler(scheduler)
{
}

TrackerWindowHost::~TrackerWindowHost()
{
    _alive.invalidate();
    if (_refreshTimer)
        _refreshTimer->cancel();
    if (_listening)
        _windows.removeHandler(kChannel);
}

void TrackerWindowHost::bind(TrackerActionHandler* handler, std::function<void()> firstOpen, ViewBuilder viewBuilder)
{
    _handler = handler;
    _firstOpen = std::move(firstOpen);
    _viewBuilder = std::move(viewBuilder);
}

QCoro::Task<bool> TrackerWindowHost::subWindowOpen(WindowChannel& windows, qint64 windowId)
{
    try {
        const QList<qint64> ids = co_await windows.windowIds();
        co_return ids.contains(windowId);
    } catch (...) {
        logCaughtFailure(logCategory("time_tracking"), "listing the open windows", QtDebugMsg);
    }
    co_return true;
}

namespace {

bool trackerHostUnregistered(std::exception_ptr failure)
{
    const auto* error = failureAs<std::exception>(failure);
    return error && isChannelUnregistered(*error);
}

} // namespace

QCoro::Task<bool> TrackerWindowHost::subWindowGone(WindowChannel& windows, qint64 windowId, std::exception_ptr failure)
{
    if (!trackerHostUnregistered(failure))
        co_return false;
    co_return !(co_await subWindowOpen(windows, windowId));
}

bool TrackerWindowHost::subWindowStuck(std::exception_ptr failure, std::optional<qint64> sinceMicros, qint64 nowMicros)
{
    return trackerHostUnregistered(failure) && sinceMicros && nowMicros - *sinceMicros > kNeverReadyMicros;
}

QCoro::Task<void> TrackerWindowHost::open()
{
    if (!_viewBuilder)
        co_return;
    _listen();
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        if (_window && _neverReady())
            co_await _abandon(*_window);
        if (_window) {
            const qint64 id = *_window;
            co_await _windows.invokeWindow(id, QStringLiteral("open"), Json());
            if (!alive.isAlive())
                co_return;
            _shown = true;
            co_await refresh(true);
            co_return;
        }
        if (std::function<void()> first = std::exchange(_firstOpen, {}))
            first();
        co_await _ensure();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !alive.isAlive())
        co_return;
    const bool had = _window.has_value();
    co_await _forgetIfGone(failure);
    // Its window went from under it (destroyed from outside): this open makes it again.
    if (had && alive.isAlive() && !_window)
        co_await _ensure();
}

QCoro::Task<void> TrackerWindowHost::_ensure()
{
    if (_window)
        co_return;
    QPointer<TrackerWindowHost> self(this);
    auto job = [self] { return self->_create(); };
    co_await _pending.run(std::move(job));
}

QCoro::Task<void> TrackerWindowHost::_create()
{
    _ready.emplace();
    _creationStarted = _clock.monotonicMicros();
    const AliveGuard alive = _alive.guard();
    try {
        const qint64 id = co_await _windows.createWindow(kArguments, true);
        if (alive.isAlive())
            _window = id;
    } catch (...) {
        // Swallowed: the next open tries again.
        logCaughtFailure(logCategory("time_tracking"), "creating the tracker window", QtDebugMsg);
    }
}

bool TrackerWindowHost::_neverReady() const
{
    return _creationStarted && _ready && !_ready->isDone() && _clock.monotonicMicros() - *_creationStarted > kNeverReadyMicros;
}

QCoro::Task<void> TrackerWindowHost::_abandon(qint64 windowId)
{
    const AliveGuard alive = _alive.guard();
    try {
        co_await _windows.hideWindow(windowId);
    } catch (const std::exception& error) {
        qCWarning(logCategory("time_tracking")).noquote() << "Hiding a tracker window that never started failed: " << error.what();
    }
    if (alive.isAlive())
        _forget(windowId);
}

void TrackerWindowHost::_forget(qint64 windowId)
{
    if (_window != windowId)
        return;
    _window.reset();
    _pending.reset();
    _creationStarted.reset();
    _lastSent.reset();
    _shown = false;
    if (_refreshTimer) {
        _refreshTimer->cancel();
        _refreshTimer.reset();
    }
}

QCoro::Task<void> TrackerWindowHost::_forgetIfGone(std::exception_ptr failure)
{
    if (!_window)
        co_return;
    const qint64 id = *_window;
    const AliveGuard alive = _alive.guard();
    const bool gone = co_await subWindowGone(_windows, id, failure);
    if (gone && alive.isAlive())
        _forget(id);
}

QCoro::Task<void> TrackerWindowHost::refresh(bool force)
{
    if (!_window || !_viewBuilder || !_ready || !_ready->isDone() || !(force || _shown))
        co_return;
    const qint64 now = _clock.monotonicMicros();
    if (!force && _lastSent && _lastRefresh && now - *_lastRefresh < kRefreshMicros) {
        _scheduleRefresh();
        co_return;
    }
    if (_refreshTimer) {
        _refreshTimer->cancel();
        _refreshTimer.reset();
    }
    _lastRefresh = now;
    const std::optional<TrackerView> view = _viewBuilder();
    if (!view)
        co_return;
    const QString text = QString::fromUtf8(view->toJsonText());
    if (!force && _lastSent == text)
        co_return;
    const qint64 id = *_window;
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        co_await _windows.invokeWindow(id, QStringLiteral("view"), Json(text));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.isAlive())
        co_return;
    if (failure) {
        // The text stays unsent: the next due refresh sends it again.
        co_await _forgetIfGone(failure);
        co_return;
    }
    if (_window == id) {
        _lastSent = text;
        Q_EMIT viewSent(text);
    }
}

void TrackerWindowHost::_scheduleRefresh()
{
    if (_refreshTimer && _refreshTimer->isActive())
        return;
    const qint64 waitMicros = *_lastRefresh + kRefreshMicros - _clock.monotonicMicros();
    QPointer<TrackerWindowHost> self(this);
    _refreshTimer = _scheduler.singleShot(std::max<qint64>(0, (waitMicros + 999) / 1000), [self] {
        if (!self)
            return;
        self->_refreshTimer.reset();
        spawn(self->refresh(false), "tracker window refresh");
    });
}

void TrackerWindowHost::_listen()
{
    if (_listening)
        return;
    _listening = true;
    QPointer<TrackerWindowHost> self(this);
    _windows.setHandler(kChannel, [self](QString method, Json args) -> QCoro::Task<Json> {
        if (!self)
            co_return Json();
        co_return co_await self->_handle(std::move(method), std::move(args));
    });
}

QCoro::Task<Json> TrackerWindowHost::_handle(QString method, Json args)
{
    const AliveGuard alive = _alive.guard();
    if (method == u"ready") {
        if (_ready && !_ready->isDone())
            _ready->complete();
        _lastSent.reset();
        _shown = true;
        co_await refresh(true);
        co_return Json();
    }
    if (method == u"shown") {
        _shown = args.is_boolean() && args.get<bool>();
        if (_shown)
            co_await refresh(true);
        co_return Json();
    }
    if (method == u"action") {
        if (!_handler)
            co_return Json{{"error", kTrackerNotReady}};
        Json answer = co_await runTrackerAction(*_handler, std::move(args), _clock.now());
        if (alive.isAlive())
            spawn(refresh(false), "tracker window refresh after an action");
        co_return answer;
    }
    co_return Json();
}

} // namespace tolvik
