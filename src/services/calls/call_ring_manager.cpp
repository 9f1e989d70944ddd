#include "services/calls/call_ring_manager.h"

#include "core/calls/call_id.h"
#include "models/calls/call_deltas.h"
#include "models/chat/rooms/chat_room.h"
#include "services/calls/call_trace.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <utility>

namespace tolvik {
namespace {

void ringTrace(const QString& feature, const QString& message, const QString& callId, Json fields = Json::object())
{
    CallTraceOptions options;
    options.callId = callId;
    options.fields = std::move(fields);
    traceCall(feature, message, std::move(options));
}

bool isOverStatus(const std::optional<QString>& status)
{
    return status
           && (*status == u"ended" || *status == u"cancelled" || *status == u"declined" || *status == u"missed"
               || *status == u"no_answer");
}

bool hasValue(const Json& map, const char* key)
{
    return map.is_object() && map.contains(key) && !map[key].is_null();
}

} // namespace

CallRingManager::CallRingManager(Ports ports) : _ports(std::move(ports)) {}

CallRingManager::~CallRingManager()
{
    _alive.invalidate();
    _timer.cancel();
    _ports.watcher.cleanup();
}

bool CallRingManager::answeringHere(const QString& sessionId) const
{
    const CallAnswerCoordinator* answers = _ports.engine.answers.get();
    return answers && answers->answeredWithin().contains(CallId::canonical(sessionId));
}

bool CallRingManager::isCurrent(const QString& sessionId) const
{
    return _sessionId && CallId::canonical(*_sessionId) == CallId::canonical(sessionId);
}

void CallRingManager::dismissRingLayer(const QString& key)
{
    if (CallKitService* callKit = _ports.engine.callKit.get())
        spawn(callKit->dismissLocally(key), "hide the ring layer's ring");
}

QCoro::Task<void> CallRingManager::showIncomingCall(Json data, bool video, ChatRoom room, CallInvitation invitation,
                                                    QList<ChatParticipant> participants, QString sessionId)
{
    const AliveGuard alive = _alive.guard();
    std::optional<QString> label;
    if (JsonRead::text(data, "is_personal_team") == u"true")
        label = QStringLiteral("DM");
    else if (std::optional<QString> team = JsonRead::text(data, "team_name"); team && !team->isEmpty())
        label = team;
    const bool realtime = data.is_object() && data.value("is_websocket_call", Json(false)) == Json(true);
    const QString id = CallId::canonical(sessionId);

    if (_ended) {
        ringTrace(QStringLiteral("ring"), QStringLiteral("ring suppressed: its account signed out"), sessionId);
        co_return;
    }

    if (CallAnswerCoordinator* answers = _ports.engine.answers.get(); answers && answers->isAccepting(id)) {
        ringTrace(QStringLiteral("ring"), QStringLiteral("ring suppressed: this device already answered it"), sessionId);
        co_return;
    }
    if (isCallOver(id)) {
        ringTrace(QStringLiteral("ring"), QStringLiteral("ring suppressed: this call is already over"), sessionId);
        co_return;
    }
    if (realtime && CallShownRegistry::wasRecentlyShown(_ports.preferences, id, _ports.clock.now().millis())) {
        ringTrace(QStringLiteral("ring"), QStringLiteral("ring suppressed: another carrier already showed it"),
                  sessionId);
        co_return;
    }
    if (_screenUp) {
        ringTrace(QStringLiteral("ring"), QStringLiteral("ring suppressed: an incoming screen is already up"),
                  sessionId);
        co_return;
    }
    if (_sessionId && !isCurrent(sessionId)) {
        ringTrace(QStringLiteral("decline"), QStringLiteral("auto-declined busy: another call is already ringing"),
                  sessionId);
        if (_ports.declineBusy) {
            try {
                co_await _ports.declineBusy(sessionId);
            } catch (...) {
                logCaughtFailure(logCategory("calls.rings"), "a busy decline");
            }
        }
        co_return;
    }
    bool busy = false;
    if (_ports.isDeviceBusy) {
        try {
            busy = co_await _ports.isDeviceBusy();
        } catch (...) {
            // Not knowing counts as free: the ring shows.
            logCaughtFailure(logCategory("calls.rings"), "asking whether the device is busy", QtDebugMsg);
            busy = false;
        }
        if (!alive)
            co_return;
    }
    if (busy) {
        ringTrace(QStringLiteral("decline"), QStringLiteral("auto-declined busy: the device is already on a call"),
                  sessionId);
        if (_ports.declineBusy) {
            try {
                co_await _ports.declineBusy(sessionId);
            } catch (...) {
                logCaughtFailure(logCategory("calls.rings"), "a busy decline");
            }
        }
        co_return;
    }
    // Raised before any wait of the presentation: a second carrier now meets it.
    _screenUp = true;

    IncomingRing ring;
    ring.payload = data;
    ring.video = video;
    ring.roomId = room.id;
    ring.roomName = room.name.value_or(QString());
    ring.directRoom = room.type == ChatRoomType::direct;
    ring.invitation = std::move(invitation);
    ring.participants = std::move(participants);
    ring.sessionId = sessionId;
    ring.teamName = label;
    co_await present(std::move(ring), realtime);
}

QCoro::Task<void> CallRingManager::present(IncomingRing ring, bool realtime)
{
    const AliveGuard alive = _alive.guard();
    const QString sessionId = ring.sessionId;
    {
        Json fields = Json::object();
        fields["carrier"] = realtime ? "realtime" : "push";
        fields["media"] = ring.video ? "video" : "voice";
        ringTrace(QStringLiteral("ring"), QStringLiteral("incoming call presented"), sessionId, std::move(fields));
    }
    if (_ports.ackRinging)
        spawn(_ports.ackRinging(sessionId), "acknowledge the ring");
    QString roomId = JsonRead::text(ring.payload, "chat_room_id").value_or(QString());
    if (roomId.isEmpty())
        roomId = ring.roomId;
    QCoro::Task<std::optional<QString>> stale = staleLookup(sessionId, roomId);

    std::optional<QString> failure;
    try {
        if (_ports.wakeWindow)
            _ports.wakeWindow();
        ring.heldSessionId = _ports.activeSessionToHold ? _ports.activeSessionToHold() : std::nullopt;

        _promoted = false;
        _invitation = ring.invitation;
        _sessionId = sessionId;
        _ring = ring;
        _directRoom.reset();
        _watchedId = CallId::canonical(sessionId);
        _ports.watcher.watch(_watchedId, [this](const QString& status) { onSessionMoved(status); });
        CallShownRegistry::markShown(_ports.preferences, sessionId, _ports.clock.now().millis());
        if (CallKitEndRouter* router = _ports.engine.endRouter.get())
            router->noteRingShown(sessionId);
        startTimeout();
        spawn(resolveRoom(sessionId, roomId), "resolve the ring's room");
        {
            Json fields = Json::object();
            fields["participants"] = ring.participants.size();
            fields["has_held"] = ring.heldSessionId.has_value();
            ringTrace(QStringLiteral("ring"), QStringLiteral("presenting the in-app ring"), sessionId,
                      std::move(fields));
        }
        if (_ports.startRingtone)
            co_await _ports.startRingtone();
        if (!alive)
            co_return;
        spawn(standDownWhenStale(std::move(stale), sessionId), "stand a stale ring down");
        if (_ports.appInFront && !_ports.appInFront())
            spawn(promoteRingToSystemUi(), "hand the ring to the ring window");
        if (CallOverlayPresenter* presenter = _ports.engine.overlay.get())
            co_await presenter->showFullScreenCallOverlay(std::move(ring));
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!failure || !alive)
        co_return;
    _screenUp = false;
    if (_ports.stopRingtone) {
        try {
            co_await _ports.stopRingtone();
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "stopping the ringtone of a ring that showed nothing");
        }
    }
    Json fields = Json::object();
    fields["detail"] = failure->toStdString();
    ringTrace(QStringLiteral("ring"), QStringLiteral("ring presented nothing: overlay and fallback both failed"),
              sessionId, std::move(fields));
}

