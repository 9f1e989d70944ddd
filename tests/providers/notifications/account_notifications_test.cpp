#include "providers/notifications/account_notifications.h"

#include "platform/icon_badge.h"
#include "providers/notifications/alert_presenter.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/notifications/badge_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/notifications/notification_settings_notifier.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "services/calls/call_rings.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/notifications/app_badge_service.h"
#include "services/notifications/notification_settings_service.h"
#include "services/session/session_host.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Preferences& accountNotificationsPrefs(test::TestProcessContext& process)
{
    return process.context().preferences;
}

// The settings GETs the stand-in saw with this bearer token.
int accountNotificationsSettingsReadsWith(test::TestProcessContext& process, const std::optional<QString>& token)
{
    int count = 0;
    for (const auto& request : process.backend()->requestsTo(QString::fromLatin1(NotificationSettingsService::kPath), "GET"))
        if (token && request.header("authorization") == QByteArray("Bearer ") + token->toUtf8())
            ++count;
    return count;
}

// A window's missed-call count is its account's: each account reads its own stored rooms, a
// signed-out window counts none, and the account's clear at sign-out empties the count at once
// and deletes only that account's list.
TEST(AccountNotifications, TheMissedCallCountFollowsTheWindowsAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    Preferences& prefs = accountNotificationsPrefs(process);
    const QString adaKey = MissedCallBadgeTracker::keyFor(ada.account().userId);
    const QString bobKey = MissedCallBadgeTracker::keyFor(bob.account().userId);
    prefs.setStringList(adaKey, {QStringLiteral("r1"), QStringLiteral("r2")});
    prefs.setStringList(bobKey, {QStringLiteral("r9")});
    test::TestWindow window(process);

    EXPECT_EQ(window.state().read(missedCallCountProvider).state(), 0);

    AccountSession& adaSession = window.signIn(ada);
    EXPECT_EQ(window.state().read(missedCallCountProvider).state(), 2);
    EXPECT_EQ(&accountNotificationsOf(adaSession), &accountNotificationsOf(adaSession));

    AccountSlotContext leaving;
    leaving.oldUserId = ada.account().userId;
    test::waitForTask(window.host().runSlot(AccountSlot::MissedCallBadgeClear, leaving));
    EXPECT_EQ(window.state().read(missedCallCountProvider).state(), 0);
    EXPECT_FALSE(prefs.getStringList(adaKey));
    EXPECT_TRUE(prefs.getStringList(bobKey));
    window.signOut();
    EXPECT_EQ(window.state().read(missedCallCountProvider).state(), 0);

    window.signIn(bob);
    EXPECT_EQ(window.state().read(missedCallCountProvider).state(), 1);

    // Reading a room with a missed call takes only that room off the count.
    accountNotificationsOf(*sessionOf(window.state())).missedCalls().markMissed(QStringLiteral("r10"));
    EXPECT_EQ(window.state().read(missedCallCountProvider).state(), 2);
    const auto& clearRoom = window.state().read(chatProvider).reads().hooks().clearMissedCallRoom;
    ASSERT_TRUE(clearRoom);
    clearRoom(QStringLiteral("r9"));
    EXPECT_EQ(window.state().read(missedCallCountProvider).state(), 1);
    EXPECT_EQ(accountNotificationsOf(*sessionOf(window.state())).missedCalls().unseenRooms(),
              QStringList{QStringLiteral("r10")});
}

// The settings holder speaks as the window's account: its token on the request, the answer stored
// under its own key; the next account's holder never uses the first one's token.
TEST(AccountNotifications, TheSettingsAreReadAndStoredAsTheWindowsAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    Preferences& prefs = accountNotificationsPrefs(process);
    test::TestWindow window(process);
    const std::optional<QString> adaToken = ada.credentials().currentToken();
    const std::optional<QString> bobToken = bob.credentials().currentToken();

    window.signIn(ada);
    test::waitForTask(window.state().read(notificationSettingsProvider).reload());
    EXPECT_GE(accountNotificationsSettingsReadsWith(process, adaToken), 1);
    EXPECT_TRUE(prefs.getString(NotificationSettingsService::kCachePrefix + ada.account().userId));
    EXPECT_FALSE(prefs.getString(NotificationSettingsService::kCachePrefix + bob.account().userId));

    window.signOut();
    process.backend()->clearRequestLog();
    window.signIn(bob);
    test::waitForTask(window.state().read(notificationSettingsProvider).reload());
    EXPECT_GE(accountNotificationsSettingsReadsWith(process, bobToken), 1);
    EXPECT_EQ(accountNotificationsSettingsReadsWith(process, adaToken), 0);
    EXPECT_TRUE(prefs.getString(NotificationSettingsService::kCachePrefix + bob.account().userId));
}

