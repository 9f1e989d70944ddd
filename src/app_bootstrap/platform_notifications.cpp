#include "app_bootstrap/platform_notifications.h"

#include "app_bootstrap/incoming_call_install.h"

#include "app_bootstrap/window/main_notification_window.h"
#include "app_bootstrap/notification_channel.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/notifications/notification_handler_service.h"
#include "services/session/account_session.h"
#include "services/calls/call_handoff_ports.h"
#include "services/calls/call_rings.h"
#include "services/notifications/fcm_service.h"
#include "services/notifications/local_notification_service.h"
#include "services/notifications/realtime_notification_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace tolvik {
namespace {

const QLoggingCategory& platformNotificationsLog()
{
    return logCategory("notifications.startup");
}

// The current session when it is `userId`'s.
AccountSession* platformSessionOf(const CurrentAccountSession& current, const QString& userId)
{
    AccountSession* session = current ? current() : nullptr;
    return session && session->userId() == userId ? session : nullptr;
}

QCoro::Task<void> platformInitializeRealtime(CurrentAccountSession current, QString userId)
{
    if (AccountSession* session = platformSessionOf(current, userId))
        co_await RealtimeNotificationService::of(*session).initialize(std::move(userId));
}

QCoro::Task<void> platformUnsubscribeRealtime(CurrentAccountSession current)
{
    if (AccountSession* session = current ? current() : nullptr)
        co_await RealtimeNotificationService::of(*session).unsubscribeChannels();
}

QCoro::Task<void> platformInitializeListener(CurrentAccountSession current, QString userId)
{
    if (AccountSession* session = platformSessionOf(current, userId)) {
        attachListenerRingPorts(*session);
        co_await SupabaseListenerService::of(*session).initialize(std::move(userId));
    }
}

QCoro::Task<void> platformInitializePush(CurrentAccountSession current, QString userId)
{
    if (AccountSession* session = platformSessionOf(current, userId))
        co_await FCMService::of(*session).initializeFCM(std::move(userId));
}

QCoro::Task<void> platformDisposeListener(CurrentAccountSession current)
{
    if (AccountSession* session = current ? current() : nullptr)
        co_await SupabaseListenerService::of(*session).dispose();
}

PlatformNotificationPorts platformWithDefaults(PlatformNotificationPorts ports)
{
    if (!ports.initializeBanners)
        ports.initializeBanners = [] { return LocalNotificationService::instance().initialize(); };
    if (!ports.requestPermissions)
        ports.requestPermissions = [] { return LocalNotificationService::instance().requestPermissions(); };
    if (!ports.registerForPush)
        ports.registerForPush = [current = ports.session](QString userId) {
            if (AccountSession* session = platformSessionOf(current, userId))
                spawn(FCMService::of(*session).registerForPush(std::move(userId)), "push registration");
        };
    if (!ports.initializeRealtime)
        ports.initializeRealtime = [current = ports.session](QString userId) {
            return platformInitializeRealtime(current, std::move(userId));
        };
    if (!ports.initializeListener)
        ports.initializeListener = [current = ports.session](QString userId) {
            return platformInitializeListener(current, std::move(userId));
        };
    if (!ports.initializeTapRouting)
        ports.initializeTapRouting = [] { return NotificationHandlerService::instance().initialize(); };
    return ports;
}

// Both run at once; the first failure is raised once both are done.
QCoro::Task<void> platformSideBySide(QCoro::Task<void> first, QCoro::Task<void> second)
{
    std::exception_ptr failure;
    try {
        co_await std::move(first);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await std::move(second);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> platformStartStack(QString userId, NotificationStack stack, PlatformNotificationPorts ports)
{
    Q_UNUSED(stack);
    co_await ports.initializeBanners();
    // Asked before push registration starts; a refusal stops neither.
    co_await ports.requestPermissions();
    ports.registerForPush(userId);
    QCoro::Task<void> realtime = ports.initializeRealtime(userId);
    QCoro::Task<void> listener = ports.initializeListener(userId);
    co_await platformSideBySide(std::move(realtime), std::move(listener));
}

} // namespace

QCoro::Task<void> initializePlatformNotifications(QString userId, PlatformNotificationPorts ports)
{
    co_await platformStartStack(std::move(userId), NotificationStack::desktop, platformWithDefaults(std::move(ports)));
}

QCoro::Task<bool> runSignedInNotifications(QString userId, ChatNotifier& chat,
                                           std::function<QCoro::Task<void>()> checkSharedContent,
                                           PlatformNotificationPorts ports)
{
    QPointer<ChatNotifier> held(&chat);
    ports = platformWithDefaults(std::move(ports));
    try {
        QCoro::Task<void> stack = initializePlatformNotifications(userId, ports);
        QCoro::Task<void> taps = ports.initializeTapRouting();
        co_await platformSideBySide(std::move(stack), std::move(taps));
    } catch (...) {
        logCaughtFailure(platformNotificationsLog(), "starting the desktop notifications");
        // The early handler keeps holding entry calls; push still starts for this user.
        reinitializePush(ports.session, userId);
        co_return false;
    }
    if (!held)
        co_return false;
    completeSignedInNotifications(*held, std::move(checkSharedContent));
    co_return true;
}

void installNotificationHandoffs(CurrentAccountSession session)
{
    CallHandoffPorts& ports = CallHandoffPorts::installed();
    if (!ports.unsubscribeNotificationChannels)
        ports.unsubscribeNotificationChannels = [session] { return platformUnsubscribeRealtime(session); };
    if (!ports.disposeRealtimeListener)
        ports.disposeRealtimeListener = [session] { return platformDisposeListener(session); };
    if (!ports.initNotificationChannels)
        ports.initNotificationChannels = [session](QString userId) {
            return platformInitializeRealtime(session, std::move(userId));
        };
    if (!ports.initRealtimeListener)
        ports.initRealtimeListener = [session](QString userId) {
            return platformInitializeListener(session, std::move(userId));
        };
    if (!ports.registerForPush)
        ports.registerForPush = [session](QString userId) { return platformInitializePush(session, std::move(userId)); };
}

} // namespace tolvik
