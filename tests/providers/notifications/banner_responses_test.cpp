#include "providers/notifications/banner_responses.h"

#include "core/config/app_constants.h"
#include "core/notifications/desktop_notifications.h"
#include "platform/host_channels.h"
#include "platform/linux/linux_notification_host.h"
#include "providers/notifications/app_action_transport.h"
#include "providers/notifications/notification_handler_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/notifications/chat_notification_payload_store.h"
#include "services/notifications/local_notification_service.h"
#include "services/notifications/notification_swipes.h"
#include "providers/notifications/notification_actions.h"
#include "services/notifications/room_card_lines.h"
#include "services/notifications/tracker_never_notice.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fakes/fake_notification_window.h"
#include "support/fakes/stub_notification_server.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

// Records what the quick actions asked for; each operation can be made to fail.
class RecordingActionTransport final : public NotificationActionTransport
{
public:
    QStringList sent; // "<room>|<text>"
    QStringList read;
    QStringList muted;
    bool fail = false;

    QCoro::Task<void> send(QString, SendPermit permit, QString roomId, QString text) override
    {
        permit.check(fakeTokenFor(permit.ownerUserId));
        if (fail)
            throw std::runtime_error("unreachable");
        sent << roomId + QLatin1Char('|') + text;
        co_return;
    }
    QCoro::Task<void> markRead(QString roomId, SendPermit permit) override
    {
        permit.check(fakeTokenFor(permit.ownerUserId));
        if (fail)
            throw std::runtime_error("unreachable");
        read << roomId;
        co_return;
    }
    QCoro::Task<void> mute(QString roomId, SendPermit permit) override
    {
        permit.check(fakeTokenFor(permit.ownerUserId));
        if (fail)
            throw std::runtime_error("unreachable");
        muted << roomId;
        co_return;
    }

    // An unsigned token whose subject is the user: the permit reads only its claims.
    static QString fakeTokenFor(const QString& userId)
    {
        const QByteArray claims = QByteArray::fromStdString(Json{{"sub", userId.toStdString()}}.dump());
        return QStringLiteral("e30.") + QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding |
                                                                            QByteArray::OmitTrailingEquals))
               + QStringLiteral(".x");
    }
};

class BannerResponsesTest : public ::testing::Test
{
protected:
    BannerResponsesTest()
    {
        AppConstants::loadEnvironment({});
        DurableTraceQueueOptions queue;
        queue.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        queue.rootFolder = dir.path();
        trace = std::make_unique<EntryTrace>(queue, &prefs, [] { return true; });
        NotificationHandlerOptions options;
        options.trace = trace.get();
        options.channels = &channels;
        options.isLocalReady = [] { return true; };
        options.openTray = [this] { ++trayOpenings; };
        handler = std::make_unique<NotificationHandlerService>(options);
        handler->setWindow(&window);
        banners = std::make_unique<LocalNotificationService>(&channels, &desktop, &prefs);

        BannerResponsePorts ports;
        ports.handler = handler.get();
        ports.banners = banners.get();
        ports.prefs = &prefs;
        ports.trace = trace.get();
        ports.currentToken = [] { return std::optional<QString>(); };
        ports.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); };
        ports.promptReply = [this](QString payload, int id) { prompts.append({payload, id}); };
        ports.showWindow = [this] { ++windowShows; };
        BannerResponses::setPorts(std::move(ports));

        NotificationActionsEnv env;
        env.prefs = &prefs;
        env.signedInUserId = [] { return std::optional<QString>(); };
        NotificationActions::setEnvForTesting(std::move(env));
        NotificationActions::attachApp(transport);
        TrackerNeverNotice::resetForTesting();
    }
    ~BannerResponsesTest() override
    {
        NotificationActions::resetForTesting();
        BannerResponses::setPorts({});
        TrackerNeverNotice::resetForTesting();
        AppConstants::unloadEnvironmentForTesting();
    }

    QList<Json> events() { return trace->queue().events(); }
    void respond(DesktopNotificationResponse response)
    {
        test::waitForTask(BannerResponses::onNotificationTapped(std::move(response)));
    }
    static DesktopNotificationResponse response(const QString& payload, const QString& action = {},
                                                std::optional<QString> input = std::nullopt, int id = 31)
    {
        DesktopNotificationResponse r;
        r.id = id;
        r.payload = payload;
        r.actionId = action;
        r.input = std::move(input);
        return r;
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    HostChannels channels;
    std::unique_ptr<EntryTrace> trace;
    test::FakeNotificationWindow window;
    test::FakeDesktopNotifications desktop;
    std::unique_ptr<NotificationHandlerService> handler;
    std::unique_ptr<LocalNotificationService> banners;
    std::shared_ptr<RecordingActionTransport> transport = std::make_shared<RecordingActionTransport>();
    int trayOpenings = 0;
    int windowShows = 0;
    QList<std::pair<QString, int>> prompts;
};

