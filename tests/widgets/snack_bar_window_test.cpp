#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <QKeyEvent>

#include <cmath>

namespace tolvik {
namespace {

double snackLuminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double snackContrast(const QColor& a, const QColor& b)
{
    const double la = snackLuminance(a);
    const double lb = snackLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class SnackBarWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
        composer = new QWidget(&host.window);
        composer->setProperty(kSnackBarKeepsClear, true);
        composer->setGeometry(0, host.window.height() - 90, host.window.width(), 90);
        composer->show();
        settle();
    }
    void settle()
    {
        test::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QRect barRect() const
    {
        QWidget* bar = host.snacks->currentBar();
        return bar ? QRect(bar->mapTo(&host.window, QPoint(0, 0)), bar->size()) : QRect();
    }
    static QRect composerRect(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }
    void passGap() { clock.advanceMs(host.snacks->exitGapMs()); }

    test::FakeClock clock;
    test::SnackWindow host{900, 700};
    QWidget* composer = nullptr;
};

TEST_F(SnackBarWindowTest, BarsTimeOutAsAskedAndAnUndoThatStaysYieldsToTheNext)
{
    host.snacks->show({QStringLiteral("Saved"), {}, nullptr, 4000});
    ASSERT_TRUE(host.snacks->isShowing());
    clock.advanceMs(3999);
    EXPECT_TRUE(host.snacks->isShowing());
    clock.advanceMs(1);
    EXPECT_FALSE(host.snacks->isShowing());

    // A bar without a duration stays however long nothing happens.
    SnackBarRequest undo{QStringLiteral("Message deleted"), QStringLiteral("Undo"), [] {}, 0};
    undo.yieldsToNext = true;
    passGap();
    host.snacks->show(undo);
    clock.advanceMs(120000);
    EXPECT_EQ(host.snacks->currentText(), QStringLiteral("Message deleted"));
    // The next bar replaces it instead of waiting behind it.
    host.snacks->show({QStringLiteral("Pinned"), {}, nullptr, 2000});
    EXPECT_FALSE(host.snacks->isShowing());
    passGap();
    EXPECT_EQ(host.snacks->currentText(), QStringLiteral("Pinned"));
}

TEST_F(SnackBarWindowTest, AClickOnTheBarOrEscapeDismissesItButEscapeGoesToAnOpenLayerFirst)
{
    QWindow* handle = host.window.windowHandle();
    host.snacks->show({QStringLiteral("Message deleted"), QStringLiteral("Undo"), [] {}, 0});
    settle();
    QTest::mouseClick(handle, Qt::LeftButton, {}, barRect().topLeft() + QPoint(20, barRect().height() / 2));
    settle();
    EXPECT_FALSE(host.snacks->isShowing());

    passGap();
    host.snacks->show({QStringLiteral("Message deleted"), QStringLiteral("Undo"), [] {}, 0});
    settle();
    // A menu open in the window closes on Escape before the bar does.
    QObject menu;
    bool menuClosed = false;
    host.overlays->layers()->registerLayer(&menu, [&] { menuClosed = true; });
    host.window.setFocus();
    QTest::keyClick(handle, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(host.snacks->isShowing());
    host.overlays->layers()->unregister(&menu);
    QTest::keyClick(handle, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(host.snacks->isShowing());

    // Escape typed into a terminal is its program's (vim leaves insert mode): the bar stays.
    passGap();
    host.snacks->show({QStringLiteral("Message deleted"), QStringLiteral("Undo"), [] {}, 0});
    settle();
    struct KeyTaker : QWidget
    {
        using QWidget::QWidget;
        int escapes = 0;
        void keyPressEvent(QKeyEvent* event) override
        {
            escapes += event->key() == Qt::Key_Escape ? 1 : 0;
            event->accept();
        }
    };
    auto* terminal = new QWidget(&host.window);
    terminal->setProperty(kSnackBarLeavesEscape, true);
    auto* inside = new KeyTaker(terminal);
    terminal->show();
    QTest::keyClick(inside, Qt::Key_Escape);
    EXPECT_EQ(inside->escapes, 1);
    settle();
    EXPECT_TRUE(host.snacks->isShowing());
}

TEST_F(SnackBarWindowTest, BarsStandAboveTheComposerAndFollowIt)
{
    host.snacks->show({QStringLiteral("Message deleted"), QStringLiteral("Undo"), [] {}, 0});
    settle();
    ASSERT_TRUE(host.snacks->isShowing());
    EXPECT_FALSE(barRect().intersects(composerRect(composer)));
    EXPECT_LT(barRect().bottom(), composer->y());

    // The composer grows (a second line, a reply bar): the bar moves up with it.
    composer->setGeometry(0, host.window.height() - 180, host.window.width(), 180);
    settle();
    EXPECT_FALSE(barRect().intersects(composerRect(composer)));

    // Without a composer on show the bar sits at the window's bottom again.
    composer->hide();
    settle();
    EXPECT_GT(barRect().bottom(), host.window.height() - 40);
}

TEST_F(SnackBarWindowTest, UndoDropsTheQueuedBarsOfItsGroup)
{
    int undone = 0;
    SnackBarRequest first{QStringLiteral("Message deleted"), QStringLiteral("Undo"), [&undone] { ++undone; }, 0};
    first.group = QStringLiteral("delete-undo");
    host.snacks->show(first);
    SnackBarRequest second = first;
    host.snacks->show(second);
    host.snacks->show({QStringLiteral("Pinned"), {}, nullptr, 2000});
    ASSERT_EQ(host.snacks->queuedCount(), 2);
    settle();
    auto* button = host.snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(undone, 1);
    passGap();
    // No stale "Message deleted" after the undo; what else was queued still shows.
    EXPECT_EQ(host.snacks->currentText(), QStringLiteral("Pinned"));
    EXPECT_EQ(host.snacks->queuedCount(), 0);
}

TEST_F(SnackBarWindowTest, TheActionReadsOnEveryFilledTone)
{
    for (SnackBarTone tone : {SnackBarTone::plain, SnackBarTone::primary, SnackBarTone::failure}) {
        SCOPED_TRACE(int(tone));
        SnackBarRequest request{QStringLiteral("Message deleted"), QStringLiteral("Undo"), [] {}, 0};
        request.tone = tone;
        host.snacks->clear();
        host.snacks->show(request);
        settle();
        auto* bar = qobject_cast<SnackBar*>(host.snacks->currentBar());
        ASSERT_NE(bar, nullptr);
        QPushButton* action = bar->actionButton();
        ASSERT_NE(action, nullptr);
        const QImage shot = bar->grab().toImage();
        const QRect area(action->geometry().topLeft() * shot.devicePixelRatio(),
                         action->geometry().size() * shot.devicePixelRatio());
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, snackContrast(shot.pixelColor(x, y), bar->fillColor()));
        // Large bold text: 3 to 1 reads.
        EXPECT_GE(best, 3.0);
    }
}

} // namespace
} // namespace tolvik
