#include "services/calls/call_ring_watchers.h"

#include "core/calls/call_id.h"
#include "models/calls/call_engine.h"
#include "services/calls/call_state_sync.h"
#include "services/calls/call_teardown_coordinator.h"
#include "services/calls/call_trace.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

namespace tolvik {

bool BoundedKeySet::insert(const QString& key)
{
    if (_keys.contains(key))
        return false;
    _keys.insert(key);
    _order.push_back(key);
    while (static_cast<int>(_order.size()) > _capacity) {
        _keys.remove(_order.front());
        _order.pop_front();
    }
    return true;
}

qint64 RingDeadline::remainingMs(const std::optional<Instant>& expiry, Instant now)
{
    if (!expiry)
        return kDefaultMs;
    const qint64 left = expiry->millisSince(now);
    return left > 0 ? left : kDefaultMs;
}

bool owesCancelOnEnd(CallEndCause cause, bool placedHere, const QString& sessionId, bool answered)
{
    return !sessionId.isEmpty() && placedHere && !answered && cause != CallEndCause::remoteEnded;
}

void CallJoinedElsewhereWatcher::start()
{
    if (!_subscription && _ports.events)
        _subscription = _ports.events([this](const QString& kind, const Json& data) { onEvent(kind, data); });
}

void CallJoinedElsewhereWatcher::stop()
{
    if (MultiDeviceRingWatcher::Remover remove = std::exchange(_subscription, nullptr))
        remove();
}

bool CallJoinedElsewhereWatcher::shouldReleaseCall(const std::optional<QString>& joinedBy, const QString& thisDevice)
{
    return joinedBy && !joinedBy->isEmpty() && !thisDevice.isEmpty() && *joinedBy != thisDevice;
}

void CallJoinedElsewhereWatcher::onEvent(const QString& kind, const Json& data)
{
    if (kind != u"calls.joined_elsewhere")
        return;
    const std::optional<QString> sessionId = JsonRead::text(data, "session_id");
    if (!sessionId || sessionId->isEmpty())
        return;
    const Json* seq = JsonRead::field(data, "seq");
    if (seq && seq->is_number_integer() && !_dedupe.isNew(*sessionId, seq->get<qint64>()))
        return;
    const QString callId = CallId::canonical(*sessionId);
    if (!_ports.activeHere || !_ports.activeHere(callId))
        return;
    spawn(releaseIfElsewhere(callId, JsonRead::text(data, "joined_by_device_id")), "release a call joined elsewhere");
}

QCoro::Task<void> CallJoinedElsewhereWatcher::releaseIfElsewhere(QString callId, std::optional<QString> joinedBy)
{
    const AliveGuard alive = _alive.guard();
    QString thisDevice;
    try {
        if (_ports.deviceId)
            thisDevice = co_await _ports.deviceId();
    } catch (const std::exception&) {
        // A device id that cannot be read releases nothing.
    }
    if (!alive.isAlive() || !shouldReleaseCall(joinedBy, thisDevice))
        co_return;
    release(callId, QStringLiteral("announcement"));
}

void CallJoinedElsewhereWatcher::release(const QString& callId, const QString& via)
{
    CallTraceOptions options;
    options.callId = callId;
    options.fields = Json{{"via", via.toStdString()}};
    traceCall(QStringLiteral("multi_device"), QStringLiteral("released: the account joined on another device"),
              std::move(options));
    if (_ports.signalCallEnded)
        _ports.signalCallEnded(callId);
}

void MultiDeviceRingWatcher::watch(const QString& sessionId, std::function<void(const QString&)> dismiss)
{
    if (_watched.contains(sessionId))
        return;
    _watched.insert(sessionId, std::move(dismiss));
    if (!_subscription && _events)
        _subscription = _events([this](const QString& kind, const Json& data) { onEvent(kind, data); });
}

void MultiDeviceRingWatcher::cleanup()
{
    _watched.clear();
    if (Remover remove = std::exchange(_subscription, nullptr))
        remove();
}

bool MultiDeviceRingWatcher::shouldDismissRingForStatus(const std::optional<QString>& status)
{
    if (!status)
        return false;
    return *status == u"ended" || *status == u"cancelled" || *status == u"declined" || *status == u"missed"
           || *status == u"no_answer" || *status == u"ongoing";
}

void MultiDeviceRingWatcher::onEvent(const QString& kind, const Json& data)
{
    if (kind != u"calls.session")
        return;
    const std::optional<QString> sessionId = JsonRead::text(data, "session_id");
    if (!sessionId || !_watched.contains(*sessionId))
        return;
    const std::optional<QString> status = JsonRead::text(data, "status");
    const bool dismiss = shouldDismissRingForStatus(status);
    Json fields = Json::object();
    fields["carrier"] = "gateway";
    fields["session_status"] = status ? Json(status->toStdString()) : Json();
    CallTraceOptions options;
    options.callId = *sessionId;
    options.fields = std::move(fields);
    traceCall(QStringLiteral("multi_device"),
              dismiss ? QStringLiteral("ring dismiss offered by the session watcher")
                      : QStringLiteral("session moved, ring kept"),
              std::move(options));
    if (dismiss) {
        // A copy: the callback may clean the watcher up.
        const std::function<void(const QString&)> callback = _watched.value(*sessionId);
        if (callback)
            callback(*status);
    }
}

CallListenerBootstrap::CallListenerBootstrap(CallStateSyncService& state, CallSignalListener& signalListener,
                                             Preferences& preferences, std::function<SystemCallManager*()> ringOwner)
    : _state(state), _signalListener(signalListener), _preferences(preferences), _ringOwner(std::move(ringOwner))
{
}

CallListenerBootstrap::~CallListenerBootstrap()
{
    stop();
}

void CallListenerBootstrap::start(SignalCallback callback, const QString& userId)
{
    if (_userId && *_userId != userId)
        stop();
    _callback = std::move(callback);
    if (_userId)
        return;
    _userId = userId;
    _connections.append(QObject::connect(&_state, &CallStateSyncService::deltas, &_state,
                                         [this](const CallStateDelta& delta) { handleStateDelta(delta); }));
    _connections.append(QObject::connect(&_state, &CallStateSyncService::phaseDeltas, &_state,
                                         [this](const CallPhaseDelta& delta) { handlePhaseDelta(delta); }));
    _connections.append(QObject::connect(&_signalListener, &CallSignalListener::callSignals, &_signalListener,
                                         [this](const CallSignal& signal) { handleSignal(signal); }));
}

void CallListenerBootstrap::stop()
{
    for (const QMetaObject::Connection& connection : std::as_const(_connections))
        QObject::disconnect(connection);
    _connections.clear();
    _userId.reset();
    _callback = nullptr;
}

void CallListenerBootstrap::handleSignal(const CallSignal& signal)
{
    if (!_dedup.markIfNew(signal.signalId))
        return;
    advanceWatermark(signal.sessionSeq);
    if (_callback)
        _callback(signal);
}

void CallListenerBootstrap::advanceWatermark(qint64 seq)
{
    if (seq <= 0 || !_userId)
        return;
    SharedPrefsSeqStore store(_preferences, *_userId);
    if (seq > store.read())
        store.write(seq);
}

void CallListenerBootstrap::handleStateDelta(const CallStateDelta& delta)
{
    if (SystemCallManager* owner = _ringOwner ? _ringOwner() : nullptr)
        spawn(owner->applyCallStandDown(delta.sessionId, callStateDeltaEvent(delta.kind), QStringLiteral("realtime")),
              "a realtime call stand-down");
}

void CallListenerBootstrap::handlePhaseDelta(const CallPhaseDelta& delta)
{
    if (!phaseSilencesTheRing(delta.status))
        return;
    if (SystemCallManager* owner = _ringOwner ? _ringOwner() : nullptr)
        owner->dismissIncomingCallBySession(delta.sessionId);
}

bool CallListenerBootstrap::phaseSilencesTheRing(const QString& status)
{
    return status == u"ongoing" || status == u"active";
}

} // namespace tolvik