TEST(BannerPayloadParts, RoomAndRecipientNeedTheirParts)
{
    struct Case
    {
        const char* payload;
        std::optional<QString> room;
        std::optional<QString> recipient;
    };
    const Case cases[] = {
        {"chat:r1:m1:t1:ALICE", QStringLiteral("r1"), QStringLiteral("alice")},
        {"chat:r1:m1:t1", QStringLiteral("r1"), std::nullopt},
        {"chat:r1:m1:t1:u:extra", QStringLiteral("r1"), std::nullopt},
        {"chat:r1", QStringLiteral("r1"), std::nullopt},
        {"chat::m1:t1:u", std::nullopt, QStringLiteral("u")},
        {"chat:r1:m1:t1:", QStringLiteral("r1"), std::nullopt},
        {"alert:{}", std::nullopt, std::nullopt},
        {"chat", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roomOfPayload(QString::fromLatin1(c.payload)), c.room) << c.payload;
        EXPECT_EQ(recipientOfPayload(QString::fromLatin1(c.payload)), c.recipient) << c.payload;
    }
}

TEST_F(BannerResponsesTest, PayloadsThatCannotBeRoutedAreTraced)
{
    respond(response(QString()));
    respond(response(QStringLiteral("chat")));
    respond(response(QStringLiteral("weekly:digest:3")));
    const QList<Json> all = events();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0]["outcome"], "dropped");
    EXPECT_EQ(all[0]["reason"], "bad_payload");
    EXPECT_EQ(all[0]["entry_point"], "local_tap");
    EXPECT_EQ(all[1]["reason"], "unknown_type");
    EXPECT_EQ(all[1]["fields"]["detail"], "chat");
    EXPECT_EQ(all[2]["reason"], "unknown_type");
    EXPECT_EQ(all[2]["fields"]["detail"], "weekly");
    EXPECT_TRUE(window.prepared.isEmpty());
}

TEST_F(BannerResponsesTest, AChatPayloadOpensItsRoomWithTheStoredDetails)
{
    window.messagesOnOpen = 1;
    respond(response(QStringLiteral("chat:r1")));
    EXPECT_EQ(window.prepared, QStringList{"r1"});
    clock.advanceMs(NotificationHandlerService::kOpenCheckMs);
    ASSERT_FALSE(events().isEmpty());
    EXPECT_EQ(events().last()["room_id"], "r1");
    EXPECT_FALSE(events().last().contains("message_id"));

    // An empty team part carries no hint; the stored payload's team fills it.
    prefs.setString(ChatNotificationPayloadStore::kKeyPrefix + "m2",
                    QStringLiteral(R"({"team_id":"t-stored","sender_name":"Bo","content":null})"));
    respond(response(QStringLiteral("chat:r2:m2::u")));
    EXPECT_EQ(window.prepared.last(), QStringLiteral("r2"));
    EXPECT_EQ(window.preparedHints.last(), std::optional<QString>(QStringLiteral("t-stored")));
    EXPECT_FALSE(ChatNotificationPayloadStore::take(prefs, QStringLiteral("m2"))) << "taken once";
}

TEST_F(BannerResponsesTest, OnlyATapBringsTheWindowBackBeforeItOpensTheRoom)
{
    respond(response(QStringLiteral("chat:r1:m1:t1:Alice"), QStringLiteral("mark_as_read")));
    respond(response(QStringLiteral("chat:r1:m1:t1:Alice"), QStringLiteral("reply")));
    DesktopNotificationResponse swiped = response(QStringLiteral("chat:r1:m1:t1:Alice"));
    swiped.dismissed = true;
    respond(swiped);
    EXPECT_EQ(windowShows, 0) << "actions, replies asked in a window and swipes leave the window be";
    EXPECT_TRUE(window.prepared.isEmpty());

    respond(response(QStringLiteral("chat:r1:m1:t1:Alice")));
    EXPECT_EQ(windowShows, 1);
    EXPECT_EQ(window.prepared, QStringList{"r1"});
}

