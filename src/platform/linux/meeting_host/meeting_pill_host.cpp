#include "platform/linux/meeting_host/meeting_pill_host.h"

#include "platform/host_channels.h"
#include "utils/async/spawn.h"

#include <cmath>

namespace tolvik {

MeetingPillHost::MeetingPillHost(Parts parts, QObject* parent)
    : QObject(parent)
    , _parts(std::move(parts))
{
}

MeetingPillHost::~MeetingPillHost()
{
    _alive.invalidate();
    _ticking.cancel();
    if (_parts.channels && _installed)
        _parts.channels->removeHandler(kChannel);
}

void MeetingPillHost::install()
{
    if (!_parts.channels || _parts.channels->hasHandler(kChannel))
        return;
    _installed = true;
    _parts.channels->setHandler(kChannel, [this, alive = _alive.guard()](QString method, Json args) -> QCoro::Task<Json> {
        if (!alive)
            throw HostChannelNotImplementedError(kChannel, method);
        co_return co_await handle(std::move(method), std::move(args));
    });
}

QCoro::Task<Json> MeetingPillHost::handle(QString method, Json args)
{
    if (!handles(method))
        throw HostChannelNotImplementedError(kChannel, method);
    setRecording(args);
    co_return Json();
}

void MeetingPillHost::setRecording(const Json& args)
{
    const bool recording = args.is_object() && args.value("recording", Json(false)).is_boolean() &&
                           args.value("recording", Json(false)).get<bool>();
    if (!recording) {
        _ticking.cancel();
        _startedAtMs.reset();
        if (_shown && _view)
            _view->hide();
        _shown = false;
        return;
    }
    const Json title = args.value("title", Json());
    _title = title.is_string() ? QString::fromStdString(title.get<std::string>()) : QString();
    const Json started = args.value("startedAtMs", Json());
    // A number of milliseconds since the epoch, sent as a floating-point number.
    _startedAtMs = started.is_number() && std::isfinite(started.get<double>())
                       ? std::optional<qint64>(qint64(std::llround(started.get<double>())))
                       : std::nullopt;
    if (!_view && _parts.makeView) {
        _view = _parts.makeView();
        if (_view) {
            _view->clicked = [this, alive = _alive.guard()] {
                if (alive)
                    clicked();
            };
            _view->stopClicked = [this, alive = _alive.guard()] {
                if (alive)
                    stopClicked();
            };
        }
    }
    _shown = true;
    tick();
    _ticking.cancel();
    if (_startedAtMs && _parts.scheduler)
        _ticking = _parts.scheduler->periodic(1000, [this, alive = _alive.guard()] {
            if (alive)
                tick();
        });
}

void MeetingPillHost::tick()
{
    if (!_shown || !_view)
        return;
    std::optional<qint64> elapsed;
    if (_startedAtMs && _parts.clock)
        elapsed = std::max<qint64>(0, (_parts.clock->now().millis() - *_startedAtMs) / 1000);
    _view->show(_title, elapsed);
}

void MeetingPillHost::clicked()
{
    if (!_parts.channels)
        return;
    const bool active = _parts.appActive && _parts.appActive();
    spawn(_parts.channels->callApp(kChannel, QStringLiteral("pillClicked"), Json{{"appActive", active}}), "recording pill click");
}

void MeetingPillHost::stopClicked()
{
    if (_parts.channels)
        spawn(_parts.channels->callApp(kChannel, QStringLiteral("pillStopClicked"), Json::object()), "recording pill stop");
}

} // namespace tolvik
