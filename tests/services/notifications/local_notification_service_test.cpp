#include "services/notifications/local_notification_service.h"

#include "services/account/account_cleanup.h"
#include "services/notifications/chat_notification_read_guard.h"
#include "services/notifications/room_card_lines.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace tolvik {
namespace {

const QString kNotificationsChannel = QStringLiteral("tolvik/notifications");

struct LocalNotificationsTest : ::testing::Test
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::FakeClock clock;
    test::RecordingHostChannels channels;
    test::FakeDesktopNotifications desktop;
    LocalNotificationService service{&channels, &desktop, &prefs};

    LocalNotificationsTest() { channels.answer(kNotificationsChannel, QString(), Json()); }

    static AlertFrame roomAlert(const QString& alertId, const QString& room, std::optional<QString> message)
    {
        AlertFrame frame;
        frame.alertId = alertId;
        frame.kind = QStringLiteral("chat_message");
        frame.roomId = room;
        frame.messageId = std::move(message);
        frame.groupKey = QStringLiteral("room:") + room;
        frame.recipientId = QStringLiteral("me");
        return frame;
    }

    QList<Json> posts() const
    {
        QList<Json> out;
        for (const auto& call : channels.callsTo(kNotificationsChannel, QStringLiteral("postAlert")))
            out << call.args;
        return out;
    }

    QStringList storedIds(const QString& room) const
    {
        return prefs.getStringList(LocalNotificationService::kRoomBannerIdsPrefix + room).value_or(QStringList());
    }
};

TEST_F(LocalNotificationsTest, BannerIdIsTheThirtyBitOneAtATimeHash)
{
    // Worked by hand from the hash's steps; "" hashes to 0, which becomes 1.
    EXPECT_EQ(LocalNotificationService::bannerIdOf(QString()), 1);
    EXPECT_EQ(LocalNotificationService::bannerIdOf(QStringLiteral("a")), 0xCA2E9442 & 0x3FFFFFFF);
    for (const QString& text : {QStringLiteral("m1"), QStringLiteral("é—😀"), QString(300, QLatin1Char('z'))}) {
        const int id = LocalNotificationService::bannerIdOf(text);
        EXPECT_GE(id, 1);
        EXPECT_LT(id, 1 << 30);
    }
}

TEST_F(LocalNotificationsTest, RoomAlertPayloadsAndPostArgumentsInOrder)
{
    AlertFrame frame = roomAlert(QStringLiteral("a1"), QStringLiteral("r1"), QStringLiteral("m1"));
    EXPECT_EQ(LocalNotificationService::payloadOf(frame), "chat:r1:m1::me");
    frame.messageId.reset();
    EXPECT_EQ(LocalNotificationService::payloadOf(frame), "chat:r1:::me");
    frame.teamId = QStringLiteral("t1");
    frame.recipientId.reset();
    EXPECT_EQ(LocalNotificationService::payloadOf(frame), "chat:r1::t1:");

    frame = roomAlert(QStringLiteral("a1"), QStringLiteral("r1"), QStringLiteral("m1"));
    frame.serverSeqId = 12;
    frame.title = QStringLiteral("Asha");
    frame.pictureName = QStringLiteral("Asha");
    const Json args = LocalNotificationService::postAlertArguments(frame, true);
    std::vector<std::string> keys;
    for (const auto& [key, value] : args.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "subtitle", "body", "thread", "sound", "interruption",
                                              "category", "info"}));
    EXPECT_EQ(args["id"], std::to_string(LocalNotificationService::bannerIdOf(QStringLiteral("a1"))));
    EXPECT_EQ(args["thread"], "r1");
    EXPECT_EQ(args["sound"], true);
    EXPECT_EQ(args["interruption"], "active");
    EXPECT_EQ(args["category"], "CHAT_REPLY");
    EXPECT_EQ(args["info"].dump(),
              R"({"payload":"chat:r1:m1::me","alert_id":"a1","group_key":"room:r1","room_id":"r1","message_id":"m1",)"
              R"("server_seq_id":"12","picture_url":"","picture_name":"Asha","picture_key":"","sender_name":"Asha",)"
              R"("is_group":"false","room_name":""})");
}

