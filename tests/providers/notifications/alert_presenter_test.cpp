#include "providers/notifications/alert_presenter.h"

#include "platform/icon_badge.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/notifications/app_badge_service.h"
#include "services/notifications/chat_notification_read_guard.h"
#include "services/notifications/local_notification_service.h"
#include "services/notifications/notification_ledger.h"
#include "services/notifications/notification_settings_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/pump_until.h"
#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

class MemoryLedger final : public NotificationLedgerBackend
{
public:
    LedgerEntries entries;
    QCoro::Task<LedgerEntries> readAll() override { co_return entries; }
    QCoro::Task<void> writeAll(LedgerEntries next) override
    {
        entries = std::move(next);
        co_return;
    }
};

class RecordingIconBadge final : public IconBadge
{
public:
    QList<int> counts;
    void setCount(int count) override { counts << count; }
};

class AlertPresenterTest : public ::testing::Test
{
protected:
    AlertPresenterTest()
    {
        banners = std::make_unique<LocalNotificationService>(&channels, &desktop, &prefs);
        channels.answer(QStringLiteral("tolvik/notifications"), QString(), Json());
        NotificationSettingsServiceOptions settingsOptions;
        settingsOptions.prefs = &prefs;
        settingsOptions.userId = [] { return std::optional<QString>(QStringLiteral("alice")); };
        settings = std::make_unique<NotificationSettingsService>(settingsOptions);

        AlertPresenterPorts ports;
        ports.router = &router;
        ports.banners = banners.get();
        ports.badge = &badge;
        ports.settings = settings.get();
        ports.prefs = &prefs;
        ports.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("this-device"); };
        ports.inForeground = [this] { return foreground; };
        ports.viewedRoom = [this] { return viewed; };
        ports.ledger = [this](const QString&) { return ledger; };
        ports.playMessageSound = [this] { ++sounds; };
        ports.drainSwipes = [this]() -> QCoro::Task<int> {
            ++swipeDrains;
            co_return 0;
        };
        ports.drainRetries = [this](QString user) -> QCoro::Task<int> {
            retryDrains << user;
            co_return 0;
        };
        ports.dismissInApp = [this] { ++inAppDismissals; };
        ports.setInAppTap = [this](std::function<void(const AlertFrame&)> tap) { inAppTap = std::move(tap); };
        ports.openAlert = [this](AlertFrame frame) -> QCoro::Task<bool> {
            opened << frame.alertId;
            co_return true;
        };
        presenter = std::make_unique<AlertPresenter>(std::move(ports));
    }

    static Json roomAlert(const char* id, QStringList devices = {QStringLiteral("this-device")})
    {
        Json data{{"alert_id", id},          {"kind", "chat_message"}, {"room_id", "r1"},
                  {"group_key", "room:r1"},  {"title", "Bo"},          {"body", "hi"},
                  {"server_seq_id", 12}};
        Json list = Json::array();
        for (const QString& device : devices)
            list.push_back(device.toStdString());
        data["device_ids"] = list;
        return data;
    }
    void alert(Json data)
    {
        test::waitForTask(presenter->onAlert(InboxEvent{QStringLiteral("notify.alert"), {}, std::move(data),
                                                        QStringLiteral("alice")}));
    }
    int posted() { return int(channels.callsTo(QStringLiteral("tolvik/notifications"), QStringLiteral("postAlert")).size()); }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::RecordingHostChannels channels;
    test::FakeDesktopNotifications desktop;
    ChatInboxRouter router;
    RecordingIconBadge icon;
    AppBadgeService badge{&icon};
    std::unique_ptr<LocalNotificationService> banners;
    std::unique_ptr<NotificationSettingsService> settings;
    std::shared_ptr<MemoryLedger> ledger = std::make_shared<MemoryLedger>();
    std::unique_ptr<AlertPresenter> presenter;
    bool foreground = true;
    std::optional<QString> viewed;
    int sounds = 0;
    int swipeDrains = 0;
    QStringList retryDrains;
    int inAppDismissals = 0;
    std::function<void(const AlertFrame&)> inAppTap;
    QStringList opened;
};

TEST_F(AlertPresenterTest, TheRoomReadInFrontOnlySoundsAndInTheBackgroundShowsABanner)
{
    presenter->start(QStringLiteral("alice"));
    viewed = QStringLiteral("r1");
    alert(roomAlert("a1"));
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(posted(), 0);

    Json silent = roomAlert("a2");
    silent["sound"] = "none";
    alert(silent);
    prefs.setString(NotificationSettingsService::kCachePrefix + "alice", QStringLiteral(R"({"sound":"none"})"));
    alert(roomAlert("a3"));
    EXPECT_EQ(sounds, 1) << "the frame's or the settings' none keeps it silent";
    prefs.remove(NotificationSettingsService::kCachePrefix + "alice");

    foreground = false;
    alert(roomAlert("a4"));
    EXPECT_EQ(sounds, 1);
    ASSERT_EQ(posted(), 1);
    const Json args = channels.callsTo(QStringLiteral("tolvik/notifications"), QStringLiteral("postAlert")).first().args;
    EXPECT_EQ(args["sound"], true);
    EXPECT_EQ(args["info"]["alert_id"], "a4");
}

