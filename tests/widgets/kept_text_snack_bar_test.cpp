#include "widgets/common/kept_text_snack_bar.h"

#include "support/fakes/fake_clock.h"
#include "widgets/common/overlay_host.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

namespace tolvik {
namespace {

// A change that lost is told with the user's own text: the action puts it on the clipboard and
// says so, and the notice leaves on its own.
TEST(KeptTextSnackBarTest, TheNoticeOffersTheKeptTextAndSaysItWasCopied)
{
    test::FakeClock clock;
    QWidget window;
    window.resize(800, 600);
    auto* overlays = new OverlayHost(&window);
    SnackBarHost snacks(overlays);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    const QString kept = QStringLiteral("Billing rework, as I had it\n\nWith its notes");
    showKeptTextSnackBar(&snacks, QStringLiteral("Not applied"), kept, 10000);
    ASSERT_TRUE(snacks.isShowing());
    EXPECT_EQ(snacks.currentText(), QStringLiteral("Not applied"));
    auto* copy = snacks.currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QString::fromUtf8(kKeptTextCopyLabel));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kept);
    clock.advanceMs(snacks.exitGapMs());
    EXPECT_EQ(snacks.currentText(), QString::fromUtf8(kKeptTextCopied));

    // Untouched, it leaves by itself.
    showKeptTextSnackBar(&snacks, QStringLiteral("Not applied either"), kept, 10000);
    clock.advanceMs(2000 + snacks.exitGapMs());
    EXPECT_EQ(snacks.currentText(), QStringLiteral("Not applied either"));
    clock.advanceMs(10000 + snacks.exitGapMs());
    EXPECT_FALSE(snacks.isShowing());
}

} // namespace
} // namespace tolvik