QCoro::Task<std::optional<QString>> CallRingManager::staleLookup(QString sessionId, QString roomId)
{
    const AliveGuard alive = _alive.guard();
    try {
        std::optional<Json> row;
        if (_ports.lookupSession)
            row = co_await _ports.lookupSession(sessionId);
        if (!alive)
            co_return std::nullopt;
        bool liveInDirect = false;
        if (row && JsonRead::text(*row, "status") == u"ongoing" && _ports.isDirectRoom && !roomId.isEmpty()) {
            const std::optional<bool> direct = co_await _ports.isDirectRoom(roomId);
            if (!alive)
                co_return std::nullopt;
            liveInDirect = direct.value_or(false);
        }
        std::optional<QString> reason = staleRingReason(row, liveInDirect, _ports.clock.now());
        if (reason) {
            Json fields = Json::object();
            fields["status"] = JsonRead::text(*row, "status").value_or(QString()).toStdString();
            ringTrace(QStringLiteral("ring"), QStringLiteral("ring stood down: ") + *reason, sessionId,
                      std::move(fields));
        }
        co_return reason;
    } catch (...) {
        Json fields = Json::object();
        fields["detail"] = exceptionText(std::current_exception()).toStdString();
        ringTrace(QStringLiteral("ring"), QStringLiteral("ring guards skipped: session lookup failed"), sessionId,
                  std::move(fields));
        co_return std::nullopt;
    }
}