TEST_F(LocalNotificationsTest, PlainAlertsCarryTheTargetAndAreNotRecordedForTheRoom)
{
    AlertFrame frame = roomAlert(QStringLiteral("a2"), QStringLiteral("r1"), std::nullopt);
    frame.kind = QStringLiteral("task_assigned");
    frame.groupKey = QStringLiteral("kind:task_assigned");
    frame.target = {QStringLiteral("task"), QStringLiteral("t1"), std::nullopt};
    test::waitForTask(service.showAlert(frame, false));
    ASSERT_EQ(posts().size(), 1);
    const Json args = posts().front();
    EXPECT_EQ(args["category"], "ALERT");
    EXPECT_EQ(args["thread"], "kind:task_assigned");
    EXPECT_EQ(args["info"]["payload"],
              R"(alert:{"target_type":"task","target_id":"t1","workspace_id":null,"room_id":"r1","message_id":null})");
    EXPECT_TRUE(service.roomsWithActiveBanners().isEmpty());
    EXPECT_TRUE(storedIds(QStringLiteral("r1")).isEmpty());

    AlertFrame bare;
    bare.alertId = QStringLiteral("a3");
    bare.kind = QStringLiteral("brand_new_kind");
    const Json bareArgs = LocalNotificationService::postAlertArguments(bare, false);
    EXPECT_EQ(bareArgs["thread"], "");
    EXPECT_TRUE(bareArgs["interruption"].is_null());
}

TEST_F(LocalNotificationsTest, PostingOneAlertTwiceKeepsOneStoredIdAndFailuresAreQuiet)
{
    const AlertFrame frame = roomAlert(QStringLiteral("a1"), QStringLiteral("r1"), QStringLiteral("m1"));
    test::waitForTask(service.showAlert(frame, true));
    test::waitForTask(service.showAlert(frame, true));
    ASSERT_EQ(posts().size(), 2);
    EXPECT_EQ(posts()[0]["id"], posts()[1]["id"]);
    EXPECT_EQ(storedIds(QStringLiteral("r1")),
              QStringList{QString::number(LocalNotificationService::bannerIdOf(QStringLiteral("a1")))});
    EXPECT_EQ(service.roomsWithActiveBanners(), QSet<QString>{QStringLiteral("r1")});
    EXPECT_EQ(desktop.initializeCalls, 1);

    // A host that refuses the post records nothing for the room.
    channels.fail(kNotificationsChannel, QStringLiteral("postAlert"),
                  HostChannelError(QStringLiteral("x"), QStringLiteral("refused")));
    test::waitForTask(service.showAlert(roomAlert(QStringLiteral("a9"), QStringLiteral("r9"), std::nullopt), true));
    EXPECT_FALSE(service.roomsWithActiveBanners().contains(QStringLiteral("r9")));
}

TEST_F(LocalNotificationsTest, DeliveredRoomsAddTheHostsAndFallBackToThisProcess)
{
    test::waitForTask(service.showAlert(roomAlert(QStringLiteral("a1"), QStringLiteral("r1"), std::nullopt), false));
    channels.answer(kNotificationsChannel, QStringLiteral("deliveredRoomIds"), Json::array({"r2", 3}));
    EXPECT_EQ(test::waitForTask(service.roomsWithDeliveredBanners()),
              (QSet<QString>{QStringLiteral("r1"), QStringLiteral("r2")}));
    channels.fail(kNotificationsChannel, QStringLiteral("deliveredRoomIds"),
                  HostChannelNotImplementedError(kNotificationsChannel, QStringLiteral("deliveredRoomIds")));
    EXPECT_EQ(test::waitForTask(service.roomsWithDeliveredBanners()), QSet<QString>{QStringLiteral("r1")});
    channels.fail(kNotificationsChannel, QStringLiteral("deliveredRoomIds"),
                  HostChannelError(QStringLiteral("x"), QStringLiteral("broken")));
    EXPECT_EQ(test::waitForTask(service.roomsWithDeliveredBanners()), QSet<QString>{QStringLiteral("r1")});
}

