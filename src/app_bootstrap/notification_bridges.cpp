#include "app_bootstrap/notification_bridges.h"

#include "app_bootstrap/notification_channel.h"
#include "app_bootstrap/call_engine_ports.h"
#include "app_bootstrap/incoming_call_install.h"
#include "app_bootstrap/platform_notifications.h"
#include "app_bootstrap/startup_steps.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/startup/supabase_ready.h"
#include "providers/calls/account_calls.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/notifications/account_notifications.h"
#include "providers/notifications/alert_presenter.h"
#include "providers/notifications/app_action_transport.h"
#include "providers/notifications/badge_providers.h"
#include "providers/notifications/banner_responses.h"
#include "providers/notifications/call_system_actions.h"
#include "providers/notifications/notification_actions.h"
#include "providers/notifications/notification_handler_service.h"
#include "core/notifications/desktop_notifications.h"
#include "platform/linux/linux_notification_host.h"
#include "providers/state/listen.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/auth/process_sign_in.h"
#include "services/calls/supabase_call_service.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/chat/chat_service.h"
#include "screens/incoming_call/ring_window_call_kit.h"
#include "services/calls/call_backend_client.h"
#include "models/calls/call_engine.h"
#include "services/calls/call_rings.h"
#include "services/notifications/app_badge_service.h"
#include "services/notifications/background_session.h"
#include "services/notifications/local_notification_service.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "widgets/alerts/banner_reply_window.h"
#include "widgets/alerts/in_app_alerts.h"
#include "services/calls/call_audio_service.h"
#include "services/device/app_permission_service.h"
#include "utils/time/clock.h"
#include "widgets/alerts/message_sound.h"
#include "widgets/routing/router_view.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

