#include "widgets/alerts/banner_reply_window.h"

#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/control_test_support.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

namespace tolvik {
namespace {

// The window asks for the trimmed reply once per Send (never for blank text), keeps Send off
// until it hears the outcome, says a failure and lets the user try again, and closes once sent.
TEST(BannerReplyWindowTest, AsksForTheTrimmedReplyAndFollowsItsOutcome)
{
    test::ThemeGuard theme;
    QPointer<BannerReplyWindow> window = BannerReplyWindow::open();
    QStringList asked;
    QList<bool> told;
    QObject::connect(window, &BannerReplyWindow::sendRequested, [&](const QString& text) { asked << text; });
    QObject::connect(window, &BannerReplyWindow::replied, [&](bool sent) { told << sent; });
    auto* failure = window->findChild<QLabel*>(QStringLiteral("banner-reply-failure"));

    window->editor()->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(window->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty());

    window->editor()->setPlainText(QStringLiteral("  on my way  "));
    QTest::mouseClick(window->sendButton(), Qt::LeftButton);
    QTest::mouseClick(window->sendButton(), Qt::LeftButton); // still sending: not asked again
    EXPECT_EQ(asked, QStringList{QStringLiteral("on my way")});

    window->showOutcome(false);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), QStringLiteral("Couldn't send your reply."));
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(window->sendButton(), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(failure->isVisible());

    window->showOutcome(true);
    EXPECT_EQ(told, (QList<bool>{false, true}));
    ASSERT_TRUE(test::pumpUntil([&] { return window.isNull(); })) << "closed and deleted once sent";
}

} // namespace
} // namespace tolvik