QCoro::Task<void> CallRingManager::standDownWhenStale(QCoro::Task<std::optional<QString>> pending, QString sessionId)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<QString> reason = co_await std::move(pending);
    if (alive && reason)
        dismissIncomingCallBySession(sessionId);
}

QCoro::Task<void> CallRingManager::resolveRoom(QString sessionId, QString roomId)
{
    const AliveGuard alive = _alive.guard();
    if (!_ports.isDirectRoom || roomId.isEmpty())
        co_return;
    std::optional<bool> direct;
    try {
        direct = co_await _ports.isDirectRoom(roomId);
    } catch (...) {
        logCaughtFailure(logCategory("calls.rings"), "telling whether the ring's room is direct", QtDebugMsg);
        direct.reset();
    }
    if (alive && direct && isCurrent(sessionId))
        _directRoom = direct;
}

std::optional<QString> CallRingManager::staleRingReason(const std::optional<Json>& session, bool liveInDirectRoom,
                                                        Instant now)
{
    if (!session || !session->is_object())
        return std::nullopt;
    const std::optional<QString> status = JsonRead::text(*session, "status");
    if (isOverStatus(status) || hasValue(*session, "ended_at"))
        return QStringLiteral("the call is already over");
    if (status == u"ongoing" && liveInDirectRoom)
        return QStringLiteral("answered on another device");
    if (const std::optional<QString> created = JsonRead::text(*session, "created_at")) {
        if (const std::optional<Instant> at = parseIsoLenient(*created)) {
            // Whole seconds: 90.9 s is still 90.
            if (now.microsSince(*at) / 1'000'000 > kStaleRingSeconds)
                return QStringLiteral("the push is stale");
        }
    }
    return std::nullopt;
}

bool CallRingManager::ringSettledBeforeTimeout(const std::optional<Json>& callState, const QString& userId,
                                               bool answeringHere, bool directRoom)
{
    if (!callState || !callState->is_object())
        return false;
    if (hasRespondedToRing(*callState, userId))
        return true;
    const std::optional<QString> status = JsonRead::text(*callState, "status");
    if (status == u"ended" || hasValue(*callState, "ended_at"))
        return true;
    if (status == u"ongoing" && !answeringHere)
        return directRoom;
    return false;
}