namespace tolvik {

namespace {

// The in-app alert slot is the process's: one tap handler at a time, the latest account's.
void setNotificationBridgesInAppTap(std::function<void(const AlertFrame&)> onTap)
{
    static QMetaObject::Connection tap;
    QObject::disconnect(tap);
    tap = QObject::connect(&InAppAlerts::instance(), &InAppAlerts::tapped, &InAppAlerts::instance(),
                           [onTap = std::move(onTap)](const AlertFrame& frame) { onTap(frame); });
}

// A call session as the signed-in account's client reads it; none while no account is bound.
std::function<QCoro::Task<std::optional<Json>>(QString)> notificationBridgesLookupCall(
    std::function<AccountSession*()> current)
{
    return [current = std::move(current)](QString sessionId) -> QCoro::Task<std::optional<Json>> {
        // The signed-in account's token, read before the first wait.
        AccountSession* session = current ? current() : nullptr;
        if (!session)
            co_return std::nullopt;
        const CallBackendClient client(session->credentials().currentToken);
        co_return co_await client.call(std::move(sessionId));
    };
}

// The host's call actions; an ended call is announced on the window's account's call intents,
// and an invitation the host showed is marked on the current account's call listener.
CallSystemActionPorts notificationBridgesCallActions(StateContainer* state, std::function<AccountSession*()> current)
{
    CallSystemActionPorts ports;
    // Host calls before sign-in: early call actions wait for the sign-in client, then act for its
    // user (the account may not be bound yet).
    ports.waitForReady = [] { return supabase_ready::waitForSupabaseReady(); };
    ports.signedInUserId = [] { return process_sign_in::userId(); };
    ports.lookupCall = notificationBridgesLookupCall(current);
    ports.markCallInvitationAsProcessed = [current = std::move(current)](QString key) {
        if (AccountSession* session = current ? current() : nullptr)
            SupabaseListenerService::of(*session).markCallInvitationAsProcessed(key);
    };
    if (state) {
        QPointer<StateContainer> window(state);
        ports.signalCallEnded = [window](QString sessionId) {
            if (!window)
                return;
            if (SupabaseCallService* intents = callIntentsOf(*window))
                intents->signalCallEnded(sessionId);
        };
    }
    return ports;
}

} // namespace

void attachNotificationBridges(std::function<AccountSession*()> session)
{
    static bool attached = false;
    if (attached)
        return;
    attached = true;
    // Quick actions speak through the chat of the account signed in when they run; one that comes
    // before any account is bound waits for it.
    AppActionTransportPorts actions;
    actions.chat = [session]() -> ChatService* {
        AccountSession* current = session ? session() : nullptr;
        return current ? &current->chat() : nullptr;
    };
    // Replies from a banner carry the signed-in user's "display_name".
    actions.displayName = []() -> QString {
        const std::optional<AuthSession> session = process_sign_in::session();
        if (!session || !session->user)
            return {};
        const std::optional<QString> name = JsonRead::text(session->user->userMetadata, "display_name");
        return name.value_or(QString());
    };
    AppActionTransport::attach(std::move(actions));
    // A banner's action may run before any account is bound: the process's sign-in answers.
    NotificationActions::attachSignedInUser([] { return process_sign_in::userId(); });
    const auto backgroundToken = [] {
        return backgroundAccessToken(BackgroundSignIn{[] { return process_sign_in::session(); },
                                                      [] { return process_sign_in::refresh(); }});
    };
    NotificationActions::attachBackgroundToken(backgroundToken);
    // A tapped call rings for the sign-in's user, even before its account is bound (it waits).
    NotificationHandlerService::instance().attachSignIn([] { return process_sign_in::ready(); },
                                                        [] { return process_sign_in::userId(); },
                                                        notificationBridgesLookupCall(session));
    BannerResponsePorts responses;
    responses.currentToken = [] { return process_sign_in::currentToken(); };
    responses.backgroundToken = backgroundToken;
    responses.promptReply = [](QString payload, int bannerId) { openBannerReply(payload, bannerId); };
    responses.meetingCaptureTap = [session](const QString& payload) {
        AccountSession* current = session ? session() : nullptr;
        return current ? MeetingCaptureService::of(*current).notices().handleNotificationTap(payload) : true;
    };
    // The incoming call's banner answers or declines the ring it shows.
    responses.callRing = [](const DesktopNotificationResponse& response) {
        auto* ringLayer = dynamic_cast<RingWindowCallKit*>(CallEngine::installed().callKit.get());
        return ringLayer && ringLayer->handleNotificationResponse(response);
    };
    // A tapped banner brings the window back, as the user asked for the app.
    responses.showWindow = [] {
        if (RouterView* router = TolvikApp::routerHandle())
            startup_steps::showAndFocus(router->window());
    };
    BannerResponses::attach(std::move(responses));

    // The message and call sounds play through Qt Multimedia where this build has it; the
    // ringtone's safety stops run on the process scheduler, and it asks the host whether
    // the machine is silent before it rings.
    CallAudioService::instance().configure([]() -> Scheduler& { return Scheduler::instance(); },
                                           [] { return SilentModeService::instance().isSilent(); });
    if (QtMessageSoundSink::available()) {
        static QtMessageSoundSink sink;
        CallAudioService::instance().setMessageSoundSink(&sink);
        // The players go while Qt Multimedia is still there: released at exit, after its sample
        // cache, a player that has played aborts the process.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                         [] { CallAudioService::instance().setMessageSoundSink(nullptr); });
    }
    CallSystemActions::setProcessPorts(notificationBridgesCallActions(nullptr, session));
    registerEarlyNotificationChannelHandler();
    installCallEnginePorts(session);
    installIncomingCalls(session, &LinuxNotificationHost::instance());
    installNotificationHandoffs(std::move(session));
}

std::function<void()> resetInAppAlertsAtSignOut(InAppAlerts& alerts, AccountSlots& slots)
{
    QPointer<InAppAlerts> guard(&alerts);
    return slots.add(AccountSlot::NotificationPayloadsClear, [guard](AccountSlotContext) -> QCoro::Task<void> {
        if (guard)
            guard->resetForSignOut();
        co_return;
    });
}

BannerReplyWindow* openBannerReply(const QString& payload, int bannerId)
{
    BannerReplyWindow* window = BannerReplyWindow::open();
    QPointer<BannerReplyWindow> guard(window);
    QObject::connect(window, &BannerReplyWindow::sendRequested, window, [guard, payload, bannerId](const QString& text) {
        Json args = Json::object();
        args["room_id"] = roomOfPayload(payload).value_or(QString()).toStdString();
        args["reply_text"] = text.toStdString();
        if (const std::optional<QString> recipient = recipientOfPayload(payload))
            args["recipient_id"] = recipient->toStdString();
        spawn([](QPointer<BannerReplyWindow> replying, Json arguments, int banner) -> QCoro::Task<void> {
            const bool sent = co_await NotificationActions::fromDelegate(QStringLiteral("handleInlineReply"),
                                                                        std::move(arguments));
            if (sent && banner != 0)
                co_await LocalNotificationService::instance().cancelActive(banner);
            if (replying)
                replying->showOutcome(sent);
        }(guard, std::move(args), bannerId), "a banner reply");
    });
    return window;
}

void feedDashboardBadge(StateContainer& state, QObject* owner)
{
    StateContainer* container = &state;
    listen(state.read(attentionOpenCountProvider), owner,
           [container](int open) { container->read(dashboardBadgeCountProvider).setState(open); }, true);
}

void startSignedInAlerts(const QString& userId, StateContainer& state, QObject* owner)
{
    // The account's presenter lives and stops with its session (at the inbox's stop on sign-out).
    if (AccountSession* session = sessionOf(state); session && session->userId() == userId) {
        AccountNotifications& notifications = accountNotificationsOf(*session);
        AlertPresenterPorts ports = notifications.alertPorts();
        ports.banners = &LocalNotificationService::instance();
        ports.openAlert = [](AlertFrame frame) { return NotificationHandlerService::instance().openAlert(std::move(frame)); };
        ports.dismissInApp = [] { InAppAlerts::instance().dismiss(); };
        ports.setInAppTap = setNotificationBridgesInAppTap;
        AlertPresenter& presenter = notifications.alerts();
        presenter.setPorts(std::move(ports));
        presenter.attachDeviceClears();
        presenter.start(userId);
    } else {
        qCWarning(logCategory("notifications.presenter")) << "no session of the signed-in user: its alerts are not shown";
    }
    // One listener per window for the life of its root view.
    static QPointer<QObject> listening;
    if (listening == owner)
        return;
    listening = owner;
    QPointer<StateContainer> window(&state);
    CallSystemActions::setProcessPorts(notificationBridgesCallActions(&state, [window]() -> AccountSession* {
        return window ? window->session() : nullptr;
    }));
    StateContainer* container = &state;
    // The window's account puts the count on the icon; one that left cleared its own.
    listen(state.read(appBadgeCountProvider), owner, [container](int count) {
        if (AccountSession* session = container->session())
            accountNotificationsOf(*session).badge().updateBadgeCount(count);
    }, true);
    feedDashboardBadge(state, owner);
    listen(state.read(navBadgeCountsProvider), owner,
           [container](const QMap<QString, int>& counts) { container->read(shownNavBadgeCountsProvider).show(counts); },
           true);
}

} // namespace tolvik
