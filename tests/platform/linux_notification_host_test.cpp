#include "platform/linux/linux_notification_host.h"

#include "support/pump_until.h"
#include "support/fakes/stub_notification_server.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDBusConnectionInterface>

namespace tolvik {
namespace {

Json linuxHostChatPost(const char* id, const char* title)
{
    return Json::parse(std::string(R"({"id":")") + id + R"(","title":")" + title + R"(","subtitle":"Design",)"
                       R"("body":"a < b","thread":"r1","sound":true,"interruption":"active","category":"CHAT_REPLY",)"
                       R"("info":{"payload":"chat:r1:m1::me","room_id":"r1"}})");
}

struct LinuxNotificationHostTest : ::testing::Test
{
    test::PrivateBus bus;
    test::StubNotificationServer server;

    void SetUp() override
    {
        if (bus.address.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
    }

    // Named connections outlive the test unless dropped; the stub must not stay registered.
    QDBusConnection connect(const QString& name)
    {
        _names << name;
        return bus.connect(name);
    }

    void TearDown() override
    {
        for (const QString& name : _names)
            QDBusConnection::disconnectFromBus(name);
    }

    QStringList _names;

    void serve(QDBusConnection connection)
    {
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
};

TEST_F(LinuxNotificationHostTest, PostsReplacesAnswersActionsAndCloses)
{
    serve(connect(QStringLiteral("stub-server")));
    LinuxNotificationHost host(connect(QStringLiteral("host")));
    QList<DesktopNotificationResponse> responses;
    test::waitForTask(host.initialize([&](const DesktopNotificationResponse& r) { responses << r; }));
    EXPECT_TRUE(test::waitForTask(host.requestPermissions()));

    test::waitForTask(host.handle(QStringLiteral("postAlert"), linuxHostChatPost("5", "Asha")));
    ASSERT_EQ(server.notified.size(), 1);
    const auto first = server.notified.front();
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, "Asha");
    EXPECT_EQ(first.body, "Design\na < b"); // no markup capability: sent as is
    EXPECT_EQ(first.actions, (QStringList{"default", "Open", "mark_as_read", "Mark as read", "mute", "Mute", "reply", "Reply"}));
    EXPECT_EQ(first.hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_FALSE(first.hints.contains("suppress-sound"));
    EXPECT_EQ(first.hints.value("urgency").toInt(), 1);
    EXPECT_EQ(first.hints.value("desktop-entry").toString(), "tolvik");
    EXPECT_EQ(first.hints.value("category").toString(), "im.received");

    // The same banner id again replaces the server's notification.
    test::waitForTask(host.handle(QStringLiteral("postAlert"), linuxHostChatPost("5", "Asha again")));
    ASSERT_EQ(server.notified.size(), 2);
    EXPECT_EQ(server.notified[1].replacesId, first.id);
    EXPECT_EQ(test::waitForTask(host.handle(QStringLiteral("deliveredRoomIds"), Json())), Json::array({"r1"}));

    Q_EMIT server.ActionInvoked(first.id, QStringLiteral("mark_as_read"));
    Q_EMIT server.ActionInvoked(first.id, QStringLiteral("default"));
    ASSERT_TRUE(test::pumpUntil([&] { return responses.size() == 2; }));
    EXPECT_EQ(responses[0].id, 5);
    EXPECT_EQ(responses[0].actionId, "mark_as_read");
    EXPECT_EQ(responses[0].payload, "chat:r1:m1::me");
    EXPECT_EQ(responses[1].actionId, QString()); // a plain tap

    test::waitForTask(host.handle(QStringLiteral("clearForRoom"), Json{{"room_id", "r1"}}));
    EXPECT_EQ(server.closed, QList<uint>{first.id});
    EXPECT_EQ(test::waitForTask(host.handle(QStringLiteral("deliveredRoomIds"), Json())), Json::array());
}

TEST_F(LinuxNotificationHostTest, AnswersBeforeTheAppTakesThemAreHeldUntilItIsReady)
{
    serve(connect(QStringLiteral("stub-server-4")));
    LinuxNotificationHost host(connect(QStringLiteral("host-4")));
    test::waitForTask(host.handle(QStringLiteral("postAlert"), linuxHostChatPost("5", "Asha")));
    ASSERT_EQ(server.notified.size(), 1);
    // Clicked while the app starts: nobody takes it yet, and it is not lost.
    Q_EMIT server.ActionInvoked(server.notified[0].id, QStringLiteral("default"));
    ASSERT_TRUE(test::pumpUntil([&] { return host.heldResponses() == 1; }));
    EXPECT_EQ(test::waitForTask(host.handle(QStringLiteral("appReady"), Json::object())), Json());
    EXPECT_EQ(host.heldResponses(), 1) << "ready, but nothing in the app to take it yet";

    QList<DesktopNotificationResponse> responses;
    test::waitForTask(host.initialize([&](const DesktopNotificationResponse& r) { responses << r; }));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0].id, 5);
    EXPECT_EQ(responses[0].actionId, QString());
    EXPECT_EQ(responses[0].payload, "chat:r1:m1::me");
    EXPECT_EQ(host.heldResponses(), 0);
    test::waitForTask(host.handle(QStringLiteral("appReady"), Json::object()));
    EXPECT_EQ(responses.size(), 1) << "told once";
}

TEST_F(LinuxNotificationHostTest, ClosedByTheServerLeavesTheDeliveredSetAndInlineReplyFollowsTheCapability)
{
    server.capabilities << QStringLiteral("inline-reply") << QStringLiteral("body-markup");
    serve(connect(QStringLiteral("stub-server-2")));
    LinuxNotificationHost host(connect(QStringLiteral("host-2")));
    Json post = linuxHostChatPost("7", "Asha");
    post["sound"] = false;
    post["interruption"] = "time-sensitive";
    test::waitForTask(host.handle(QStringLiteral("postAlert"), post));
    ASSERT_EQ(server.notified.size(), 1);
    EXPECT_TRUE(server.notified[0].actions.contains("inline-reply"));
    EXPECT_EQ(server.notified[0].body, "Design\na &lt; b");
    EXPECT_TRUE(server.notified[0].hints.value("suppress-sound").toBool());
    EXPECT_EQ(server.notified[0].hints.value("urgency").toInt(), 2);
    EXPECT_EQ(host.deliveredIds(), QList<int>{7});

    Q_EMIT server.NotificationClosed(server.notified[0].id, 2);
    ASSERT_TRUE(test::pumpUntil([&] { return host.deliveredIds().isEmpty(); }));
}

TEST_F(LinuxNotificationHostTest, AUserCloseIsASwipeAndReplyWithoutAFieldIsAnAction)
{
    serve(connect(QStringLiteral("stub-server-3")));
    LinuxNotificationHost host(connect(QStringLiteral("host-3")));
    QList<DesktopNotificationResponse> responses;
    test::waitForTask(host.initialize([&](const DesktopNotificationResponse& r) { responses << r; }));
    test::waitForTask(host.handle(QStringLiteral("postAlert"), linuxHostChatPost("5", "Asha")));
    test::waitForTask(host.handle(QStringLiteral("postAlert"), linuxHostChatPost("6", "Bo")));
    ASSERT_EQ(server.notified.size(), 2);
    EXPECT_TRUE(server.notified[0].actions.contains("reply"));
    EXPECT_FALSE(server.notified[0].actions.contains("inline-reply"));

    // Expired (1) is no swipe; closed by the user (2) is.
    Q_EMIT server.NotificationClosed(server.notified[0].id, 1);
    Q_EMIT server.NotificationClosed(server.notified[1].id, 2);
    ASSERT_TRUE(test::pumpUntil([&] { return host.deliveredIds().isEmpty(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return !responses.isEmpty(); }));
    test::pumpUntil([] { return false; }, 30);
    ASSERT_EQ(responses.size(), 1);
    EXPECT_TRUE(responses[0].dismissed);
    EXPECT_EQ(responses[0].id, 6);
    EXPECT_EQ(responses[0].payload, "chat:r1:m1::me");
}

DesktopNotificationRequest linuxHostTrackerNotice()
{
    DesktopNotificationRequest request;
    request.id = 1414679374;
    request.title = QStringLiteral("Game Hub is not being tracked");
    request.body = QStringLiteral("Confirm to keep it that way, or Change to track it.");
    request.payload = QStringLiteral("tracker_never:app:macos|com.example.game");
    request.category = QStringLiteral("TRACKER_NEVER");
    return request;
}

TEST_F(LinuxNotificationHostTest, TheNeverTrackNoticeOffersConfirmAndChangeWhereTheServerHasActions)
{
    serve(connect(QStringLiteral("stub-server-tracker")));
    LinuxNotificationHost host(connect(QStringLiteral("host-tracker")));
    QList<DesktopNotificationResponse> responses;
    test::waitForTask(host.initialize([&](const DesktopNotificationResponse& r) { responses << r; }));
    test::waitForTask(host.show(linuxHostTrackerNotice()));
    ASSERT_EQ(server.notified.size(), 1);
    EXPECT_EQ(server.notified[0].actions, (QStringList{"default", "Open", "tracker_never_confirm", "Confirm",
                                                       "tracker_never_change", "Change"}));
    EXPECT_TRUE(server.notified[0].hints.value("suppress-sound").toBool());

    Q_EMIT server.ActionInvoked(server.notified[0].id, QStringLiteral("tracker_never_change"));
    Q_EMIT server.ActionInvoked(server.notified[0].id, QStringLiteral("default"));
    ASSERT_TRUE(test::pumpUntil([&] { return responses.size() == 2; }));
    EXPECT_EQ(responses[0].payload, "tracker_never:app:macos|com.example.game") << "the answer carries the notice's payload";
    EXPECT_EQ(responses[0].actionId, "tracker_never_change");
    EXPECT_EQ(responses[1].actionId, QString()) << "a plain click";
}

TEST_F(LinuxNotificationHostTest, WithoutActionsTheNeverTrackNoticeIsPostedBare)
{
    server.capabilities = QStringList{QStringLiteral("body")};
    serve(connect(QStringLiteral("stub-server-bare")));
    LinuxNotificationHost host(connect(QStringLiteral("host-bare")));
    test::waitForTask(host.initialize({}));
    test::waitForTask(host.show(linuxHostTrackerNotice()));
    ASSERT_EQ(server.notified.size(), 1);
    EXPECT_FALSE(server.notified[0].actions.contains("tracker_never_confirm"));
    EXPECT_FALSE(server.notified[0].actions.contains("tracker_never_change"));
}

TEST_F(LinuxNotificationHostTest, WithoutAServerNothingIsShownAndThePostFails)
{
    LinuxNotificationHost host(connect(QStringLiteral("host-alone")));
    EXPECT_THROW(test::waitForTask(host.handle(QStringLiteral("postAlert"), linuxHostChatPost("5", "Asha"))),
                 HostChannelError);
    EXPECT_TRUE(host.deliveredIds().isEmpty());
    EXPECT_FALSE(test::waitForTask(host.requestPermissions()));
    EXPECT_THROW(test::waitForTask(host.handle(QStringLiteral("somethingElse"), Json())),
                 HostChannelNotImplementedError);
}

} // namespace
} // namespace tolvik