void CallRingManager::startTimeout()
{
    _timer.cancel();
    _timer = _ports.scheduler.singleShot(kRingTimeoutMs, [this, alive = _alive.guard()] {
        if (alive)
            spawn(handleTimeout(), "the ring's time-out");
    });
}

QCoro::Task<void> CallRingManager::handleTimeout()
{
    const AliveGuard alive = _alive.guard();
    if (!_invitation)
        co_return;
    const QString sessionId = _sessionId.value_or(QString());
    const QString roomId = _ring ? _ring->roomId : QString();
    ringTrace(QStringLiteral("missed"), QStringLiteral("ring expired on this device"), sessionId);
    std::optional<Json> state;
    if (!sessionId.isEmpty() && _ports.fetchCallState) {
        try {
            state = co_await _ports.fetchCallState(sessionId);
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "reading the state of a call whose ring expired", QtDebugMsg);
            state.reset();
        }
        if (!alive)
            co_return;
    }
    const QString userId = _ports.userId ? _ports.userId() : QString();
    const bool direct = _directRoom.value_or(_ring && _ring->directRoom);
    const bool answering = answeringHere(sessionId);
    // A call that ended while it still rang here, nobody here having answered it: its end was
    // not heard (the ring still stands), so it is a missed ring like one still ringing.
    const bool overUnanswered = state && state->is_object() && !answering && !hasRespondedToRing(*state, userId)
        && (isOverStatus(JsonRead::text(*state, "status")) || hasValue(*state, "ended_at"));
    if (!overUnanswered && ringSettledBeforeTimeout(state, userId, answering, direct)) {
        _invitation.reset();
        _sessionId.reset();
        _ring.reset();
        _screenUp = false;
        co_return;
    }
    try {
        if (_ports.stopRingtone)
            co_await _ports.stopRingtone();
        if (!alive)
            co_return;
        _ports.watcher.cleanup();
        _screenUp = false;
        if (CallOverlayPresenter* presenter = _ports.engine.overlay.get())
            presenter->popIncomingCallRoute();
        if (_missed.claim(sessionId) && !roomId.isEmpty() && _ports.markMissed) {
            try {
                co_await _ports.markMissed(roomId);
            } catch (...) {
                logCaughtFailure(logCategory("calls.rings"), "marking a ring missed");
            }
            if (!alive)
                co_return;
        }
    } catch (...) {
        logCaughtFailure(logCategory("calls.rings"), "a missed ring");
    }
    _invitation.reset();
    _sessionId.reset();
    _ring.reset();
    _screenUp = false;
}

QCoro::Task<void> CallRingManager::applyCallStandDown(QString sessionId, QString eventType, QString carrier)
{
    const bool answering = answeringHere(sessionId);
    const bool ended = eventType == u"call_ended";
    if (!answering || ended) {
        if (CallKitService* callKit = _ports.engine.callKit.get()) {
            try {
                co_await callKit->dismissLocally(sessionId);
            } catch (...) {
                logCaughtFailure(logCategory("calls.rings"), "handing the ring to the ring window");
            }
        }
    } else {
        Json fields = Json::object();
        fields["event"] = eventType.toStdString();
        fields["carrier"] = carrier.toStdString();
        ringTrace(QStringLiteral("multi_device"), QStringLiteral("stand-down ignored: this device answered it"),
                  sessionId, std::move(fields));
    }
    // An end or a cancel that takes the ring down before anyone here answered is a missed ring;
    // handled elsewhere (answered or declined on another device) is not.
    const bool missedHere = (ended || eventType == u"call_cancelled") && ringsUnanswered(sessionId);
    const QString missedRoom = missedHere && _ring ? _ring->roomId : QString();
    dismissIncomingCallBySession(sessionId);
    if (missedHere)
        spawn(markMissedUnlessAnswered(sessionId, missedRoom), "mark a ring the service ended missed");
    if (ended || eventType == u"call_cancelled")
        rememberCallOver(sessionId);
    if (!answering && (eventType == u"call_handled_elsewhere" || eventType == u"call_answered")) {
        if (CallKitEndRouter* router = _ports.engine.endRouter.get())
            router->noteHandledElsewhere(sessionId);
    }
    if (ended) {
        Json fields = Json::object();
        fields["carrier"] = carrier.toStdString();
        ringTrace(QStringLiteral("end"), QStringLiteral("the backend ended this call, closing the call screen"),
                  sessionId, std::move(fields));
        if (_ports.signalCallEnded)
            _ports.signalCallEnded(sessionId);
    }
}

