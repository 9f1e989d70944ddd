#include "services/calls/call_state_sync.h"

#include "services/calls/call_trace.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

namespace {

QString dedupKey(std::initializer_list<QString> parts)
{
    QStringList joined(parts);
    return joined.join(QLatin1Char(':'));
}

} // namespace

CallStateSyncService::CallStateSyncService(QObject* parent) : QObject(parent) {}

CallStateSyncService::~CallStateSyncService()
{
    stop();
}

void CallStateSyncService::start(const QString& userId, const CallEventSource& events)
{
    if (_userId == userId && _unsubscribe)
        return;
    stop();
    _userId = userId;
    if (events)
        _unsubscribe = events([this](const QString& kind, const Json& data) { route(kind, data); });
}

void CallStateSyncService::stop()
{
    if (_unsubscribe) {
        _unsubscribe();
        _unsubscribe = nullptr;
    }
    _userId.reset();
    _latestSeq.clear();
}

void CallStateSyncService::route(const QString& kind, const Json& data)
{
    // A payload with a mistyped key that is read is dropped whole.
    try {
        std::optional<CallStateDeltaKind> stateKind;
        if (kind == QLatin1String("calls.ended"))
            stateKind = CallStateDeltaKind::ended;
        else if (kind == QLatin1String("calls.handled_elsewhere"))
            stateKind = CallStateDeltaKind::handledElsewhere;
        else if (kind == QLatin1String("calls.ring_stopped"))
            stateKind = CallStateDeltaKind::cancelled;
        if (stateKind) {
            CallTraceOptions options;
            options.callId = callEventText(data, "session_id").value_or(QString());
            options.fields = Json{{"carrier", "gateway"}, {"event", callStateDeltaEvent(*stateKind).toStdString()}};
            traceCall(QStringLiteral("multi_device"), QStringLiteral("state delta received"), std::move(options));
            ingestState(data, *stateKind);
        } else if (kind == QLatin1String("calls.state")) {
            ingestPhase(data);
        } else if (kind == QLatin1String("calls.hold")) {
            ingestHold(data);
        } else if (kind == QLatin1String("calls.ringing")) {
            ingestRinging(data);
        } else if (kind == QLatin1String("calls.declined")) {
            ingestDecline(data);
        } else if (kind == QLatin1String("calls.busy")) {
            Q_EMIT signalEnvelopes(data);
        }
    } catch (const std::invalid_argument&) {
        return; // nothing is published for a malformed event
    }
}

bool CallStateSyncService::isNewer(const QString& sessionId, const QString& event, std::optional<qint64> seq)
{
    if (!seq)
        return true;
    const QString key = sessionId + QLatin1Char(':') + event;
    const auto stored = _latestSeq.constFind(key);
    if (stored != _latestSeq.constEnd() && *seq < *stored)
        return false;
    _latestSeq.insert(key, stored == _latestSeq.constEnd() ? *seq : std::max(*stored, *seq));
    return true;
}

void CallStateSyncService::ingestState(const Json& data, CallStateDeltaKind kind)
{
    const QString sessionId = callEventText(data, "session_id").value_or(QString());
    const std::optional<qint64> seq = callEventSeq(data);
    callEventText(data, "reason");
    if (sessionId.isEmpty())
        return;
    const QString event = callStateDeltaEvent(kind);
    if (!_dedup.markIfNew(dedupKey({sessionId, event, QString::number(seq.value_or(0))})))
        return;
    if (!isNewer(sessionId, event, seq))
        return;
    Q_EMIT deltas(CallStateDelta{sessionId, kind});
}

void CallStateSyncService::ingestPhase(const Json& data)
{
    const QString sessionId = callEventText(data, "session_id").value_or(QString());
    const QString status = callEventText(data, "status").value_or(QString());
    const std::optional<qint64> seq = callEventSeq(data);
    if (sessionId.isEmpty() || status.isEmpty())
        return;
    const QString event = QStringLiteral("call_state");
    if (!_dedup.markIfNew(dedupKey({sessionId, event, QString::number(seq.value_or(0))})))
        return;
    if (!isNewer(sessionId, event, seq))
        return;
    Q_EMIT phaseDeltas(CallPhaseDelta{sessionId, status});
}

