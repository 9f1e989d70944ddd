#include "models/calls/call_deltas.h"

#include "models/calls/call_session.h"
#include "utils/json/json_read.h"

#include <array>

namespace tolvik {

namespace {

constexpr std::array<CallSignalKind, 6> kSignalKinds = {CallSignalKind::invite, CallSignalKind::accept,
                                                        CallSignalKind::decline, CallSignalKind::end,
                                                        CallSignalKind::busy, CallSignalKind::ring};

const Json* present(const Json& data, const char* key)
{
    return JsonRead::field(data, key);
}

} // namespace

int callSignalKindCode(CallSignalKind kind)
{
    return static_cast<int>(kind);
}

CallSignalKind callSignalKindFromInt(qint64 code)
{
    for (CallSignalKind kind : kSignalKinds) {
        if (callSignalKindCode(kind) == code)
            return kind;
    }
    throw std::invalid_argument("Unknown CallSignalKind value: " + std::to_string(code));
}

std::optional<QString> callEventText(const Json& data, const char* key)
{
    const Json* value = present(data, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw std::invalid_argument(std::string(key) + " is not text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> callEventSeq(const Json& data, const char* key)
{
    const Json* value = present(data, key);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> seq = JsonRead::truncatedInteger(*value);
    if (!seq)
        throw std::invalid_argument(std::string(key) + " is not a number");
    return seq;
}

CallSignal callSignalFromEnvelope(const Json& envelope)
{
    if (!envelope.is_object())
        throw std::invalid_argument("a call signal is an object");
    qint64 code = 0;
    if (const Json* kind = present(envelope, "kind")) {
        const std::optional<qint64> whole = JsonRead::integer(*kind);
        if (!whole)
            throw std::invalid_argument("kind is not an integer");
        code = *whole;
    }
    for (const char* key : {"from_user_id", "to_user_id", "room_id"})
        callEventText(envelope, key);
    if (const Json* media = present(envelope, "media")) {
        if (!media->is_object())
            throw std::invalid_argument("media is not an object");
        CallMediaCredentials::tryParse(*media);
    }
    if (const Json* sent = present(envelope, "sent_at_ms"); sent && !JsonRead::integer(*sent))
        throw std::invalid_argument("sent_at_ms is not an integer");
    if (const Json* video = present(envelope, "is_video"); video && !video->is_boolean())
        throw std::invalid_argument("is_video is not a boolean");
    CallSignal signal;
    signal.sessionId = callEventText(envelope, "session_id").value_or(QString());
    signal.signalId = callEventText(envelope, "signal_id").value_or(QString());
    signal.sessionSeq = callEventSeq(envelope, "session_seq").value_or(0);
    signal.kind = callSignalKindFromInt(code);
    return signal;
}

QString callStateDeltaEvent(CallStateDeltaKind kind)
{
    switch (kind) {
    case CallStateDeltaKind::ended:
        return QStringLiteral("call_ended");
    case CallStateDeltaKind::handledElsewhere:
        return QStringLiteral("call_handled_elsewhere");
    case CallStateDeltaKind::cancelled:
        return QStringLiteral("call_cancelled");
    }
    return QStringLiteral("call_ended");
}

std::optional<CallHoldDelta> parseCallHoldDelta(const Json& data)
{
    const QString sessionId = callEventText(data, "session_id").value_or(QString()).trimmed();
    const QString fromUserId = callEventText(data, "from_user_id").value_or(QString()).trimmed();
    const std::optional<qint64> seq = callEventSeq(data);
    if (sessionId.isEmpty() || fromUserId.isEmpty())
        return std::nullopt;
    const Json* held = present(data, "held");
    return CallHoldDelta{sessionId, fromUserId, held && held->is_boolean() && held->get<bool>(), seq.value_or(0)};
}

bool BoundedSignalDedup::markIfNew(const QString& key)
{
    if (key.isEmpty())
        return true;
    if (_keys.contains(key))
        return false;
    _keys.insert(key);
    _order.push_back(key);
    if (_order.size() > static_cast<std::size_t>(kCapacity)) {
        _keys.remove(_order.front());
        _order.pop_front();
    }
    return true;
}

bool hasRespondedToRing(const Json& callState, const QString& userId)
{
    for (const Json& participant : JsonRead::objectList(callState, "participants")) {
        if (JsonRead::text(participant, "user_id") != userId)
            continue;
        const QString status = JsonRead::text(participant, "attendance_status").value_or(QString());
        if (status == QLatin1String("declined") || status == QLatin1String("joined") || status == QLatin1String("left")
            || status == QLatin1String("completed"))
            return true;
    }
    return false;
}

} // namespace tolvik