void CallRingManager::dismissIncomingCallBySession(QString sessionId)
{
    const bool matched = isCurrent(sessionId);
    {
        Json fields = Json::object();
        fields["current"] = _sessionId ? Json(_sessionId->toStdString()) : Json();
        fields["matched"] = matched;
        ringTrace(QStringLiteral("multi_device"), QStringLiteral("dismissal matched against the shown ring"), sessionId,
                  std::move(fields));
    }
    if (answeringHere(sessionId)) {
        _ports.watcher.cleanup();
        return;
    }
    if (matched) {
        dismissFromMultiDevice(QStringLiteral("ended"));
        return;
    }
    const QString id = CallId::canonical(sessionId);
    dismissRingLayer(sessionId);
    if (id != sessionId)
        dismissRingLayer(id);
    if (QStringLiteral("call_") + id != sessionId)
        dismissRingLayer(QStringLiteral("call_") + id);
    if (_ports.stopRingtone)
        spawn(_ports.stopRingtone(), "stop the ringtone");
    _ports.watcher.cleanup();
}

bool CallRingManager::ringsUnanswered(const QString& sessionId) const
{
    return _invitation && _ring && isCurrent(sessionId) && !answeringHere(sessionId);
}

void CallRingManager::onSessionMoved(const QString& status)
{
    // "declined" and "ongoing" were answered by someone; the rest end a ring nobody answered.
    const bool unanswered
        = status == u"missed" || status == u"no_answer" || status == u"cancelled" || status == u"ended";
    const QString sessionId = _sessionId.value_or(QString());
    const bool missedHere = unanswered && !sessionId.isEmpty() && ringsUnanswered(sessionId);
    const QString roomId = missedHere ? _ring->roomId : QString();
    dismissFromMultiDevice(status);
    if (missedHere && !isCurrent(sessionId))
        spawn(markMissedUnlessAnswered(sessionId, roomId), "mark a ring the service ended missed");
}

QCoro::Task<void> CallRingManager::markMissedUnlessAnswered(QString sessionId, QString roomId)
{
    const AliveGuard alive = _alive.guard();
    if (roomId.isEmpty() || !_ports.markMissed)
        co_return;
    std::optional<Json> state;
    if (_ports.fetchCallState) {
        try {
            state = co_await _ports.fetchCallState(sessionId);
        } catch (...) {
            // Not knowing counts as unanswered, as at the ring's own expiry.
            logCaughtFailure(logCategory("calls.rings"), "reading the state of a call that ended as it rang", QtDebugMsg);
            state.reset();
        }
        if (!alive)
            co_return;
    }
    const QString userId = _ports.userId ? _ports.userId() : QString();
    if ((state && state->is_object() && hasRespondedToRing(*state, userId)) || answeringHere(sessionId))
        co_return;
    if (!_missed.claim(sessionId))
        co_return;
    ringTrace(QStringLiteral("missed"), QStringLiteral("ring ended before anyone here answered"), sessionId);
    try {
        co_await _ports.markMissed(roomId);
    } catch (...) {
        logCaughtFailure(logCategory("calls.rings"), "marking a ring missed");
    }
}

