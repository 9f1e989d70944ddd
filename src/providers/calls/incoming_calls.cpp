#include "providers/calls/incoming_calls.h"

#include "core/calls/call_id.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/calls/account_calls.h"
#include "services/account/account_cleanup.h"
#include "services/calls/active_call_store.h"
#include "services/calls/call_answer_owner.h"
#include "services/calls/call_backend_client.h"
#include "services/calls/call_end_router.h"
#include "services/calls/call_hold_controller.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/call_ring_manager.h"
#include "services/calls/call_ring_watchers.h"
#include "services/calls/call_teardown_coordinator.h"
#include "services/calls/call_trace.h"
#include "services/calls/supabase_call_service.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/session/process_context.h"
#include "providers/calls/account_call_media.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <utility>

namespace tolvik {
namespace {

// A shared pointer that does not own: the engine's members point at parts owned here.
template<typename T, typename U>
std::shared_ptr<T> borrowed(const std::shared_ptr<U>& owner)
{
    return std::shared_ptr<T>(owner, static_cast<T*>(owner.get()));
}

void incomingTrace(const QString& feature, const QString& message, const QString& callId,
                   Json fields = Json::object())
{
    CallTraceOptions options;
    options.callId = callId;
    options.fields = std::move(fields);
    traceCall(feature, message, std::move(options));
}

} // namespace

IncomingCalls::IncomingCalls(AccountSession& session, AccountCalls& calls, IncomingCallHost host)
    : _calls(calls), _host(std::move(host)), _hold(&accountCallMediaOf(session).hold())
{
    ProcessContext& process = session.process();
    SupabaseCallService* intents = &calls.intents();
    ChatInboxRouter* router = &session.inboxRouter();
    _engine.callKit = _host.callKit;
    _engine.overlay = _host.overlay;
    _engine.navigator = _host.navigator;

    _watcher = std::make_unique<MultiDeviceRingWatcher>(
        [router](std::function<void(const QString&, const Json&)> sink) -> MultiDeviceRingWatcher::Remover {
            return listenToInboxStream(*router, &ChatInboxRouter::calls,
                                       [sink](const InboxEvent& event) { sink(event.kind, event.data); });
        });

    std::shared_ptr<CallKitService> callKit = _host.callKit;
    CallAnswerOwner::Ports answerPorts{process.clock, _host.stopRingtone, _host.microphoneGranted, {}, {}, {}, {}, {}};
    answerPorts.acceptIntent = [intents](QString callId, QString byEndpoint) {
        return intents->acceptCallSession(std::move(callId), std::move(byEndpoint));
    };
    answerPorts.leave = [intents](QString callId) { return intents->leaveCallSession(std::move(callId)); };
    if (callKit) {
        answerPorts.setCallConnected = [callKit](QString callId) { return callKit->setCallConnected(std::move(callId)); };
        answerPorts.dismissRing = [callKit](QString key) { return callKit->dismissLocally(std::move(key)); };
    }
    answerPorts.flushTrace = [] { flushCallTrace(true); };
    _answers = std::make_shared<CallAnswerOwner>(std::move(answerPorts));
    _engine.answers = borrowed<CallAnswerCoordinator>(_answers);

    CallTeardownCoordinator* teardown = &calls.teardown();
    CallAnswerOwner* answers = _answers.get();
    const AliveGuard alive = _alive.guard();
    CallEndRouter::Ports endPorts{process.clock, {}, {}, {}, {}, {}, {}};
    endPorts.isTracked = [teardown](const QString& id) { return teardown->isTracked(id); };
    endPorts.tearDown = [teardown](QString id) {
        return teardown->tearDown(CallEndCause::hungUp, std::move(id), CallEndSurface::systemCallUi);
    };
    endPorts.answeredWithin = [answers] { return answers->answeredWithin(); };
    endPorts.isOver = [this](const QString& id) { return _ring && _ring->isCallOver(id); };
    endPorts.release = [answers, intents](QString id) -> QCoro::Task<void> {
        answers->abandon(id);
        co_await intents->leaveCallSession(id);
    };
    endPorts.decline = [this, alive, callKit](QString id) -> QCoro::Task<void> {
        if (!alive.isAlive())
            co_return;
        _ring->rememberCallOver(id);
        _ring->dismissIncomingCallBySession(id);
        if (callKit)
            co_await callKit->declineFromSystemUi(id);
    };
    _endRouter = std::make_shared<CallEndRouter>(std::move(endPorts));
    _engine.endRouter = borrowed<CallKitEndRouter>(_endRouter);

    const QString userId = session.userId();
    AccountSession* owner = &session;
    // The account's own token for its reads, as for its intents.
    const CallBackendClient backend(session.credentials().currentToken);
    CallRingManager::Ports ringPorts{process.clock, process.scheduler, process.preferences, _engine, *_watcher,
                                     _host.startRingtone, _host.stopRingtone, {}, {}, {}, {}, {}, {}, {}, {},
                                     _host.wakeWindow, _host.activeSessionToHold, {}, _host.appInFront};
    // "Hold & Answer": the ring offers to hold this account's own live call unless the host names one.
    if (!ringPorts.activeSessionToHold) {
        CallHoldController* hold = _hold;
        CallSessionRegistry* registry = &calls.registry();
        ringPorts.activeSessionToHold = [hold, registry] { return callToHoldFor(*hold, *registry); };
    }
    ringPorts.declineBusy = [intents](QString sessionId) { return intents->declineWithBusy(std::move(sessionId)); };
    ringPorts.isDeviceBusy = []() -> QCoro::Task<bool> { co_return false; };
    ringPorts.ackRinging = [intents](QString sessionId) { return intents->ackRinging(std::move(sessionId)); };
    ringPorts.lookupSession = [backend](QString sessionId) { return backend.call(std::move(sessionId)); };
    ringPorts.fetchCallState = [backend](QString sessionId) { return backend.call(std::move(sessionId)); };
    ringPorts.isDirectRoom = [backend](QString roomId) -> QCoro::Task<std::optional<bool>> {
        const std::optional<Json> row = co_await backend.room(std::move(roomId));
        if (!row || !row->is_object())
            co_return std::nullopt;
        co_return JsonRead::text(*row, "type") == u"direct";
    };
    ringPorts.userId = [userId] { return userId; };
    if (_host.markMissed)
        ringPorts.markMissed = [owner, mark = _host.markMissed](QString roomId) -> QCoro::Task<void> {
            mark(*owner, roomId);
            co_return;
        };
    ringPorts.signalCallEnded = [intents](QString sessionId) { intents->signalCallEnded(sessionId); };
    _ring = std::make_shared<CallRingManager>(std::move(ringPorts));
    _engine.systemCalls = borrowed<SystemCallManager>(_ring);

    CallRingManager* ring = _ring.get();
    _listener = std::make_unique<CallListenerBootstrap>(calls.callState(), calls.callSignals(), process.preferences,
                                                        [ring]() -> SystemCallManager* { return ring; });

    // Released here when this account joins the call on another device, from now to sign-out.
    CallJoinedElsewhereWatcher::Ports elsewherePorts;
    elsewherePorts.events = [router](std::function<void(const QString&, const Json&)> sink) -> MultiDeviceRingWatcher::Remover {
        return listenToInboxStream(*router, &ChatInboxRouter::calls,
                                   [sink](const InboxEvent& event) { sink(event.kind, event.data); });
    };
    elsewherePorts.activeHere = [registry = &calls.registry()](const QString& callId) {
        return registry->sessions().contains(callId);
    };
    // This installation's device id as the account's chat client knows it (none: empty).
    elsewherePorts.deviceId = [chat = &session.chat()]() -> QCoro::Task<QString> {
        const std::optional<QString> id = co_await chat->senderDeviceId();
        co_return id.value_or(QString());
    };
    elsewherePorts.signalCallEnded = [intents](const QString& callId) { intents->signalCallEnded(callId); };
    _joinedElsewhere = std::make_unique<CallJoinedElsewhereWatcher>(std::move(elsewherePorts));
    _joinedElsewhere->start();

    _activeCalls = std::make_unique<ActiveCallStore>(ActiveCallStore::Ports{
        process.preferences, process.clock, [userId]() -> std::optional<QString> { return userId; },
        [backend](QString sessionId) { return backend.call(std::move(sessionId)); }});
    spawn(loadPendingRejoin(), "the call to offer again");

    // At sign-out the ring goes with the account: its window, card, ringtone and listener.
    CallListenerBootstrap* listener = _listener.get();
    CallJoinedElsewhereWatcher* elsewhere = _joinedElsewhere.get();
    _removers.push_back(session.teardown().add(AccountSlot::InboxRouterStop,
                                               [listener, elsewhere, ring](AccountSlotContext) -> QCoro::Task<void> {
        listener->stop();
        elsewhere->stop();
        ring->endWithAccount();
        co_return;
    }));
}

IncomingCalls::~IncomingCalls()
{
    _alive.invalidate();
    for (const std::function<void()>& remove : _removers)
        remove();
    // The ring first: it follows the watcher and asks the answer owner until it goes.
    _joinedElsewhere.reset();
    _listener.reset();
    _ring.reset();
    _engine = CallEngine{};
}

CallAnswerOwner& IncomingCalls::answers() { return *_answers; }
CallRingManager& IncomingCalls::ring() { return *_ring; }
CallEndRouter& IncomingCalls::endRouter() { return *_endRouter; }
CallListenerBootstrap& IncomingCalls::listener() { return *_listener; }
MultiDeviceRingWatcher& IncomingCalls::watcher() { return *_watcher; }
CallJoinedElsewhereWatcher& IncomingCalls::joinedElsewhere() { return *_joinedElsewhere; }

QCoro::Task<AcceptOutcome> IncomingCalls::acceptRing(bool video, std::optional<QString> callerAvatar, QString callerId,
                                                     QString callerName, std::optional<ChatRoom> room,
                                                     std::optional<QString> heldSessionId,
                                                     QList<ChatParticipant> participants, QString sessionId,
                                                     std::function<bool()> stillWanted)
{
    const AliveGuard alive = _alive.guard();
    if (heldSessionId && !heldSessionId->isEmpty() && _hold) {
        auto hold = _hold->hold(*heldSessionId);
        const bool held = co_await std::move(hold);
        if (!alive.isAlive())
            co_return AcceptOutcome{};
        if (held)
            _hold->resumeStore().heldSessionId = *heldSessionId;
    }
    _ring->onLocalIncomingCallAccepted(sessionId);
    auto answer = _answers->accept(sessionId, AcceptSurface::inApp, std::nullopt);
    const AcceptOutcome outcome = co_await std::move(answer);
    if (!alive.isAlive())
        co_return outcome;
    if (outcome.kind == AcceptOutcome::Kind::failed && _engine.overlay)
        _engine.overlay->showAcceptFailureToast(outcome.errorCode);
    if (stillWanted && !stillWanted()) {
        Json fields = Json::object();
        fields["outcome"] = acceptOutcomeName(outcome.kind).toStdString();
        incomingTrace(QStringLiteral("media"), QStringLiteral("accepted call abandoned: the ring screen is gone"),
                      sessionId, std::move(fields));
        flushCallTrace(true);
        co_return outcome;
    }
    if (outcome.kind != AcceptOutcome::Kind::joinable)
        co_return outcome;
    {
        Json fields = Json::object();
        fields["room"] = JsonRead::text(outcome.media, "room").value_or(QString()).toStdString();
        incomingTrace(QStringLiteral("media"), QStringLiteral("handing the accepted call to the call screen"),
                      sessionId, std::move(fields));
    }
    if (CallScreenNavigator* navigator = _engine.navigator.get()) {
        Json media = outcome.media.is_object() ? outcome.media : Json::object();
        media["session_id"] = sessionId.toStdString();
        auto open = navigator->openAcceptedCallIn(video, callerId, callerName, std::move(media), callerAvatar,
                                                  std::nullopt, std::move(room), std::move(participants));
        co_await std::move(open);
        if (!alive.isAlive())
            co_return outcome;
    }
    if (_engine.overlay)
        _engine.overlay->popIncomingCallRoute();
    co_return outcome;
}

void IncomingCalls::declineRing(const QString& sessionId)
{
    incomingTrace(QStringLiteral("decline"), QStringLiteral("callee declined"), sessionId);
    if (_host.stopRingtone)
        spawn(_host.stopRingtone(), "stop the ringtone on a decline");
    if (_engine.callKit)
        spawn(_engine.callKit->dismissLocally(sessionId), "hide the ring window on a decline");
    _ring->clearTrackedRing();
    if (_engine.overlay)
        _engine.overlay->popIncomingCallRoute();
    spawn(sendDecline(sessionId), "send a decline");
}

QCoro::Task<void> IncomingCalls::sendDecline(QString sessionId)
{
    SupabaseCallService* intents = &_calls.intents();
    const AliveGuard alive = _alive.guard();
    try {
        auto decline = intents->declineCallSession(sessionId);
        co_await std::move(decline);
    } catch (...) {
        if (!alive.isAlive())
            co_return;
        Json fields = Json::object();
        fields["detail"] = exceptionText(std::current_exception()).toStdString();
        incomingTrace(QStringLiteral("decline"), QStringLiteral("decline intent lost, the caller keeps ringing"),
                      sessionId, std::move(fields));
        flushCallTrace(true);
    }
}

ActiveCallStore& IncomingCalls::activeCalls() { return *_activeCalls; }

std::optional<Json> IncomingCalls::consumePendingRejoin()
{
    return std::exchange(_pendingRejoin, std::nullopt);
}

QCoro::Task<void> IncomingCalls::loadPendingRejoin()
{
    const AliveGuard alive = _alive.guard();
    auto load = _activeCalls->loadIfStillActive();
    std::optional<Json> pending = co_await std::move(load);
    if (alive.isAlive())
        _pendingRejoin = std::move(pending);
}

IncomingCalls& incomingCallsOf(AccountSession& session, const IncomingCallHost& host)
{
    if (IncomingCalls* made = session.part<IncomingCalls>())
        return *made;
    auto part = std::make_unique<IncomingCalls>(session, accountCallsOf(session), host);
    IncomingCalls& calls = *part;
    session.adopt(std::move(part));
    return calls;
}

IncomingCalls* madeIncomingCalls(AccountSession& session)
{
    return session.part<IncomingCalls>();
}

} // namespace tolvik