TEST_F(BannerResponsesTest, AnAlertPayloadThatIsNotJsonOpensTheTray)
{
    respond(response(QStringLiteral("alert:{not json")));
    EXPECT_EQ(trayOpenings, 1);
}

TEST_F(BannerResponsesTest, CardActionsRunForTheRecipientAndTakeTheBannerDown)
{
    const QString payload = QStringLiteral("chat:r1:m1:t1:Alice");
    prefs.setString(LocalNotificationService::kInlineReplyPrefix + "31", QStringLiteral("draft"));
    respond(response(payload, QStringLiteral("mark_as_read"), QStringLiteral("   ")));
    EXPECT_EQ(transport->read, QStringList{"r1"});
    EXPECT_TRUE(transport->sent.isEmpty());
    EXPECT_TRUE(desktop.cancelled.contains(31));
    EXPECT_FALSE(prefs.contains(LocalNotificationService::kInlineReplyPrefix + "31"));
    EXPECT_TRUE(window.prepared.isEmpty()) << "an action opens nothing";

    respond(response(payload, QStringLiteral("mark_as_read"), QStringLiteral(" thanks ")));
    EXPECT_EQ(transport->sent, QStringList{"r1|thanks"});
    EXPECT_EQ(transport->read.size(), 1);

    respond(response(payload, QStringLiteral("mute")));
    EXPECT_EQ(transport->muted, QStringList{"r1"});

    // Four parts name no recipient: the action runs for nobody.
    respond(response(QStringLiteral("chat:r1:m1:t1"), QStringLiteral("mute")));
    EXPECT_EQ(transport->muted.size(), 1);
    EXPECT_TRUE(NotificationActions::storedRetries().isEmpty()) << "withheld is not queued";
}

TEST_F(BannerResponsesTest, AFailedMuteIsQueuedAndAnUnsentReplyStaysOnTheCardMarked)
{
    transport->fail = true;
    const QString payload = QStringLiteral("chat:r1:m1:t1:alice");
    respond(response(payload, QStringLiteral("mute")));
    const auto queued = NotificationActions::storedRetries();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.first().roomId, QStringLiteral("r1"));
    EXPECT_FALSE(desktop.cancelled.contains(31)) << "the banner stays";

    respond(response(payload, QStringLiteral("inline-reply"), QStringLiteral("see you")));
    const Json lines = Json::parse(prefs.getString(RoomCardLines::kKeyPrefix + "r1").value_or("[]").toStdString());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["text"], "see you");
    EXPECT_EQ(lines[0]["notSent"], true);

    transport->fail = false;
    respond(response(payload, QStringLiteral("inline-reply"), QStringLiteral("again")));
    EXPECT_EQ(transport->sent, QStringList{"r1|again"});
    EXPECT_FALSE(prefs.contains(RoomCardLines::kKeyPrefix + "r1")) << "a sent reply drops the recipient's lines";
}

// The never-track notice over a desktop notification server on a private bus: posted with its
// payload and both actions, and its answer reaches the tracker in this process.
TEST_F(BannerResponsesTest, TheNeverTrackNoticeIsAnsweredFromTheDesktopsBanner)
{
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    test::StubNotificationServer server;
    {
        QDBusConnection serving = bus.connect(QStringLiteral("tracker-notice-server"));
        ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.Notifications")));
        LinuxNotificationHost host(bus.connect(QStringLiteral("tracker-notice-host")));
        QList<DesktopNotificationResponse> responses;
        test::waitForTask(host.initialize([&](const DesktopNotificationResponse& r) { responses << r; }));
        LocalNotificationService notices(&channels, &host, &prefs);
        test::waitForTask(notices.showTrackerNeverNotice(QStringLiteral("app:macos|com.example.game"), QStringLiteral("Game Hub")));
        ASSERT_EQ(server.notified.size(), 1);
        EXPECT_EQ(server.notified[0].summary, "Game Hub is not being tracked");
        EXPECT_TRUE(server.notified[0].actions.contains("tracker_never_confirm"));
        EXPECT_TRUE(server.notified[0].actions.contains("tracker_never_change"));

        Q_EMIT server.ActionInvoked(server.notified[0].id, QStringLiteral("tracker_never_change"));
        ASSERT_TRUE(test::pumpUntil([&] { return responses.size() == 1; }));
        respond(responses[0]);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tracker-notice-host"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tracker-notice-server"));
    QList<std::pair<QString, TrackerNeverAnswer>> answers;
    TrackerNeverNotice::setOnAnswer([&](const QString& key, TrackerNeverAnswer a) { answers.append({key, a}); });
    ASSERT_EQ(answers.size(), 1) << "held until the tracker listens";
    EXPECT_EQ(answers[0], std::make_pair(QStringLiteral("app:macos|com.example.game"), TrackerNeverAnswer::change));
    TrackerNeverNotice::setOnAnswer({});
}

