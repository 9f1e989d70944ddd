#include "control_test_support.h"
#include "support/fakes/fake_clock.h"
#include "widgets/ui/motion/pulsing_widget.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/ui/motion/skeleton.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QVBoxLayout>

namespace tolvik {
namespace {

struct MotionHost
{
    explicit MotionHost(QWidget* content, int width = 1000, int columnWidth = -1)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        if (columnWidth > 0)
            content->setFixedWidth(columnWidth);
        layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        window.resize(width, 700);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

TEST(RecordingWaves, GeometryAndTriangleWaveOutOfStep)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    RecordingWaves waves(20);
    EXPECT_DOUBLE_EQ(waves.barWidth(), 3.6);
    EXPECT_DOUBLE_EQ(waves.gap(), 2.8);
    EXPECT_NEAR(waves.boxWidth(), 22.8, 1e-9);
    EXPECT_EQ(waves.sizeHint(), QSize(23, 20));

    const auto h = waves.barHeights(); // t = 0
    const double expected[] = {0.35, 0.7055, 0.9305, 0.532};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(h[i] / 20.0, expected[i], 0.01) << "bar " << i;

    // Peak halfway through the cycle, back to the floor after a whole one.
    EXPECT_NEAR(RecordingWaves::barHeightAt(20, 0.5, 0.0), 20.0, 1e-9);
    EXPECT_NEAR(RecordingWaves::barHeightAt(20, 0.99999, 0.0), 7.0, 0.01);

    // Decoration: hidden from assistive tools, nothing to read.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&waves);
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(iface->state().invisible);
    EXPECT_TRUE(iface->text(QAccessible::Name).isEmpty());
}

// Puts the process-wide setting back however the test ends.
struct MotionMarksReducedMotionReset
{
    ~MotionMarksReducedMotionReset() { ReducedMotion::instance().setEnabled(false); }
};

TEST(RecordingWaves, RunsWhileShownOnTheSchedulerAndStillsForReducedMotion)
{
    test::ThemeGuard theme;
    MotionMarksReducedMotionReset reset;
    test::FakeClock clock;
    auto* waves = new RecordingWaves(20);
    MotionHost host(waves);
    ASSERT_TRUE(waves->isAnimating());
    clock.advanceMs(550);
    EXPECT_NEAR(waves->progress(), 0.5, 0.02);
    EXPECT_NEAR(waves->barHeights()[0], 20.0, 0.5);
    clock.advanceMs(1100); // wraps, forwards only
    EXPECT_NEAR(waves->progress(), 0.5, 0.02);

    ReducedMotion::instance().setEnabled(true);
    EXPECT_FALSE(waves->isAnimating());
    for (double height : waves->barHeights())
        EXPECT_DOUBLE_EQ(height, 14.0);
    const double still = waves->progress();
    clock.advanceMs(300);
    EXPECT_DOUBLE_EQ(waves->progress(), still);

    ReducedMotion::instance().setEnabled(false);
    EXPECT_TRUE(waves->isAnimating());
    clock.advanceMs(110);
    EXPECT_NEAR(waves->progress(), still + 0.1, 0.02);

    // Only the waves' own timer goes: what other tests left running (a shown mark restarting when
    // reduced motion ends, a retry resuming) may put timers of its own on this clock.
    const int running = clock.pendingTimers();
    const double shown = waves->progress();
    waves->hide();
    EXPECT_FALSE(waves->isAnimating());
    EXPECT_EQ(clock.pendingTimers(), running - 1);
    clock.advanceMs(300);
    EXPECT_DOUBLE_EQ(waves->progress(), shown);
}

TEST(Pulse, FadesBetweenFullAndHalfEachWayTakingThePeriod)
{
    test::FakeClock clock;
    EXPECT_DOUBLE_EQ(Pulse::opacityAt(0, 1000), 1.0);
    EXPECT_NEAR(Pulse::opacityAt(500, 1000), 0.75, 1e-6); // ease-in-out is symmetric
    EXPECT_NEAR(Pulse::opacityAt(1000, 1000), 0.5, 1e-9);
    EXPECT_NEAR(Pulse::opacityAt(2000, 1000), 1.0, 1e-9);
    EXPECT_LT(Pulse::opacityAt(100, 1000), 1.0);
    EXPECT_GT(Pulse::opacityAt(100, 1000), 0.95); // eases in slowly

    auto* pulse = new Pulse(new QWidget, 400);
    MotionHost host(pulse);
    ASSERT_TRUE(pulse->isPulsing());
    clock.advanceMs(400);
    EXPECT_NEAR(pulse->opacity(), 0.5, 0.02);
    pulse->hide();
    EXPECT_FALSE(pulse->isPulsing());
}

TEST(PulseDot, StillDotUnlessPulsing)
{
    test::FakeClock clock;
    auto* still = new PulseDot(Qt::green, false);
    auto* live = new PulseDot(Qt::red, true);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(still);
    layout->addWidget(live);
    MotionHost host(row);
    EXPECT_FALSE(still->isPulsingDot());
    EXPECT_EQ(still->size(), QSize(8, 8));
    EXPECT_TRUE(still->findChildren<Pulse*>().isEmpty());
    ASSERT_TRUE(live->isPulsingDot());
    EXPECT_EQ(live->pulse()->periodMs(), 1000);
    EXPECT_TRUE(live->pulse()->isPulsing());

    const QImage img = test::grabImage(still);
    EXPECT_EQ(img.pixelColor(4, 4), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0); // round, not square
}

TEST(Spinner, TurnsOnceASecondWhileShown)
{
    test::FakeClock clock;
    auto* spinner = new Spinner(14, Qt::blue);
    MotionHost host(spinner);
    EXPECT_EQ(spinner->sizeHint(), QSize(14, 14));
    EXPECT_EQ(spinner->color(), QColor(Qt::blue));
    ASSERT_TRUE(spinner->isSpinning());
    clock.advanceMs(250);
    EXPECT_NEAR(spinner->degrees(), 90, 6);
    spinner->hide();
    EXPECT_FALSE(spinner->isSpinning());
}

TEST(SkeletonBox, PulsesOnItsOwnClockFromFirstShown)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    auto* first = new SkeletonBox(100, 20, 8);
    MotionHost a(first);
    EXPECT_EQ(first->size(), QSize(100, 20));
    clock.advanceMs(1200);
    EXPECT_NEAR(first->pulse()->opacity(), 0.7, 0.02);

