#include "app_bootstrap/incoming_call_install.h"

#include "app_bootstrap/startup_steps.h"
#include "app_bootstrap/startup/startup_hooks.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/notifications/desktop_notifications.h"
#include "providers/calls/account_calls.h"
#include "providers/calls/incoming_calls.h"
#include "providers/notifications/account_notifications.h"
#include "providers/notifications/call_system_actions.h"
#include "providers/notifications/notification_handler_service.h"
#include "screens/incoming_call/incoming_call_screen.h"
#include "screens/incoming_call/ring_surfaces.h"
#include "screens/incoming_call/ring_window_call_kit.h"
#include "services/calls/active_call_store.h"
#include "services/calls/call_answer_owner.h"
#include "services/calls/call_audio_service.h"
#include "services/calls/call_end_router.h"
#include "services/calls/call_handoff_ports.h"
#include "services/calls/call_ring_manager.h"
#include "services/calls/call_ring_watchers.h"
#include "services/calls/call_surfaces.h"
#include "services/calls/last_left_session_store.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "services/calls/supabase_call_service.h"
#include "services/calls/call_rings.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "widgets/routing/router_view.h"

#include <QWidget>

namespace tolvik {
namespace {

using CurrentIncoming = std::function<IncomingCalls*()>;

QWidget* incomingMainWindow()
{
    RouterView* router = TolvikApp::routerHandle();
    return router ? router->window() : nullptr;
}

bool incomingAppInFront()
{
    const QWidget* window = incomingMainWindow();
    return window && window->isVisible() && !window->isMinimized() && window->isActiveWindow();
}

// A ring brings a shown window forward; a hidden or minimised one stays where it is, and the
// ring window rings instead.
void incomingRaiseShownWindow()
{
    QWidget* window = incomingMainWindow();
    if (!window || !window->isVisible() || window->isMinimized())
        return;
    window->raise();
    window->activateWindow();
}

// The user asked for the app: it comes back even from hidden or minimised (Wayland may keep
// the focus where it is).
void incomingShowWindow()
{
    startup_steps::showAndFocus(incomingMainWindow());
}

// The engine's members over whichever account is signed in now.
class CurrentAnswers final : public CallAnswerCoordinator
{
public:
    explicit CurrentAnswers(CurrentIncoming current) : _current(std::move(current)) {}
    QCoro::Task<AcceptOutcome> accept(QString sessionId, AcceptSurface surface,
                                      std::optional<QString> callKitUuid) override
    {
        IncomingCalls* calls = _current();
        if (!calls)
            co_return AcceptOutcome{};
        co_return co_await calls->answers().accept(std::move(sessionId), surface, std::move(callKitUuid));
    }
    void abandon(QString callId) override
    {
        if (IncomingCalls* calls = _current())
            calls->answers().abandon(std::move(callId));
    }
    bool isAccepting(const QString& callId) const override
    {
        IncomingCalls* calls = _current();
        return calls && calls->answers().isAccepting(callId);
    }
    QSet<QString> answeredWithin() const override
    {
        IncomingCalls* calls = _current();
        return calls ? calls->answers().answeredWithin() : QSet<QString>{};
    }

private:
    CurrentIncoming _current;
};

class CurrentRing final : public SystemCallManager
{
public:
    explicit CurrentRing(CurrentIncoming current) : _current(std::move(current)) {}
    QCoro::Task<void> applyCallStandDown(QString sessionId, QString eventType, QString carrier) override
    {
        if (IncomingCalls* calls = _current())
            co_await calls->ring().applyCallStandDown(std::move(sessionId), std::move(eventType), std::move(carrier));
    }
    void onLocalIncomingCallAccepted(QString sessionId) override
    {
        if (IncomingCalls* calls = _current())
            calls->ring().onLocalIncomingCallAccepted(std::move(sessionId));
    }
    bool presentsRing(const QString& sessionId) const override
    {
        IncomingCalls* calls = _current();
        return calls && calls->ring().presentsRing(sessionId);
    }
    QCoro::Task<void> showIncomingCall(Json data, bool video, ChatRoom room, CallInvitation invitation,
                                       QList<ChatParticipant> participants, QString sessionId) override
    {
        if (IncomingCalls* calls = _current())
            co_await calls->ring().showIncomingCall(std::move(data), video, std::move(room), std::move(invitation),
                                                    std::move(participants), std::move(sessionId));
    }
    void dismissIncomingCallBySession(QString sessionId) override
    {
        if (IncomingCalls* calls = _current())
            calls->ring().dismissIncomingCallBySession(std::move(sessionId));
    }
    void clearTrackedRing() override
    {
        if (IncomingCalls* calls = _current())
            calls->ring().clearTrackedRing();
    }
    void resetCallScreenFlag() override
    {
        if (IncomingCalls* calls = _current())
            calls->ring().resetCallScreenFlag();
    }
    void rememberCallOver(QString callId) override
    {
        if (IncomingCalls* calls = _current())
            calls->ring().rememberCallOver(std::move(callId));
    }
    bool isCallOver(const QString& callId) const override
    {
        IncomingCalls* calls = _current();
        return calls && calls->ring().isCallOver(callId);
    }
    std::optional<Json> consumePendingRejoin() override
    {
        IncomingCalls* calls = _current();
        return calls ? calls->consumePendingRejoin() : std::nullopt;
    }
    void clearPersistedCall() override
    {
        if (IncomingCalls* calls = _current())
            calls->activeCalls().clear();
    }

private:
    CurrentIncoming _current;
};

class CurrentEndRouter final : public CallKitEndRouter
{
public:
    explicit CurrentEndRouter(CurrentIncoming current) : _current(std::move(current)) {}
    QCoro::Task<CallKitEndVerb> route(std::optional<QString> sessionId, QString callKitId) override
    {
        IncomingCalls* calls = _current();
        if (!calls)
            co_return CallKitEndVerb::none;
        co_return co_await calls->endRouter().route(std::move(sessionId), std::move(callKitId));
    }
    void noteRingShown(QString callKey) override
    {
        if (IncomingCalls* calls = _current())
            calls->endRouter().noteRingShown(std::move(callKey));
    }
    void noteHandledElsewhere(QString callId) override
    {
        if (IncomingCalls* calls = _current())
            calls->endRouter().noteHandledElsewhere(std::move(callId));
    }

private:
    CurrentIncoming _current;
};

// The ring card's actions over the account signed in when the ring showed.
class AccountRingActions final : public IncomingRingActions
{
public:
    explicit AccountRingActions(CurrentIncoming current) : _current(std::move(current)) {}
    QCoro::Task<AcceptOutcome> accept(IncomingRing ring, std::function<bool()> stillWanted) override
    {
        IncomingCalls* calls = _current();
        if (!calls)
            co_return AcceptOutcome{};
        std::optional<ChatRoom> room;
        if (!ring.roomId.isEmpty()) {
            ChatRoom known = callPlaceholderRoom(ring.roomId, ring.roomName.isEmpty() ? std::nullopt
                                                                                      : std::optional(ring.roomName),
                                                 ring.invitation.callerId);
            known.type = ring.directRoom ? ChatRoomType::direct : ChatRoomType::group;
            room = known;
        }
        auto answer = calls->acceptRing(ring.video, ring.invitation.callerAvatar, ring.invitation.callerId,
                                        ring.invitation.callerName, std::move(room), ring.heldSessionId,
                                        ring.participants, ring.sessionId, std::move(stillWanted));
        co_return co_await std::move(answer);
    }
    void decline(const QString& sessionId) override
    {
        if (IncomingCalls* calls = _current())
            calls->declineRing(sessionId);
    }
    void cancelAnswer(const QString& sessionId) override
    {
        if (IncomingCalls* calls = _current()) {
            calls->answers().abandon(sessionId);
            calls->ring().clearTrackedRing();
        }
    }

private:
    CurrentIncoming _current;
};

} // namespace

void installIncomingCalls(std::function<AccountSession*()> session, DesktopNotifications* notifications)
{
    CallEngine& engine = CallEngine::installed();
    if (engine.answers)
        return;
    // The host's members point back at the engine's process parts through this shared slot.
    auto host = std::make_shared<IncomingCallHost>();
    const CurrentIncoming current = [session, host]() -> IncomingCalls* {
        AccountSession* signedIn = session ? session() : nullptr;
        return signedIn ? &incomingCallsOf(*signedIn, *host) : nullptr;
    };
    const CurrentIncoming made = [session]() -> IncomingCalls* {
        AccountSession* signedIn = session ? session() : nullptr;
        return signedIn ? madeIncomingCalls(*signedIn) : nullptr;
    };

    RingWindowCallKit::Ports ringLayer{Clock::instance(), Scheduler::instance(), Preferences::instance(), notifications,
                                       {}, {}, {}, incomingShowWindow};
    ringLayer.noteRingShown = [current](QString key) {
        if (IncomingCalls* calls = current())
            calls->endRouter().noteRingShown(std::move(key));
    };
    ringLayer.sendDecline = [session](QString callId) -> QCoro::Task<void> {
        if (AccountSession* signedIn = session ? session() : nullptr)
            co_await accountCallsOf(*signedIn).intents().declineCallSession(std::move(callId));
    };
    // The ring window's and banner's choices go the way the system call interface's do; the
    // in-app card goes first, so the answer has one surface.
    ringLayer.onAction = [](Json action) {
        if (CallOverlayPresenter* overlay = CallEngine::installed().overlay.get())
            overlay->popIncomingCallRoute();
        if (action.value("action", std::string()) == "answer")
            incomingShowWindow();
        spawn(CallSystemActions::instance().handleCallKitAction(std::move(action)), "a ring window choice");
    };
    auto callKit = std::make_shared<RingWindowCallKit>(std::move(ringLayer));

    RingCardPresenter::Ports cardPorts;
    cardPorts.window = incomingMainWindow;
    cardPorts.actions = [current]() -> std::shared_ptr<IncomingRingActions> {
        if (!current())
            return nullptr;
        return std::make_shared<AccountRingActions>(current);
    };
    cardPorts.selfId = [session]() -> QString {
        AccountSession* signedIn = session ? session() : nullptr;
        return signedIn ? signedIn->userId() : QString();
    };
    cardPorts.resetCallScreenFlag = [made] {
        if (IncomingCalls* calls = made())
            calls->ring().resetCallScreenFlag();
    };
    auto overlay = std::make_shared<RingCardPresenter>(std::move(cardPorts));
    auto navigator = std::make_shared<CallPagesNavigator>(CallPagesNavigator::Ports{
        Clock::instance(), incomingMainWindow,
        [made](QString id) {
            if (IncomingCalls* calls = made())
                calls->answers().abandon(std::move(id));
        },
        [](CallStart start) -> QCoro::Task<void> {
            if (CallSurfaces* surfaces = CallSurfaces::installed())
                co_await surfaces->startCall(std::move(start));
        }});

    host->callKit = callKit;
    host->overlay = overlay;
    host->navigator = navigator;
    host->startRingtone = [] { return CallAudioService::instance().startRingtone(); };
    host->stopRingtone = [] { return CallAudioService::instance().stopRingtone(); };
    host->appInFront = incomingAppInFront;
    host->wakeWindow = incomingRaiseShownWindow;
    host->markMissed = [](AccountSession& account, const QString& roomId) {
        accountNotificationsOf(account).missedCalls().markMissed(roomId);
    };

    engine.callKit = callKit;
    engine.overlay = overlay;
    engine.navigator = navigator;
    engine.answers = std::make_shared<CurrentAnswers>(current);
    engine.systemCalls = std::make_shared<CurrentRing>(current);
    engine.endRouter = std::make_shared<CurrentEndRouter>(current);

    CallHandoffPorts& ports = CallHandoffPorts::installed();
    if (!ports.stopCallListener)
        ports.stopCallListener = [made]() -> QCoro::Task<void> {
            if (IncomingCalls* calls = made())
                calls->listener().stop();
            co_return;
        };
    if (!ports.callPageActive)
        ports.callPageActive = [] {
            const CallSurfaces* surfaces = CallSurfaces::installed();
            return surfaces && surfaces->hasActiveSessions();
        };
    if (!ports.voiceCallActive)
        ports.voiceCallActive = [] { return false; };
    if (!ports.answeredAt)
        ports.answeredAt = [made]() -> QHash<QString, Instant> {
            IncomingCalls* calls = made();
            return calls ? calls->answers().claims() : QHash<QString, Instant>{};
        };
    if (!ports.signedIn)
        ports.signedIn = [session] { return session && session() != nullptr; };
    if (!ports.rememberLastLeft)
        ports.rememberLastLeft = [](const QString& callId, int otherActive, Instant) {
            LastLeftSessionStore::set(callId, otherActive);
        };
    if (!ports.consumePendingRejoin)
        ports.consumePendingRejoin = [made]() -> std::optional<Json> {
            IncomingCalls* calls = made();
            return calls ? calls->consumePendingRejoin() : std::nullopt;
        };
    if (!ports.signalCallBusy)
        ports.signalCallBusy = [session](QString sessionId) -> QCoro::Task<void> {
            if (AccountSession* signedIn = session ? session() : nullptr)
                accountCallsOf(*signedIn).intents().signalCallBusy(sessionId);
            co_return;
        };

    StartupHooks& hooks = StartupHooks::instance();
    if (!hooks.startCallListener)
        hooks.startCallListener = [current](const QString& userId, std::function<void(const CallSignal&)> onSignal) {
            if (IncomingCalls* calls = current())
                calls->listener().start(std::move(onSignal), userId);
        };
}

void attachListenerRingPorts(AccountSession& session)
{
    SupabaseListenerPorts ports;
    ports.presentCall = [](Json payload) {
        return NotificationHandlerService::instance().handleCallNotificationTap(std::move(payload));
    };
    ports.wakeScreen = []() -> QCoro::Task<void> {
        incomingRaiseShownWindow();
        co_return;
    };
    Preferences* preferences = &session.process().preferences;
    Clock* clock = &session.process().clock;
    ports.wasRecentlyShown = [preferences, clock](QString sessionId) -> QCoro::Task<bool> {
        co_return CallShownRegistry::wasRecentlyShown(*preferences, sessionId, clock->now().millis());
    };
    SupabaseListenerService::of(session).setPorts(
        realtimeListenerPorts(session.gateway(), session.inboxRouter(), session.unreadCounts(), std::move(ports)));
}

} // namespace tolvik