void CallRingManager::dismissFromMultiDevice(const QString& status)
{
    if (answeringHere(_watchedId)) {
        if (!_invitation || !_sessionId || !isCurrent(_watchedId)) {
            _ports.watcher.cleanup();
            return;
        }
        if (_ports.stopRingtone)
            spawn(_ports.stopRingtone(), "stop the ringtone");
        retire();
        return;
    }
    // A live group call does not answer this invitee's ring.
    if (status == u"ongoing" && !_directRoom.value_or(_ring && _ring->directRoom))
        return;
    Json fields = Json::object();
    fields["status"] = status.toStdString();
    ringTrace(QStringLiteral("multi_device"), QStringLiteral("ring dismissed: handled elsewhere"),
              _sessionId.value_or(_watchedId), std::move(fields));
    _timer.cancel();
    if (_ports.stopRingtone)
        spawn(_ports.stopRingtone(), "stop the ringtone");
    if (_sessionId && !_sessionId->isEmpty())
        dismissRingLayer(*_sessionId);
    retire();
}

void CallRingManager::retire()
{
    _screenUp = false;
    if (CallOverlayPresenter* presenter = _ports.engine.overlay.get())
        presenter->popIncomingCallRoute();
    _invitation.reset();
    _sessionId.reset();
    _ring.reset();
    _directRoom.reset();
    _ports.watcher.cleanup();
}

void CallRingManager::onLocalIncomingCallAccepted(QString sessionId)
{
    if (_sessionId && !isCurrent(sessionId))
        return;
    dismissRingLayer(sessionId);
    clearTrackedRing();
}

void CallRingManager::clearTrackedRing()
{
    _timer.cancel();
    _ports.watcher.cleanup();
    _invitation.reset();
    _sessionId.reset();
    _ring.reset();
    _directRoom.reset();
    _screenUp = false;
}

void CallRingManager::endWithAccount()
{
    if (_ended)
        return;
    _ended = true;
    const bool ringing = _screenUp || _sessionId.has_value();
    const std::optional<QString> key = _sessionId;
    // Every wait of this account's rings ends here: nothing of it answers, marks or sends later.
    _alive.invalidate();
    clearTrackedRing();
    if (!ringing)
        return;
    if (_ports.stopRingtone)
        spawn(_ports.stopRingtone(), "stop the ringtone at sign-out");
    if (CallOverlayPresenter* presenter = _ports.engine.overlay.get())
        presenter->popIncomingCallRoute();
    if (key && !key->isEmpty()) {
        const QString id = CallId::canonical(*key);
        dismissRingLayer(*key);
        if (id != *key)
            dismissRingLayer(id);
    }
}

void CallRingManager::rememberCallOver(QString callId)
{
    const QString id = CallId::canonical(callId);
    if (!id.isEmpty())
        _over.insert(id);
}

bool CallRingManager::isCallOver(const QString& callId) const
{
    return _over.contains(CallId::canonical(callId));
}

void CallRingManager::onApplicationActive(bool active)
{
    flushCallTrace(true);
    if (!active)
        spawn(promoteRingToSystemUi(), "hand the ring to the ring window");
}

QCoro::Task<void> CallRingManager::promoteRingToSystemUi()
{
    if (!_invitation || _promoted || !_screenUp || !_ring)
        co_return;
    CallKitService* callKit = _ports.engine.callKit.get();
    if (!callKit)
        co_return;
    _promoted = true;
    const CallInvitation invitation = *_invitation;
    Json extra = Json::object();
    extra["session_id"] = invitation.sessionId.toStdString();
    extra["invitation_id"] = invitation.invitationId.toStdString();
    extra["caller_id"] = invitation.callerId.toStdString();
    extra["call_type"] = invitation.callType.toStdString();
    const AliveGuard alive = _alive.guard();
    try {
        co_await callKit->showIncomingCall(invitation.callerAvatar.value_or(QString()),
                                           invitation.callTitle.value_or(QString()), invitation.callerName,
                                           std::move(extra), invitation.callType == u"video", _ring->sessionId,
                                           _ring->teamName);
    } catch (...) {
        if (alive)
            _promoted = false;
    }
}

} // namespace tolvik