    auto* second = new SkeletonBox(50, 10, 8);
    MotionHost b(second);
    clock.advanceMs(32);
    EXPECT_NEAR(second->pulse()->opacity(), 0.3, 0.02);
    EXPECT_NEAR(first->pulse()->opacity(), 0.7, 0.02);
}

TEST(SkeletonListTile, TextLinesFollowTheWindowButFitTheColumn)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    auto* wide = new SkeletonListTile(40, 72);
    MotionHost host(wide, 1000, 900);
    EXPECT_EQ(wide->height(), 72);
    EXPECT_EQ(wide->leading()->size(), QSize(40, 40));
    EXPECT_DOUBLE_EQ(wide->leading()->radius(), 20);
    EXPECT_EQ(wide->titleLine()->size(), QSize(400, 14));
    EXPECT_EQ(wide->subtitleLine()->size(), QSize(600, 10));
    EXPECT_EQ(wide->titleLine()->x(), 16 + 40 + 12);

    host.window.resize(1200, 700);
    QApplication::processEvents();
    EXPECT_EQ(wide->titleLine()->width(), 480);

    // A 300-wide column in a 1000-wide window: the 60 % line gets what is left.
    auto* narrow = new SkeletonListTile(40, 64);
    MotionHost small(narrow, 1000, 300);
    EXPECT_EQ(narrow->titleLine()->width(), 300 - 32 - 40 - 12);
    EXPECT_EQ(narrow->subtitleLine()->width(), 300 - 32 - 40 - 12);
}

TEST(SkeletonLists, CountsAndEmptyList)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    auto* empty = new TaskListSkeleton(0);
    auto* three = new TaskListSkeleton(3);
    auto* chats = new ChatListSkeleton(4);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(empty);
    layout->addWidget(three);
    layout->addWidget(chats);
    MotionHost host(column, 1000, 600);
    EXPECT_EQ(empty->itemCount(), 0);
    EXPECT_EQ(empty->height(), 0);
    EXPECT_EQ(three->itemCount(), 3);
    EXPECT_EQ(chats->count(), 4);
    EXPECT_EQ(chats->height(), 4 * 72); // only the height it needs
}

TEST(SkeletonMessageBubble, SideAvatarAndBubbleWidth)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    auto* mine = new SkeletonMessageBubble(true);
    auto* theirs = new SkeletonMessageBubble(false);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mine);
    layout->addWidget(theirs);
    MotionHost host(column, 1000, 532);
    EXPECT_EQ(mine->avatar(), nullptr);
    ASSERT_NE(theirs->avatar(), nullptr);
    EXPECT_EQ(theirs->avatar()->size(), QSize(28, 28));
    EXPECT_EQ(mine->bubble()->width(), 200);   // 40 % of 500
    EXPECT_EQ(theirs->bubble()->width(), 275); // 55 % of 500
    // Own bubbles sit at the end, others' at the start after the avatar.
    EXPECT_EQ(mine->bubble()->geometry().right(), 532 - 16 - 1);
    EXPECT_EQ(theirs->bubble()->x(), 16 + 28 + 8);
    // Bottoms aligned: the time line's bottom meets the avatar's.
    EXPECT_EQ(theirs->timeLine()->geometry().bottom(), theirs->avatar()->geometry().bottom());
    EXPECT_EQ(theirs->timeLine()->size(), QSize(50, 8));

    // Still bottom-aligned when the row is given more height than it needs.
    theirs->setFixedHeight(120);
    QApplication::processEvents();
    EXPECT_EQ(theirs->timeLine()->geometry().bottom(), theirs->avatar()->geometry().bottom());
    EXPECT_EQ(theirs->avatar()->geometry().bottom(), 120 - 4 - 1);
}

} // namespace
} // namespace tolvik
