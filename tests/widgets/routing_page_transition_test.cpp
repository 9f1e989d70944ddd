#include "widgets/routing/navigator.h"

#include "support/fakes/fake_clock.h"
#include "widgets/ui/motion/motion_mark.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace tolvik {
namespace {

class PageTransitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        navigator.resize(800, 600);
        navigator.setAttribute(Qt::WA_DontShowOnScreen);
        navigator.show();
        navigator.setRoot(first);
        QApplication::processEvents();
    }

    test::FakeClock clock;
    Navigator navigator;
    QLabel* first = new QLabel(QStringLiteral("first"));
};

TEST_F(PageTransitionTest, AdaptivePageSlidesInOverTheCoveredPage)
{
    auto* second = new QLabel(QStringLiteral("second"));
    navigator.push(buildAdaptivePage(second));
    EXPECT_TRUE(navigator.isSliding());
    EXPECT_EQ(second->x(), 800);
    EXPECT_TRUE(first->isVisible());

    clock.advanceMs(Navigator::kSlideMs / 2);
    EXPECT_GT(second->x(), 0);
    EXPECT_LT(second->x(), 800);
    EXPECT_TRUE(first->isVisible());

    clock.advanceMs(Navigator::kSlideMs / 2 + 20);
    EXPECT_FALSE(navigator.isSliding());
    EXPECT_EQ(second->x(), 0);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(navigator.depth(), 2);
}

TEST_F(PageTransitionTest, NoTransitionPagesAndReducedMotionArriveAtOnce)
{
    auto* plain = new QLabel(QStringLiteral("plain"));
    navigator.push(buildNoTransitionPage(plain));
    EXPECT_FALSE(navigator.isSliding());
    EXPECT_EQ(plain->x(), 0);
    EXPECT_FALSE(first->isVisible());

    ReducedMotion::instance().setEnabled(true);
    auto* reduced = new QLabel(QStringLiteral("reduced"));
    navigator.push(buildAdaptiveRoute(reduced));
    ReducedMotion::instance().setEnabled(false);
    EXPECT_FALSE(navigator.isSliding());
    EXPECT_EQ(reduced->x(), 0);
}

TEST_F(PageTransitionTest, PoppingMidSlideLeavesTheCoveredPageInPlace)
{
    auto* second = new QLabel(QStringLiteral("second"));
    navigator.push(buildAdaptivePage(second));
    clock.advanceMs(100);
    ASSERT_TRUE(navigator.pop());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->x(), 0);
    clock.advanceMs(400);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(navigator.depth(), 1);
}

} // namespace
} // namespace tolvik
