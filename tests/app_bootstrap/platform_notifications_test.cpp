#include "app_bootstrap/platform_notifications.h"

#include "app_bootstrap/notification_channel.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/state_container.h"
#include "services/calls/call_handoff_ports.h"
#include "utils/async/completer.h"

#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

struct PlatformStackRecorder
{
    QStringList log;
    bool permission = true;
    bool realtimeFails = false;
    Completer<void> listenerDone;

    PlatformNotificationPorts ports()
    {
        PlatformNotificationPorts p;
        p.initializeBanners = [this]() -> QCoro::Task<void> {
            log.append(QStringLiteral("banners"));
            co_return;
        };
        p.requestPermissions = [this]() -> QCoro::Task<bool> {
            log.append(QStringLiteral("permission"));
            co_return permission;
        };
        p.registerForPush = [this](QString userId) { log.append(QStringLiteral("push ") + userId); };
        p.initializeRealtime = [this](QString userId) -> QCoro::Task<void> {
            log.append(QStringLiteral("realtime ") + userId);
            if (realtimeFails)
                throw std::runtime_error("gateway down");
            co_return;
        };
        p.initializeListener = [this](QString userId) -> QCoro::Task<void> {
            log.append(QStringLiteral("listener ") + userId);
            co_await listenerDone.task();
            log.append(QStringLiteral("listener done"));
        };
        p.initializeTapRouting = [this]() -> QCoro::Task<void> {
            log.append(QStringLiteral("taps"));
            co_return;
        };
        return p;
    }
};

TEST(PlatformNotifications, TheDesktopStackStartsInOrderAndWaitsForBothRealtimeServices)
{
    PlatformStackRecorder stack;
    stack.permission = false;
    auto task = initializePlatformNotifications(QStringLiteral("me"), stack.ports());
    EXPECT_EQ(stack.log, (QStringList{"banners", "permission", "push me", "realtime me", "listener me"}))
        << "a refused permission stops neither the registration nor the realtime services";
    EXPECT_FALSE(task.isReady()) << "the listener has not completed";
    stack.listenerDone.complete();
    test::waitForTask(std::move(task));
    EXPECT_EQ(stack.log.last(), QStringLiteral("listener done"));
}

TEST(PlatformNotifications, AFailedStackLeavesTheEarlyHandlerInPlace)
{
    test::RecordingHostChannels host;
    StateContainer container;
    PlatformStackRecorder stack;
    stack.realtimeFails = true;
    stack.listenerDone.complete();
    NotificationChannel::instance().setMethodHandler(nullptr);
    resetSignedInNotificationsForTesting();
    const bool started = test::waitForTask(runSignedInNotifications(
        QStringLiteral("me"), ChatNotifier::of(container), []() -> QCoro::Task<void> { co_return; }, stack.ports()));
    EXPECT_FALSE(started);
    EXPECT_TRUE(stack.log.contains(QStringLiteral("listener me"))) << "the other side still ran";
    EXPECT_FALSE(NotificationChannel::instance().hasMethodHandler());
}

TEST(PlatformNotifications, TheDispatcherIsInstalledOnceAndStaysAcrossSignInChanges)
{
    test::RecordingHostChannels host;
    host.answer(QStringLiteral("tolvik/notifications"), QString(), Json());
    StateContainer container;
    PlatformStackRecorder stack;
    stack.listenerDone.complete();
    resetSignedInNotificationsForTesting();
    registerEarlyNotificationChannelHandler();
    EXPECT_EQ(test::waitForTask(NotificationChannel::instance().deliver(QStringLiteral("somethingNew"))), Json())
        << "the early handler answers without a value";

    const auto check = []() -> QCoro::Task<void> { co_return; };
    EXPECT_TRUE(test::waitForTask(
        runSignedInNotifications(QStringLiteral("me"), ChatNotifier::of(container), check, stack.ports())));
    EXPECT_EQ(test::waitForTask(NotificationChannel::instance().deliver(QStringLiteral("somethingNew"))), Json(false))
        << "the full dispatcher answers false";
    const int readyAfterInstall = int(host.callsTo(QStringLiteral("tolvik/notifications"), QStringLiteral("appReady")).size());
    EXPECT_EQ(readyAfterInstall, 1);

    // Signing out and in again as the same user: the realtime services are bound again, the dispatcher stays.
    installNotificationHandoffs({});
    CallHandoffPorts& handoffs = CallHandoffPorts::installed();
    EXPECT_TRUE(handoffs.unsubscribeNotificationChannels && handoffs.disposeRealtimeListener
                && handoffs.initNotificationChannels && handoffs.initRealtimeListener && handoffs.registerForPush);
    EXPECT_TRUE(test::waitForTask(
        runSignedInNotifications(QStringLiteral("me"), ChatNotifier::of(container), check, stack.ports())));
    EXPECT_EQ(host.callsTo(QStringLiteral("tolvik/notifications"), QStringLiteral("appReady")).size(),
              readyAfterInstall)
        << "not installed a second time";
    EXPECT_EQ(test::waitForTask(NotificationChannel::instance().deliver(QStringLiteral("somethingNew"))), Json(false));
}

} // namespace
} // namespace tolvik