TEST_F(AlertPresenterTest, AnotherDevicesAlertShowsNothingButItsBadgeCounts)
{
    presenter->start(QStringLiteral("alice"));
    Json elsewhere = roomAlert("a1", {QStringLiteral("phone")});
    elsewhere["badge"] = 5;
    viewed = QStringLiteral("r1");
    alert(elsewhere);
    foreground = false;
    alert(elsewhere);
    EXPECT_EQ(posted(), 0);
    EXPECT_EQ(sounds, 0);
    EXPECT_EQ(badge.serverBadgeCount(), std::optional<qint64>(5));

    Json noDevices = roomAlert("a2", {});
    alert(noDevices);
    EXPECT_EQ(posted(), 0);
    alert(Json{{"kind", "chat_message"}});
    EXPECT_EQ(posted(), 0) << "no alert id: ignored";
}

TEST_F(AlertPresenterTest, ReadThroughAndTheLedgerKeepAnAlertFromShowingTwice)
{
    presenter->start(QStringLiteral("alice"));
    foreground = false;
    ChatNotificationReadGuard::recordReadThrough(prefs, QStringLiteral("r1"), 12);
    alert(roomAlert("seen"));
    EXPECT_EQ(posted(), 0);

    ChatNotificationReadGuard::clearAll(prefs);
    ledger->entries.insert(QStringLiteral("claimed"), clock.now().millis() - 1000);
    alert(roomAlert("claimed"));
    EXPECT_EQ(posted(), 0);
    clock.advanceMs(NotificationLedger::kWindowMs);
    alert(roomAlert("claimed"));
    EXPECT_EQ(posted(), 1) << "the claim ran out";
    alert(roomAlert("claimed"));
    EXPECT_EQ(posted(), 1) << "and this one claimed it";
}

TEST_F(AlertPresenterTest, ClearsFromOtherDevicesTakeBannersDownOnce)
{
    presenter->attachDeviceClears();
    presenter->attachDeviceClears();
    prefs.setStringList(LocalNotificationService::kRoomBannerIdsPrefix + "r1", {QStringLiteral("77")});

    Q_EMIT router.dismissals(InboxEvent{QStringLiteral("notification.dismiss"), QStringLiteral("r1"),
                                        Json{{"origin_device_id", "this-device"}, {"read_through_seq", 9}}, {}});
    test::pumpUntil([] { return false; }, 30);
    EXPECT_TRUE(desktop.cancelled.isEmpty());

    Q_EMIT router.dismissals(InboxEvent{QStringLiteral("notification.dismiss"), QStringLiteral("r1"),
                                        Json{{"origin_device_id", "phone"}, {"read_through_seq", "9"}, {"badge", 3}}, {}});
    ASSERT_TRUE(test::pumpUntil([&] { return !desktop.cancelled.isEmpty(); }));
    EXPECT_EQ(desktop.cancelled, QList<int>{77}) << "one subscription";
    EXPECT_EQ(ChatNotificationReadGuard::readThroughSeqFor(prefs, QStringLiteral("r1")), std::optional<qint64>(9));
    EXPECT_EQ(badge.serverBadgeCount(), std::optional<qint64>(3));

    desktop.deliveredList = {{1, QStringLiteral("panel-p1"), std::nullopt}, {2, QStringLiteral("panel-p2"), std::nullopt}};
    Q_EMIT router.notifications(InboxEvent{QStringLiteral("notifications.read"), {}, Json{{"all", true}}, {}});
    ASSERT_TRUE(test::pumpUntil([&] { return desktop.cancelled.contains(2); }));
    EXPECT_TRUE(desktop.cancelled.contains(1));
}

TEST_F(AlertPresenterTest, StartingDrainsAndWiresTheInAppSlotStoppingForgetsTheUser)
{
    presenter->start(QStringLiteral("alice"));
    EXPECT_EQ(swipeDrains, 1);
    EXPECT_EQ(retryDrains, QStringList{"alice"});
    ASSERT_TRUE(inAppTap);
    AlertFrame frame;
    frame.alertId = QStringLiteral("tap-1");
    inAppTap(frame);
    ASSERT_TRUE(test::pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{"tap-1"});

    presenter->stop();
    EXPECT_FALSE(presenter->userId());
    EXPECT_GE(inAppDismissals, 1);
    foreground = false;
    Q_EMIT router.alerts(InboxEvent{QStringLiteral("notify.alert"), {}, roomAlert("after-stop"), QStringLiteral("alice")});
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(posted(), 0);
}

} // namespace
} // namespace tolvik