void CallStateSyncService::ingestRinging(const Json& data)
{
    const QString sessionId = callEventText(data, "session_id").value_or(QString());
    const QString calleeId = callEventText(data, "callee_id").value_or(QString());
    const std::optional<qint64> seq = callEventSeq(data);
    const Json seqField = seq ? Json(*seq) : Json();
    if (sessionId.isEmpty() || calleeId.isEmpty()) {
        CallTraceOptions options;
        options.callId = sessionId;
        options.level = TraceLevel::error;
        options.errorCode = TraceErrorCode::payload;
        traceCall(QStringLiteral("ring"), QStringLiteral("ringing ack dropped: it named no call or callee"),
                  std::move(options));
        return;
    }
    const QString event = QStringLiteral("call_ringing");
    CallTraceOptions options;
    options.callId = sessionId;
    if (!_dedup.markIfNew(dedupKey({sessionId, event, calleeId, QString::number(seq.value_or(0))}))) {
        traceCall(QStringLiteral("ring"), QStringLiteral("ringing ack dropped: already seen"), std::move(options));
        return;
    }
    options.fields = Json{{"seq", seqField}};
    if (!isNewer(sessionId, event, seq)) {
        traceCall(QStringLiteral("ring"), QStringLiteral("ringing ack dropped: older than this session has seen"),
                  std::move(options));
        return;
    }
    traceCall(QStringLiteral("ring"), QStringLiteral("callee acked the ring"), std::move(options));
    Q_EMIT ringingDeltas(CallRingingDelta{sessionId});
}

void CallStateSyncService::ingestDecline(const Json& data)
{
    const QString sessionId = callEventText(data, "session_id").value_or(QString());
    const std::optional<qint64> seq = callEventSeq(data);
    if (sessionId.isEmpty())
        return;
    const QString event = QStringLiteral("call_declined");
    if (!_dedup.markIfNew(dedupKey({sessionId, event, QString::number(seq.value_or(0))})))
        return;
    if (!isNewer(sessionId, event, seq))
        return;
    Q_EMIT declinedDeltas(CallDeclinedDelta{sessionId});
}

void CallStateSyncService::ingestHold(const Json& data)
{
    const std::optional<CallHoldDelta> hold = parseCallHoldDelta(data);
    if (!hold)
        return;
    if (!_dedup.markIfNew(dedupKey({hold->sessionId, QStringLiteral("call_hold"), hold->fromUserId,
                                    QString::number(hold->seq)})))
        return;
    Q_EMIT holdDeltas(*hold);
}

CallSignalListener::CallSignalListener(QObject* parent) : QObject(parent) {}

CallSignalListener::~CallSignalListener() = default;

void CallSignalListener::start(const QString& userId, CallStateSyncService& source)
{
    if (_userId == userId && _connection)
        return;
    stop();
    _userId = userId;
    _connection = connect(&source, &CallStateSyncService::signalEnvelopes, this,
                          [this](const Json& envelope) { ingestEnvelope(envelope); });
}

void CallSignalListener::stop()
{
    disconnect(_connection);
    _connection = {};
    _userId.reset();
}

void CallSignalListener::ingestEnvelope(const Json& envelope)
{
    CallSignal signal;
    try {
        signal = callSignalFromEnvelope(envelope);
    } catch (const std::invalid_argument&) {
        return; // an envelope that does not parse is dropped
    }
    Q_EMIT callSignals(signal);
}

SharedPrefsSeqStore::SharedPrefsSeqStore(Preferences& preferences, QString userId)
    : _preferences(preferences), _key(keyFor(userId))
{
}

QString SharedPrefsSeqStore::keyFor(const QString& userId)
{
    return userId.isEmpty() ? QStringLiteral("call_last_seen_seq") : QStringLiteral("call_last_seen_seq_") + userId;
}

qint64 SharedPrefsSeqStore::read() const
{
    return _preferences.getInt(_key).value_or(0);
}

void SharedPrefsSeqStore::write(qint64 seq)
{
    _preferences.setInt(_key, seq);
}

void SharedPrefsSeqStore::clear()
{
    _preferences.remove(_key);
}

} // namespace tolvik