class AccountNotificationsIcon final : public IconBadge
{
public:
    void setCount(int) override {}
};

// The account's presenter hears its session's inbox and stops with the inbox at sign-out: an alert
// after that reaches nothing, the in-app slot is emptied, and the icon count its alerts brought is
// not the next account's.
TEST(AccountNotifications, TheAlertPresenterStopsWithItsAccountsInbox)
{
    test::TestProcessContext process;
    AccountNotificationsIcon icon;
    AppBadgeService badge(&icon);
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    AccountNotifications& notifications = accountNotificationsOf(ada.session());
    int asked = 0;
    int dismissed = 0;
    AlertPresenterPorts ports = notifications.alertPorts();
    EXPECT_EQ(ports.router, &ada.session().inboxRouter());
    ports.deviceId = [&asked]() -> QCoro::Task<QString> {
        ++asked;
        co_return QStringLiteral("this-device");
    };
    // Meant for another device: asked about, never shown.
    ports.inForeground = [] { return false; };
    ports.viewedRoom = [] { return std::optional<QString>(); };
    ports.drainSwipes = []() -> QCoro::Task<int> { co_return 0; };
    ports.drainRetries = [](QString) -> QCoro::Task<int> { co_return 0; };
    ports.dismissInApp = [&dismissed] { ++dismissed; };
    ports.badge = &badge;
    AlertPresenter& presenter = notifications.alerts();
    presenter.setPorts(std::move(ports));
    presenter.start(ada.account().userId);
    ASSERT_EQ(presenter.userId(), ada.account().userId);

    const InboxEvent alert{QStringLiteral("notify.alert"), {},
                           Json{{"alert_id", "a1"}, {"kind", "chat_message"}, {"room_id", "r1"}, {"group_key", "room:r1"},
                                {"title", "Bo"}, {"body", "hi"}, {"server_seq_id", 12},
                                {"badge", 5}, {"device_ids", Json::array({"elsewhere"})}},
                           ada.account().userId};
    Q_EMIT ada.session().inboxRouter().alerts(alert);
    ASSERT_TRUE(test::pumpUntil([&] { return asked > 0; }));
    EXPECT_EQ(badge.serverBadgeCount(), std::optional<qint64>(5));
    const int before = asked;
    const int dismissedBefore = dismissed;

    ada.signOut();
    EXPECT_FALSE(presenter.userId());
    EXPECT_EQ(dismissed, dismissedBefore + 1);
    EXPECT_FALSE(badge.serverBadgeCount());
    Q_EMIT ada.session().inboxRouter().alerts(alert);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, before);
}

// The room a window shows is its account's: an alert of that room is held back for that account
// only, and another account's presenter sees no shown room.
TEST(AccountNotifications, TheShownRoomHoldsBackOnlyItsOwnAccountsAlerts)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    SupabaseListenerService::of(ada.session()).setCurrentViewingRoomId(QStringLiteral("r1"));

    const AlertPresenterPorts adas = accountNotificationsOf(ada.session()).alertPorts();
    const AlertPresenterPorts bobs = accountNotificationsOf(bob.session()).alertPorts();
    ASSERT_TRUE(adas.viewedRoom && bobs.viewedRoom);
    EXPECT_EQ(adas.viewedRoom(), std::optional<QString>(QStringLiteral("r1")));
    EXPECT_FALSE(bobs.viewedRoom());
    SupabaseListenerService::of(ada.session()).setCurrentViewingRoomId(std::nullopt);
    EXPECT_FALSE(adas.viewedRoom());
}

// The backend's icon count is the account's: the window reads its account's, none while signed
// out, and the next account starts from none.
TEST(AccountNotifications, TheServerBadgeCountFollowsTheWindowsAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    EXPECT_FALSE(window.state().read(serverBadgeCountProvider).state());

    AccountSession& adaSession = window.signIn(ada);
    accountNotificationsOf(adaSession).badge().setServerBadgeCount(7);
    EXPECT_EQ(window.state().read(serverBadgeCountProvider).state(), std::optional<qint64>(7));

    window.signOut();
    EXPECT_FALSE(window.state().read(serverBadgeCountProvider).state());
    AccountSession& bobSession = window.signIn(bob);
    EXPECT_FALSE(window.state().read(serverBadgeCountProvider).state());
    EXPECT_FALSE(accountNotificationsOf(bobSession).badge().serverBadgeCount());
}

} // namespace
} // namespace tolvik
