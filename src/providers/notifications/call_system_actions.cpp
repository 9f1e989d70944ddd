#include "providers/notifications/call_system_actions.h"

#include "services/auth/hosted_auth_client.h"
#include "services/calls/call_backend_client.h"
#include "models/calls/call_engine.h"
#include "services/calls/call_trace.h"
#include "services/calls/call_rings.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/json/json_read.h"

#include <utility>

namespace tolvik {
namespace {

const QLoggingCategory& callActionsLog()
{
    return logCategory("notifications.call_actions");
}

CallSystemActionPorts& callActionsProcessPorts()
{
    static CallSystemActionPorts ports;
    return ports;
}

std::optional<QString> callActionFirstText(const Json& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (std::optional<QString> value = JsonRead::text(map, key); value && !value->isEmpty())
            return value;
    }
    return std::nullopt;
}

// Owns its look-up, so a look-up that outlives its time-out touches nothing of ours.
QCoro::Task<std::optional<Json>> callActionsLookup(std::function<QCoro::Task<std::optional<Json>>(QString)> lookup,
                                                   QString id)
{
    // No look-up given: the call is unknown (start-up gives the signed-in account's).
    if (!lookup)
        co_return std::nullopt;
    co_return co_await lookup(std::move(id));
}

} // namespace

CallSystemActions::CallSystemActions(CallSystemActionPorts ports) : _ports(std::move(ports)) {}

CallSystemActions& CallSystemActions::instance()
{
    static CallSystemActions actions(callActionsProcessPorts());
    return actions;
}

void CallSystemActions::setProcessPorts(CallSystemActionPorts ports)
{
    callActionsProcessPorts() = ports;
    instance()._ports = std::move(ports);
}

CallEngine& CallSystemActions::calls() const
{
    return _ports.calls ? *_ports.calls : CallEngine::installed();
}

QCoro::Task<void> CallSystemActions::handleCallKitAction(Json action)
{
    const std::optional<QString> id = JsonRead::text(action, "uuid");
    const std::optional<QString> verb = JsonRead::text(action, "action");
    if (!id || !verb)
        co_return;
    try {
        if (*verb == u"answer") {
            co_await answer(std::move(action), *id);
        } else if (*verb == u"end") {
            co_await end(std::move(action), *id);
        } else if (*verb == u"mute") {
            const bool muted = action.contains("is_muted") && action["is_muted"].is_boolean()
                               && action["is_muted"].get<bool>();
            if (CallKitService* callKit = calls().callKit.get())
                co_await callKit->applyCallKitMute(*id, muted);
        }
    } catch (...) {
        logCaughtFailure(callActionsLog(), "a call-system action");
    }
}

QCoro::Task<void> CallSystemActions::answer(Json action, QString id)
{
    CallEngine& engine = calls();
    const QString sessionId = callActionFirstText(action, {"session_id", "sessionId"}).value_or(id);
    const bool video = JsonRead::text(action, "call_type") == u"video";
    const QString callerName = JsonRead::text(action, "caller_name").value_or(QStringLiteral("Unknown Caller"));
    const std::optional<QString> callerId = JsonRead::text(action, "caller_id");
    const std::optional<QString> avatar = JsonRead::text(action, "caller_avatar_url");
    if (engine.systemCalls) {
        (void)engine.systemCalls->consumePendingRejoin();
        engine.systemCalls->clearPersistedCall();
    }
    const bool shown = engine.navigator && engine.navigator->showConnecting(video, avatar, callerId, callerName, sessionId);
    try {
        if (engine.systemCalls)
            engine.systemCalls->onLocalIncomingCallAccepted(sessionId);
        if (engine.answers) {
            const AcceptOutcome outcome = co_await engine.answers->accept(sessionId, AcceptSurface::callKit, id);
            if (outcome.kind == AcceptOutcome::Kind::failed) {
                if (engine.overlay)
                    engine.overlay->showAcceptFailureToast(outcome.errorCode);
            } else if (outcome.kind == AcceptOutcome::Kind::joinable && engine.navigator) {
                const QString caller = callerId.value_or(QStringLiteral("unknown"));
                co_await engine.navigator->openAcceptedCall(video, caller, callerName, outcome.media, avatar, id);
            }
        }
    } catch (...) {
        logCaughtFailure(callActionsLog(), "answering from the system call interface");
    }
    if (shown && engine.navigator)
        engine.navigator->dismissConnecting(QStringLiteral("callkit_action"));
}

QCoro::Task<void> CallSystemActions::end(Json action, QString id)
{
    // No fall-back to the system's id: only a real session is announced as ended.
    const std::optional<QString> sessionId = callActionFirstText(action, {"session_id", "sessionId"});
    CallEngine& engine = calls();
    CallKitEndVerb verb = CallKitEndVerb::none;
    if (engine.endRouter)
        verb = co_await engine.endRouter->route(sessionId, id);
    if (verb == CallKitEndVerb::tornDown || !sessionId)
        co_return;
    // Announced on the signed-in account's intents; none given (no account yet), nobody hears it.
    if (_ports.signalCallEnded)
        _ports.signalCallEnded(*sessionId);
}

QCoro::Task<void> CallSystemActions::handleCallKitActionEarly(Json action)
{
    bool ready = true;
    if (_ports.waitForReady) {
        try {
            ready = co_await _ports.waitForReady();
        } catch (...) {
            ready = false;
        }
    }
    if (!ready) {
        CallTraceEntry entry;
        entry.channel = QStringLiteral("accept");
        entry.message = QStringLiteral("callkit action ran before supabase finished starting");
        entry.callId = callActionFirstText(action, {"session_id", "sessionId", "uuid"}).value_or(QString());
        entry.level = TraceLevel::warn;
        entry.errorCode = TraceErrorCode::state;
        entry.fields["action"] = JsonRead::text(action, "action").value_or(QStringLiteral("unknown")).toStdString();
        CallTrace::instance().record(std::move(entry));
    }
    co_await handleCallKitAction(std::move(action));
}

QCoro::Task<void> CallSystemActions::handleVoIPPush(Json push)
{
    try {
        co_await voipPush(std::move(push));
    } catch (...) {
        // The ring stays as it is.
        logCaughtFailure(callActionsLog(), "a VoIP push");
    }
}

QCoro::Task<void> CallSystemActions::voipPush(Json push)
{
    const std::optional<QString> key = callActionFirstText(push, {"session_id", "uuid", "invitation_id"});
    if (!key)
        co_return;
    if (_ports.markCallInvitationAsProcessed)
        _ports.markCallInvitationAsProcessed(QStringLiteral("callkit_") + *key);
    if (_ports.markShown)
        _ports.markShown(*key);
    else
        CallShownRegistry::markShown(Preferences::instance(), *key, Clock::instance().now().millis());
    CallEngine& engine = calls();
    if (engine.endRouter)
        engine.endRouter->noteRingShown(*key);

    const std::optional<QString> userId = _ports.signedInUserId ? _ports.signedInUserId() : std::nullopt;
    if (!userId || userId->isEmpty())
        co_return;
    const std::optional<Json> session
        = co_await withTimeout(callActionsLookup(_ports.lookupCall, *key), kCallLookupTimeoutMs);
    if (!session || !session->is_object())
        co_return;
    const Json endedAt = session->contains("ended_at") ? (*session)["ended_at"] : Json();
    if (!CallLiveness::isConfirmedDead(endedAt, JsonRead::text(*session, "status")))
        co_return;
    if (engine.callKit)
        co_await engine.callKit->dismissLocally(*key);
}

} // namespace tolvik
