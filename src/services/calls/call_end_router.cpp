#include "services/calls/call_end_router.h"

#include "core/calls/call_id.h"
#include "services/calls/call_trace.h"
#include "utils/time/clock.h"

#include <utility>

namespace tolvik {
namespace {

void endTrace(const QString& feature, const QString& message, const QString& callId, const char* verb)
{
    CallTraceOptions options;
    options.callId = callId;
    options.fields["verb"] = verb;
    traceCall(feature, message, std::move(options));
}

} // namespace

CallEndRouter::CallEndRouter(Ports ports) : _ports(std::move(ports)) {}

QString CallEndRouter::ringLayerId(const QString& raw)
{
    return CallId::canonical(raw.trimmed().toLower());
}

QCoro::Task<CallKitEndVerb> CallEndRouter::route(std::optional<QString> sessionId, QString callKitId)
{
    const QString id = ringLayerId(sessionId && !sessionId->trimmed().isEmpty() ? *sessionId : callKitId);
    if (id.isEmpty())
        co_return CallKitEndVerb::none;
    if (_ports.isTracked && _ports.isTracked(id)) {
        if (_ports.tearDown)
            co_await _ports.tearDown(id);
        co_return CallKitEndVerb::tornDown;
    }
    if (_ports.isOver && _ports.isOver(id)) {
        endTrace(QStringLiteral("end"), QStringLiteral("callkit ended a call that is already over"), id, "none");
        co_return CallKitEndVerb::none;
    }
    if (const auto note = _handledElsewhere.constFind(id);
        note != _handledElsewhere.cend() && _ports.clock.now().millisSince(*note) < kHandledElsewhereMs) {
        endTrace(QStringLiteral("end"), QStringLiteral("callkit ended a ring another device just answered"), id, "none");
        co_return CallKitEndVerb::none;
    }
    if (_ports.answeredWithin && _ports.answeredWithin().contains(id)) {
        endTrace(QStringLiteral("end"), QStringLiteral("callkit ended a call this device is still answering"), id,
                 "leave");
        if (_ports.release)
            co_await _ports.release(id);
        co_return CallKitEndVerb::released;
    }
    endTrace(QStringLiteral("decline"), QStringLiteral("callkit refused a ring this device never took"), id, "decline");
    if (_ports.decline)
        co_await _ports.decline(id);
    co_return CallKitEndVerb::declined;
}

void CallEndRouter::noteRingShown(QString callKey)
{
    _handledElsewhere.remove(ringLayerId(callKey));
}

void CallEndRouter::noteHandledElsewhere(QString callId)
{
    const QString id = ringLayerId(callId);
    if (id.isEmpty())
        return;
    const Instant now = _ports.clock.now();
    for (auto it = _handledElsewhere.begin(); it != _handledElsewhere.end();) {
        if (now.millisSince(*it) >= kHandledElsewhereMs)
            it = _handledElsewhere.erase(it);
        else
            ++it;
    }
    _handledElsewhere.insert(id, now);
}

} // namespace tolvik
