#include "services/calls/call_analysis_trigger.h"

#include "utils/json/json.h"
#include "utils/logging/logging.h"

namespace tolvik {

CallAnalysisTrigger::CallAnalysisTrigger(Analyze analyze) : _analyze(std::move(analyze)) {}

QCoro::Task<void> CallAnalysisTrigger::afterCall(bool recorded, QString sessionId)
{
    if (!recorded || _requested.contains(sessionId))
        co_return;
    _requested.insert(sessionId);
    const AliveGuard alive = _alive.guard();
    bool accepted = false;
    try {
        const Json answer = co_await _analyze(sessionId);
        const auto success = answer.is_object() ? answer.find("success") : answer.end();
        accepted = !(answer.is_object() && success != answer.end() && success->is_boolean() && !success->get<bool>());
    } catch (const std::exception&) {
        // Silent by design: the card shows the notes when the backend has them.
        logCaughtFailure(logCategory("calls"), "asking for a call's analysis", QtInfoMsg);
    }
    if (!alive)
        co_return;
    _requested.remove(sessionId);
    if (!accepted)
        co_return;
    _lastAccepted = sessionId;
    if (_listener) {
        try {
            _listener();
        } catch (const std::exception&) {
            logCaughtFailure(logCategory("calls"), "the call analysis listener", QtInfoMsg);
        }
    }
}

} // namespace tolvik
