#include "widgets/common/snack_bar_host.h"

#include "support/fakes/fake_clock.h"
#include "widgets/common/overlay_host.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

using SnackReason = SnackBarHost::DismissReason;

class SnackBarHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        overlays = new OverlayHost(window.get());
        snacks = std::make_unique<SnackBarHost>(overlays);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        snacks.reset();
        window.reset();
    }

    static SnackBarRequest text(const QString& t, qint64 durationMs = 3000)
    {
        SnackBarRequest r;
        r.text = t;
        r.durationMs = durationMs;
        return r;
    }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    std::unique_ptr<SnackBarHost> snacks;
};

TEST_F(SnackBarHostTest, ShowsOneAtATimeAndTheNextAfterTheFirstHasLeft)
{
    QSignalSpy shown(snacks.get(), &SnackBarHost::snackBarShown);
    QSignalSpy dismissed(snacks.get(), &SnackBarHost::snackBarDismissed);

    const quint64 a = snacks->show(text(QStringLiteral("first")));
    const quint64 b = snacks->show(text(QStringLiteral("second"), 1000));
    EXPECT_EQ(snacks->currentId(), a);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("first"));
    EXPECT_EQ(snacks->queuedCount(), 1);
    EXPECT_TRUE(snacks->holds(QStringLiteral("first")));
    EXPECT_TRUE(snacks->holds(QStringLiteral("second"))) << "waiting counts";
    EXPECT_FALSE(snacks->holds(QStringLiteral("third")));
    EXPECT_EQ(overlays->overlays(OverlayLayer::Toasts).size(), 1);

    clock.advanceMs(2999);
    EXPECT_EQ(snacks->currentId(), a);
    clock.advanceMs(1);
    EXPECT_FALSE(snacks->isShowing());
    ASSERT_EQ(dismissed.count(), 1);
    EXPECT_EQ(dismissed.at(0).at(0).value<quint64>(), a);
    EXPECT_EQ(dismissed.at(0).at(1).value<SnackReason>(), SnackReason::Timeout);

    // The gap belongs to the first bar's exit.
    clock.advanceMs(snacks->exitGapMs() - 1);
    EXPECT_FALSE(snacks->isShowing());
    clock.advanceMs(1);
    EXPECT_EQ(snacks->currentId(), b);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("second"));
    EXPECT_EQ(shown.count(), 2);

    clock.advanceMs(1000);
    EXPECT_FALSE(snacks->isShowing());
    EXPECT_EQ(dismissed.count(), 2);
    clock.advanceMs(60000);
    EXPECT_EQ(shown.count(), 2);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(SnackBarHostTest, ABarRequestedDuringTheExitWaitsForIt)
{
    snacks->show(text(QStringLiteral("first")));
    snacks->dismissCurrent();
    snacks->show(text(QStringLiteral("second")));
    EXPECT_FALSE(snacks->isShowing());
    clock.advanceMs(snacks->exitGapMs());
    EXPECT_EQ(snacks->currentText(), QStringLiteral("second"));
    // Dismissing early cancels its timer: the old deadline does nothing to a newer bar.
    snacks->dismissCurrent();
    clock.advanceMs(snacks->exitGapMs());
    snacks->show(text(QStringLiteral("third"), 5000));
    clock.advanceMs(snacks->exitGapMs());
    EXPECT_EQ(snacks->currentText(), QStringLiteral("third"));
    clock.advanceMs(4000);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("third"));
}

TEST_F(SnackBarHostTest, TheActionRunsOnceAfterTheBarLeft)
{
    QSignalSpy dismissed(snacks.get(), &SnackBarHost::snackBarDismissed);
    int runs = 0;
    bool showingDuringAction = true;
    SnackBarRequest request = text(QStringLiteral("Message deleted"));
    request.actionLabel = QStringLiteral("Undo");
    request.onAction = [&] {
        ++runs;
        showingDuringAction = snacks->isShowing();
        snacks->show(text(QStringLiteral("Restored")));
    };
    snacks->show(request);

    auto* button = snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Undo"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(showingDuringAction);
    ASSERT_EQ(dismissed.count(), 1);
    EXPECT_EQ(dismissed.at(0).at(1).value<SnackReason>(), SnackReason::Action);

    // No second run from the old deadline or a second click on the dying bar.
    clock.advanceMs(snacks->exitGapMs());
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Restored"));
    EXPECT_EQ(snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction")), nullptr);
    clock.advanceMs(3000);
    EXPECT_EQ(runs, 1);
}

TEST_F(SnackBarHostTest, WithoutADurationItStaysUntilDismissed)
{
    snacks->show(text(QStringLiteral("sticky"), 0));
    clock.advanceMs(10 * 60 * 1000);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("sticky"));
    snacks->dismissCurrent();
    EXPECT_FALSE(snacks->isShowing());
}

TEST_F(SnackBarHostTest, ClearDropsTheQueue)
{
    QSignalSpy dismissed(snacks.get(), &SnackBarHost::snackBarDismissed);
    snacks->show(text(QStringLiteral("a")));
    snacks->show(text(QStringLiteral("b")));
    snacks->show(text(QStringLiteral("c")));
    snacks->clear();
    EXPECT_FALSE(snacks->isShowing());
    EXPECT_EQ(snacks->queuedCount(), 0);
    ASSERT_EQ(dismissed.count(), 3);
    for (const auto& args : dismissed)
        EXPECT_EQ(args.at(1).value<SnackReason>(), SnackReason::Cleared);
    clock.advanceMs(60000);
    EXPECT_FALSE(snacks->isShowing());
    // Nothing left waiting: a new bar shows at once.
    snacks->show(text(QStringLiteral("d")));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("d"));
}

TEST_F(SnackBarHostTest, TextIsPlainAndTheBarSitsAtTheBottomCentre)
{
    snacks->show(text(QStringLiteral("<b>not bold</b> & <img src=x>")));
    QWidget* bar = snacks->currentBar();
    auto* label = bar->findChild<QLabel*>(QStringLiteral("snackBarText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>not bold</b> & <img src=x>"));

    auto checkPlacement = [&](int width, int height) {
        window->resize(width, height);
        QCoreApplication::processEvents();
        const QRect g = bar->geometry();
        EXPECT_LE(std::abs(g.center().x() - width / 2), 1) << width;
        EXPECT_GT(g.top(), height / 2);
        EXPECT_LT(g.bottom(), height);
        EXPECT_GE(g.left(), 0);
        EXPECT_LE(g.right(), width);
    };
    checkPlacement(800, 600);
    checkPlacement(1400, 900);
    checkPlacement(300, 400);

    // The bar takes clicks; the window around it does not go to the overlay host.
    EXPECT_TRUE(overlays->inputRegion().contains(bar->geometry().center()));
    EXPECT_FALSE(overlays->inputRegion().contains(QPoint(5, 5)));
}

TEST_F(SnackBarHostTest, DestroyingTheHostLeavesNoLiveTimers)
{
    snacks->show(text(QStringLiteral("a")));
    snacks->show(text(QStringLiteral("b")));
    QPointer<QWidget> bar = snacks->currentBar();
    snacks.reset();
    EXPECT_TRUE(bar.isNull());
    clock.advanceMs(60000); // must not touch the dead host
    EXPECT_FALSE(overlays->hasVisibleOverlays());
}

} // namespace
} // namespace tolvik
