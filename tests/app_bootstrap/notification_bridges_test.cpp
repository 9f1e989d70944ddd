#include "app_bootstrap/notification_bridges.h"

#include "providers/dashboard/attention_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/notifications/badge_providers.h"
#include "providers/notifications/notification_actions.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/alerts/banner_reply_window.h"
#include "widgets/alerts/in_app_alerts.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/control_test_support.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

class BannerReplyTransport final : public NotificationActionTransport
{
public:
    QStringList sent;
    bool fail = false;
    QCoro::Task<void> send(QString, SendPermit, QString roomId, QString text) override
    {
        if (fail)
            throw std::runtime_error("unreachable");
        sent << roomId + QLatin1Char('|') + text;
        co_return;
    }
    QCoro::Task<void> markRead(QString, SendPermit) override { co_return; }
    QCoro::Task<void> mute(QString, SendPermit) override { co_return; }
};

TEST(NotificationBridgesTest, SendsTheReplyForTheBannersRoomAndClosesOnlyWhenSent)
{
    test::ThemeGuard theme;
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    NotificationActionsEnv env;
    env.prefs = &prefs;
    env.signedInUserId = [] { return std::optional<QString>(); };
    NotificationActions::setEnvForTesting(std::move(env));
    auto transport = std::make_shared<BannerReplyTransport>();
    NotificationActions::attachApp(transport);

    transport->fail = true;
    QPointer<BannerReplyWindow> window = openBannerReply(QStringLiteral("chat:r1:m1:t1:ada"), 0);
    window->editor()->setPlainText(QStringLiteral("  on my way  "));
    QTest::mouseClick(window->sendButton(), Qt::LeftButton);
    auto* failure = window->findChild<QLabel*>(QStringLiteral("banner-reply-failure"));
    ASSERT_TRUE(test::pumpUntil([&] { return failure->isVisible(); }));
    EXPECT_TRUE(window->isVisible());

    transport->fail = false;
    QTest::mouseClick(window->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return window.isNull(); })) << "closed and deleted once sent";
    EXPECT_EQ(transport->sent, QStringList{"r1|on my way"});
    NotificationActions::resetForTesting();
}

// The sign-out and account-switch slot resets the alerts it was given; taking the hook back leaves
// them alone.
TEST(NotificationBridgesTest, TheSignOutSlotResetsTheAlertsUntilTakenBack)
{
    AccountSlots slots;
    InAppAlerts alerts;
    std::function<void()> remove = resetInAppAlertsAtSignOut(alerts, slots);
    AlertFrame frame;
    frame.alertId = QStringLiteral("a1");
    alerts.present(frame);
    test::waitForTask(slots.run(AccountSlot::NotificationPayloadsClear, {}));
    EXPECT_FALSE(alerts.current().has_value());

    remove();
    alerts.present(frame);
    test::waitForTask(slots.run(AccountSlot::NotificationPayloadsClear, {}));
    EXPECT_TRUE(alerts.current().has_value());
}

inline const Provider<ValueNotifier<int>> bridgesTestOpenItems{
    "bridgesTestOpenItems", [](StateContainer&) { return std::make_unique<ValueNotifier<int>>(0); }};

// The rail's dashboard badge shows the dashboard's open items as they change, and only while the
// feed's owner lives.
TEST(NotificationBridgesTest, TheDashboardBadgeFollowsTheOpenItemsItIsFed)
{
    StateContainer window;
    StateContainer scope(window, {
        attentionOpenCountProvider.overrideWith([](Watch& w) { return w.watch(bridgesTestOpenItems); }),
        featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) { return FeaturePolicyDecision::open(); });
        }),
        bridgesTestOpenItems.inScope(),
        dashboardBadgeCountProvider.inScope(),
        navBadgeCountsProvider.inScope(),
    });
    const auto badge = [&scope] { return scope.read(navBadgeCountsProvider).state().value(QStringLiteral("dashboard")); };
    scope.read(bridgesTestOpenItems).setState(3);
    auto owner = std::make_unique<QObject>();
    feedDashboardBadge(scope, owner.get());
    EXPECT_EQ(badge(), 3) << "fed at once";

    scope.read(bridgesTestOpenItems).setState(2);
    EXPECT_EQ(badge(), 2);
    scope.read(bridgesTestOpenItems).setState(0);
    EXPECT_FALSE(scope.read(navBadgeCountsProvider).state().contains(QStringLiteral("dashboard")));

    owner.reset();
    scope.read(bridgesTestOpenItems).setState(4);
    EXPECT_FALSE(scope.read(navBadgeCountsProvider).state().contains(QStringLiteral("dashboard")));
}

} // namespace
} // namespace tolvik
