#include "app_bootstrap/window/tracker_pill_host.h"

#include "platform/window_channel.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDebug>
#include <QPointer>

namespace tolvik {

TrackerPillHost::TrackerPillHost(WindowChannel& channel, std::function<void()> openTracker, const Clock& clock, QObject* parent)
    : QObject(parent), _channel(channel), _channelObject(dynamic_cast<QObject*>(&channel)),
      _channelIsObject(_channelObject != nullptr), _openTracker(std::move(openTracker)), _clock(clock)
{
}

TrackerPillHost::~TrackerPillHost()
{
    _alive.invalidate();
    if (_listening && channelAlive())
        _channel.removeHandler(kChannel);
}

bool TrackerPillHost::channelAlive() const
{
    return !_channelIsObject || _channelObject;
}

QString TrackerPillHost::updateText(const TrackerSummary& summary, const TrackerTheme& theme)
{
    Json message = Json::object();
    message["label"] = summary.label.toStdString();
    message["since"] = summary.since ? Json(formatWireTime(*summary.since).toStdString()) : Json();
    message["dot"] = trackerDotName(summary.dot).toStdString();
    message["theme"] = theme.toJson();
    return QString::fromUtf8(toJsonBytes(message));
}

void TrackerPillHost::listen()
{
    if (_listening)
        return;
    _listening = true;
    std::function<void()> open = _openTracker;
    QPointer<TrackerPillHost> self(this);
    // One direction only: the pill asks the main window to open the tracker window, and says when
    // its handler is in place (its app starts after the window is made), so it gets the last summary.
    _channel.setHandler(kChannel, [open, self](QString method, Json args) -> QCoro::Task<Json> {
        if (method == u"open" && open)
            open();
        if (method == u"ready" && self && args.is_number_integer() && self->_windowId == args.get<qint64>()) {
            self->_lastJson.reset();
            self->_shown = false;
            if (self->_summary)
                spawn(self->show(self->_summary, self->_theme), "tracker pill: ready");
        }
        co_return Json();
    });
}

QCoro::Task<std::optional<qint64>> TrackerPillHost::ensure()
{
    listen();
    if (_windowId)
        co_return _windowId;
    if (_creating)
        co_return co_await _creating->task();
    Completer<std::optional<qint64>> creating;
    _creating = creating;
    _createdAtMs = _clock.now().millis();
    const AliveGuard alive = _alive.guard();
    std::optional<qint64> made;
    try {
        made = co_await _channel.createWindow(kRole, true);
    } catch (const std::exception& failure) {
        qWarning().noquote() << "[Tracker] the pill window could not be made: " + QString::fromUtf8(failure.what());
    }
    if (!alive.isAlive())
        co_return std::nullopt;
    _creating.reset();
    if (!made)
        _createdAtMs.reset();
    _windowId = made;
    creating.complete(made);
    co_return made;
}

void TrackerPillHost::forget(qint64 windowId)
{
    if (_windowId != windowId)
        return;
    _windowId.reset();
    _creating.reset();
    _createdAtMs.reset();
    _shown = false;
    _lastJson.reset();
}

QCoro::Task<void> TrackerPillHost::show(std::optional<TrackerSummary> summary, TrackerTheme theme)
{
    _summary = summary;
    _theme = theme;
    if (!channelAlive())
        co_return;
    const AliveGuard alive = _alive.guard();
    std::optional<qint64> window = _windowId;
    bool failed = false;
    bool unregistered = false;
    try {
        if (!summary) {
            if (_shown && window)
                (void)co_await _channel.invokeWindow(*window, QStringLiteral("hide"), Json());
            if (alive.isAlive())
                _shown = false;
            co_return;
        }
        window = co_await ensure();
        if (!alive.isAlive() || !window)
            co_return;
        const QString text = updateText(*summary, theme);
        if (_lastJson != text) {
            (void)co_await _channel.invokeWindow(*window, QStringLiteral("update"), Json(text.toStdString()));
            if (!alive.isAlive())
                co_return;
            _lastJson = text;
        }
        if (!_shown) {
            (void)co_await _channel.invokeWindow(*window, QStringLiteral("show"), Json());
            if (!alive.isAlive())
                co_return;
            _shown = true;
        }
    } catch (const std::exception& failure) {
        unregistered = isChannelUnregistered(failure);
        failed = true;
    }
    if (!failed || !alive.isAlive() || !window || _windowId != window || !unregistered)
        co_return; // any other failure: the next show tries again
    QList<qint64> open;
    try {
        open = co_await _channel.windowIds();
    } catch (const std::exception&) {
    }
    if (!alive.isAlive())
        co_return;
    if (!open.contains(*window)) {
        forget(*window);
        co_return;
    }
    // A pill that never started answering is put away; the next show makes a new one.
    if (_createdAtMs && _clock.now().millis() - *_createdAtMs > kStuckMs) {
        try {
            co_await _channel.hideWindow(*window);
        } catch (const std::exception& hiding) {
            qWarning().noquote() << "Hiding a tracker pill that never started failed: " + QString::fromUtf8(hiding.what());
        }
        if (alive.isAlive())
            forget(*window);
    }
}

QCoro::Task<void> TrackerPillHost::windowsChanged()
{
    const std::optional<qint64> window = _windowId;
    if (!window || !channelAlive())
        co_return;
    const AliveGuard alive = _alive.guard();
    QList<qint64> open;
    try {
        open = co_await _channel.windowIds();
    } catch (const std::exception&) {
        co_return;
    }
    if (!alive.isAlive() || open.contains(*window))
        co_return;
    forget(*window);
    if (_summary)
        co_await show(_summary, _theme);
}

} // namespace tolvik