TEST_F(BannerResponsesTest, TrackerAnswersWaitForTheTrackerAndReplyWithoutAFieldAsksInAWindow)
{
    respond(response(QStringLiteral("tracker_never:app.slack"), QStringLiteral("tracker_never_confirm")));
    respond(response(QStringLiteral("tracker_never:site.news"), QStringLiteral("tracker_never_change")));
    QList<std::pair<QString, TrackerNeverAnswer>> answers;
    TrackerNeverNotice::setOnAnswer([&](const QString& key, TrackerNeverAnswer a) { answers.append({key, a}); });
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], std::make_pair(QStringLiteral("site.news"), TrackerNeverAnswer::change));
    respond(response(QStringLiteral("tracker_never:app.x")));
    EXPECT_EQ(answers.last(), std::make_pair(QStringLiteral("app.x"), TrackerNeverAnswer::open));

    respond(response(QStringLiteral("chat:r1:m1:t1:alice"), QStringLiteral("reply"), std::nullopt, 44));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0], std::make_pair(QStringLiteral("chat:r1:m1:t1:alice"), 44));
    EXPECT_TRUE(transport->sent.isEmpty());
}

TEST_F(BannerResponsesTest, WithoutTheWindowSwipesAreKeptAndCardActionsStillRun)
{
    prefs.setString(NotificationSwipes::kInfoPrefix + "31", QStringLiteral(R"({"room_id":"r1","server_seq_id":"4"})"));
    DesktopNotificationResponse swipe = response(QStringLiteral("chat:r1:m1:t1:alice"));
    swipe.dismissed = true;
    test::waitForTask(BannerResponses::handleBackgroundNotificationTapped(swipe));
    // No stored session here: recorded, nothing sent, kept for the next drain.
    const auto kept = NotificationSwipes::stored({&prefs});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().value(QStringLiteral("room_id")), QStringLiteral("r1"));

    test::waitForTask(BannerResponses::handleBackgroundNotificationTapped(
        response(QStringLiteral("chat:r1:m1:t1:alice"), QStringLiteral("mute"))));
    EXPECT_EQ(transport->muted, QStringList{"r1"});
    // A plain tap opens nothing without the window.
    test::waitForTask(BannerResponses::handleBackgroundNotificationTapped(response(QStringLiteral("chat:r1"))));
    EXPECT_TRUE(window.prepared.isEmpty());
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(BannerResponsesTest, TheInAppTransportGivesUpAtOnceForAnotherAccount)
{
    AppActionTransportPorts ports;
    ports.signedInUserId = [] { return std::optional<QString>(QStringLiteral("bob")); };
    NotificationActions::attachApp(std::make_shared<AppActionTransport>(std::move(ports)));
    // No time passes on the fake clock: a wait for the sign-in would never end.
    EXPECT_FALSE(test::waitForTask(NotificationActions::markRead(QStringLiteral("r1"), QStringLiteral("alice")), 2000));
    EXPECT_FALSE(test::waitForTask(NotificationActions::mute(QStringLiteral("r1"), QStringLiteral("alice"), true), 2000));
    EXPECT_TRUE(NotificationActions::storedRetries().isEmpty()) << "withheld, not failed";
}

TEST_F(BannerResponsesTest, TheInAppTransportWaitsForTheRecipientOnlyWithinTheRunsDeadline)
{
    AppActionTransportPorts ports;
    ports.signedInUserId = [] { return std::optional<QString>(); };
    NotificationActions::attachApp(std::make_shared<AppActionTransport>(std::move(ports)));
    auto run = NotificationActions::markRead(QStringLiteral("r1"), QStringLiteral("alice"), 1000);
    clock.advanceMs(900);
    EXPECT_FALSE(run.isReady());
    clock.advanceMs(300);
    EXPECT_FALSE(test::waitForTask(std::move(run), 2000));
}

} // namespace
} // namespace tolvik
