#include "widgets/alerts/alert_banner_host.h"
#include "widgets/alerts/in_app_alerts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

AlertFrame alertFrame(const QString& id, const QString& title)
{
    AlertFrame frame;
    frame.alertId = id;
    frame.kind = QStringLiteral("task_assigned");
    frame.title = title;
    frame.body = QStringLiteral("Can you look at the release notes?");
    frame.pictureName = QStringLiteral("Asha");
    frame.pictureKey = QStringLiteral("u1");
    return frame;
}

TEST(AlertBannerHostTest, ShowsTheCurrentFrameAtTheTopAndANewIdStartsAFreshBanner)
{
    InAppAlerts alerts;
    QStringList tapped;
    QObject::connect(&alerts, &InAppAlerts::tapped, [&](const AlertFrame& frame) { tapped << frame.alertId; });
    AlertBannerHost host(new QLabel(QStringLiteral("app")), &alerts);
    host.resize(800, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(host.banner(), nullptr);

    alerts.present(alertFrame(QStringLiteral("a1"), QStringLiteral("Asha")));
    QPointer<AlertBanner> first = host.banner();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->geometry().topLeft(), QPoint(12, 12));
    EXPECT_EQ(first->width(), 800 - 24);
    auto* title = first->findChild<QLabel*>(QStringLiteral("alertTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Asha"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);

    alerts.present(alertFrame(QStringLiteral("a2"), QStringLiteral("Ravi")));
    EXPECT_NE(host.banner(), first.data());
    EXPECT_EQ(host.banner()->frameId(), QStringLiteral("a2"));

    QTest::mouseClick(host.banner(), Qt::LeftButton);
    EXPECT_EQ(tapped, QStringList{QStringLiteral("a2")});
    EXPECT_FALSE(alerts.current().has_value());
    EXPECT_EQ(host.banner(), nullptr);
}

TEST(AlertBannerHostTest, UpwardFlingDismissesWithoutTheTapAction)
{
    InAppAlerts alerts;
    int taps = 0;
    QObject::connect(&alerts, &InAppAlerts::tapped, [&](const AlertFrame&) { ++taps; });
    AlertBannerHost host(new QLabel(QStringLiteral("app")), &alerts);
    host.resize(800, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    alerts.present(alertFrame(QStringLiteral("a1"), QStringLiteral("Asha")));
    AlertBanner* banner = host.banner();
    ASSERT_NE(banner, nullptr);
    QTest::mousePress(banner, Qt::LeftButton, {}, QPoint(100, 60));
    QTest::mouseRelease(banner, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_FALSE(alerts.current().has_value());
    EXPECT_EQ(taps, 0);
}

// The signed-out user's tap listeners must not see the next user's alerts.
TEST(AlertBannerHostTest, SignOutDismissesAndDropsTheTapListeners)
{
    InAppAlerts alerts;
    QStringList oldUser;
    QObject::connect(&alerts, &InAppAlerts::tapped, [&](const AlertFrame& frame) { oldUser << frame.alertId; });
    alerts.present(alertFrame(QStringLiteral("a1"), QStringLiteral("Asha")));
    alerts.resetForSignOut();
    EXPECT_FALSE(alerts.current().has_value());

    QStringList newUser;
    QObject::connect(&alerts, &InAppAlerts::tapped, [&](const AlertFrame& frame) { newUser << frame.alertId; });
    alerts.present(alertFrame(QStringLiteral("a2"), QStringLiteral("Ravi")));
    alerts.tap();
    EXPECT_TRUE(oldUser.isEmpty());
    EXPECT_EQ(newUser, QStringList{QStringLiteral("a2")});
    EXPECT_FALSE(alerts.current().has_value());
}

} // namespace
} // namespace tolvik