TEST_F(LocalNotificationsTest, ClearingARoomCancelsEveryRunsBannersAndItsRecords)
{
    test::waitForTask(service.showAlert(roomAlert(QStringLiteral("a1"), QStringLiteral("r1"), std::nullopt), false));
    const int live = LocalNotificationService::bannerIdOf(QStringLiteral("a1"));
    // Ids an earlier run stored, one of them not a number.
    prefs.setStringList(LocalNotificationService::kRoomBannerIdsPrefix + QStringLiteral("r1"),
                        {QString::number(live), QStringLiteral("77"), QStringLiteral("x"), QStringLiteral("78")});
    desktop.failCancel = {77};
    prefs.setString(RoomCardLines::kKeyPrefix + QStringLiteral("r1"),
                    QStringLiteral(R"([{"id":"a","recipientId":"me"},{"id":"b","recipientId":"you"}])"));
    prefs.setString(LocalNotificationService::kRoomCardTitlePrefix + QStringLiteral("r1"), QStringLiteral("T"));

    test::waitForTask(service.clearForRoom(QStringLiteral("r1"), 40, QStringLiteral("me")));
    EXPECT_EQ(desktop.cancelled, (QList<int>{live, 78}));
    EXPECT_TRUE(service.roomsWithActiveBanners().isEmpty());
    EXPECT_TRUE(storedIds(QStringLiteral("r1")).isEmpty());
    EXPECT_FALSE(prefs.contains(LocalNotificationService::kRoomCardTitlePrefix + QStringLiteral("r1")));
    EXPECT_EQ(prefs.getString(RoomCardLines::kKeyPrefix + QStringLiteral("r1")),
              QStringLiteral(R"([{"id":"b","recipientId":"you"}])"));
    EXPECT_EQ(ChatNotificationReadGuard::readThroughSeqFor(prefs, QStringLiteral("r1")), 40);
    const auto hostClears = channels.callsTo(kNotificationsChannel, QStringLiteral("clearForRoom"));
    ASSERT_EQ(hostClears.size(), 1);
    EXPECT_EQ(hostClears.front().args, (Json{{"room_id", "r1"}}));

    // Without a recipient the whole buffer goes; an empty room does nothing at all.
    test::waitForTask(service.clearForRoom(QStringLiteral("r1")));
    EXPECT_FALSE(prefs.contains(RoomCardLines::kKeyPrefix + QStringLiteral("r1")));
    channels.clearCalls();
    desktop.cancelled.clear();
    test::waitForTask(service.clearForRoom(QString(), 5));
    EXPECT_TRUE(channels.calls().isEmpty());
    EXPECT_TRUE(desktop.cancelled.isEmpty());
    EXPECT_FALSE(prefs.contains(ChatNotificationReadGuard::kReadThroughKey) &&
                 ChatNotificationReadGuard::readThroughSeqFor(prefs, QString()).has_value());
}

TEST_F(LocalNotificationsTest, PanelClearingKeepsSummariesOfGroupsStillInUse)
{
    desktop.deliveredList = {
        {101, QStringLiteral("panel-p1"), QStringLiteral("kind:task_assigned")},
        {102, QStringLiteral("panel-p3"), QStringLiteral("kind:team_invite")},
        {103, QStringLiteral("summary-kind:task_assigned"), std::nullopt},
        {104, QStringLiteral("summary-kind:team_invite"), std::nullopt},
        {105, QStringLiteral("other"), std::nullopt},
    };
    test::waitForTask(service.clearPanelAlerts({QStringLiteral("p1")}, false));
    EXPECT_EQ(desktop.cancelled, (QList<int>{101, 103, LocalNotificationService::bannerIdOf(QStringLiteral("p1"))}));
    EXPECT_TRUE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, std::nullopt, QStringLiteral("p1")));

    desktop.cancelled.clear();
    test::waitForTask(service.clearPanelAlerts({}, true));
    EXPECT_EQ(desktop.cancelled, (QList<int>{101, 102, 103, 104}));
}

QCoro::Task<void> clearPanelsThenMark(LocalNotificationService& service, bool* done)
{
    QStringList ids;
    ids << QStringLiteral("p1");
    co_await service.clearPanelAlerts(ids, false);
    *done = true;
}

TEST_F(LocalNotificationsTest, PanelClearingGivesUpWhenTheListDoesNotCome)
{
    desktop.hangDelivered = true;
    bool done = false;
    QCoro::Task<void> task = clearPanelsThenMark(service, &done);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advanceMs(LocalNotificationService::kDeliveredListTimeoutMs);
    test::waitForTask(std::move(task));
    EXPECT_TRUE(done);
    EXPECT_TRUE(desktop.cancelled.isEmpty());
    // The read was recorded before the listing.
    EXPECT_TRUE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, std::nullopt, QStringLiteral("p1")));
}

TEST_F(LocalNotificationsTest, DismissalPushesChooseOneWayToClear)
{
    const int p1 = LocalNotificationService::bannerIdOf(QStringLiteral("p1"));
    const int p2 = LocalNotificationService::bannerIdOf(QStringLiteral("p2"));
    EXPECT_TRUE(test::waitForTask(service.applyDismiss(
        Json{{"type", "notif_dismiss"}, {"panel_ids", ",p1,,p2,"}, {"room_id", "r1"}})));
    EXPECT_EQ(desktop.cancelled, (QList<int>{p1, p2}));
    EXPECT_TRUE(channels.callsTo(kNotificationsChannel, QStringLiteral("clearForRoom")).isEmpty());

    desktop.cancelled.clear();
    EXPECT_TRUE(test::waitForTask(service.applyDismiss(Json{{"type", "notif_dismiss"}, {"message_ids", "m1,m2"}})));
    EXPECT_EQ(desktop.cancelled, (QList<int>{LocalNotificationService::bannerIdOf(QStringLiteral("m1")),
                                             LocalNotificationService::bannerIdOf(QStringLiteral("m2"))}));

    EXPECT_TRUE(test::waitForTask(
        service.applyDismiss(Json{{"type", "notif_dismiss"}, {"room_id", "r1"}, {"read_through_seq", "9"}})));
    EXPECT_EQ(ChatNotificationReadGuard::readThroughSeqFor(prefs, QStringLiteral("r1")), 9);
    EXPECT_EQ(channels.callsTo(kNotificationsChannel, QStringLiteral("clearForRoom")).size(), 1);

    desktop.cancelled.clear();
    channels.clearCalls();
    EXPECT_TRUE(test::waitForTask(service.applyDismiss(Json{{"type", "notif_dismiss"}})));
    EXPECT_FALSE(test::waitForTask(service.applyDismiss(Json{{"type", "message"}, {"room_id", "r1"}})));
    EXPECT_TRUE(desktop.cancelled.isEmpty());
    EXPECT_TRUE(channels.calls().isEmpty());
}

TEST(LocalNotificationsSignOutTest, SignOutForgetsThePreviousUsersReadsSoTheNextUsersAlertsShow)
{
    test::FakeClock clock;
    Preferences::resetForTesting();
    Preferences& prefs = Preferences::instance();
    AccountSlots slots;
    AccountSlots::registerBuiltIns(slots);
    // The leaving user marked everything read and read room r1 through 50.
    ChatNotificationReadGuard::recordPanelRead(prefs, {QStringLiteral("p1")}, true);
    ChatNotificationReadGuard::recordReadThrough(prefs, QStringLiteral("r1"), 50);
    prefs.setString(QStringLiteral("brisko_chat_payload_m1"), QStringLiteral("{}"));
    prefs.setString(QStringLiteral("brisko_inline_reply_5"), QStringLiteral("{}"));
    prefs.setString(RoomCardLines::kKeyPrefix + QStringLiteral("r1"), QStringLiteral("[]"));
    prefs.setString(QStringLiteral("brisko_room_banner_ids_r1"), QStringLiteral("kept"));
    const QString before = formatWireTime(clock.now().plusMillis(-60'000));
    ASSERT_TRUE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, before, QStringLiteral("p9")));

    test::waitForTask(slots.run(AccountSlot::NotificationPayloadsClear, {QStringLiteral("u1"), QStringLiteral("u2")}));
    EXPECT_FALSE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, before, QStringLiteral("p9")));
    EXPECT_FALSE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, before, QStringLiteral("p1")));
    EXPECT_FALSE(ChatNotificationReadGuard::isPushAlreadyRead(prefs, QStringLiteral("r1"), 10));
    for (const QString& key : prefs.keys())
        EXPECT_FALSE(key.startsWith(QLatin1String("brisko_chat_payload_")) ||
                     key.startsWith(QLatin1String("brisko_inline_reply_")) ||
                     key.startsWith(RoomCardLines::kKeyPrefix))
            << key.toStdString();
    EXPECT_TRUE(prefs.contains(QStringLiteral("brisko_room_banner_ids_r1")));
}

TEST_F(LocalNotificationsTest, TrackerNoticeAndTrayRequests)
{
    test::waitForTask(service.showTrackerNeverNotice(QStringLiteral("app:slack"), QStringLiteral("Slack")));
    ASSERT_EQ(desktop.shown.size(), 1);
    EXPECT_EQ(desktop.shown.front().id, 1414679374);
    EXPECT_EQ(desktop.shown.front().title, "Slack is not being tracked");
    EXPECT_EQ(desktop.shown.front().payload, "tracker_never:app:slack");
    EXPECT_EQ(desktop.shown.front().category, "TRACKER_NEVER");
    EXPECT_FALSE(desktop.shown.front().playSound);

    QList<int> counts;
    QObject::connect(&service, &LocalNotificationService::openNotificationTrayRequested,
                     [&](int count) { counts << count; });
    service.openNotificationTray();
    service.openNotificationTray();
    EXPECT_EQ(counts, (QList<int>{1, 2}));
}

TEST_F(LocalNotificationsTest, NoticesAreSilentAndKeepTheCallersIdAndPayload)
{
    test::waitForTask(service.showNotice(9113, QStringLiteral("Tolvik could not record Zoom"),
                                         QStringLiteral("Nothing was saved: mic_denied.")));
    test::waitForTask(service.showNotice(9300, QStringLiteral("Pick"), QStringLiteral("Zoom"),
                                         QStringLiteral("meeting_capture_pick:r1")));
    ASSERT_EQ(desktop.shown.size(), 2);
    EXPECT_EQ(desktop.shown[0].id, 9113);
    EXPECT_EQ(desktop.shown[0].body, "Nothing was saved: mic_denied.");
    EXPECT_TRUE(desktop.shown[0].payload.isEmpty());
    EXPECT_FALSE(desktop.shown[0].playSound);
    EXPECT_EQ(desktop.shown[1].id, 9300);
    EXPECT_EQ(desktop.shown[1].payload, "meeting_capture_pick:r1");
}

} // namespace
} // namespace tolvik
