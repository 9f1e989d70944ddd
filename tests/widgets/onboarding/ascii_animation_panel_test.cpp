#include "widgets/onboarding/ascii_animation_panel.h"

#include "core/config/ascii_art.h"
#include "support/fakes/fake_clock.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class AsciiAnimationPanelTest : public ::testing::Test
{
protected:
    AsciiAnimationPanelTest()
    {
        panel.resize(400, 300);
        panel.show();
        QApplication::processEvents();
    }
    ~AsciiAnimationPanelTest() override { ReducedMotion::instance().setEnabled(false); }

    test::FakeClock clock;
    AsciiAnimationPanel panel{clock, clock, ReducedMotion::instance()};
};

TEST_F(AsciiAnimationPanelTest, APlayedOnceSequenceHoldsItsLastFrame)
{
    const QStringList& frames = AsciiArt::zimo_formation();
    ASSERT_EQ(frames.size(), 6);
    panel.showPhase(OnboardingPhase::zimo_forming);
    EXPECT_EQ(panel.art(), frames.first());
    clock.advanceMs(600 * 4);
    EXPECT_EQ(panel.art(), frames.at(4));
    clock.advanceMs(599);
    EXPECT_EQ(panel.art(), frames.at(4));
    clock.advanceMs(1);
    EXPECT_EQ(panel.art(), frames.last());
    EXPECT_FALSE(panel.isFrameTimerRunning());
    clock.advanceMs(10000);
    EXPECT_EQ(panel.art(), frames.last());
    EXPECT_EQ(panel.artColor(), QColor::fromRgba(0xFF64B5F6));
}

TEST_F(AsciiAnimationPanelTest, ANewPhaseStopsTheSequenceAndShowsAtOnce)
{
    panel.showPhase(OnboardingPhase::hatching);
    clock.advanceMs(800);
    EXPECT_EQ(panel.art(), AsciiArt::hatching_sequence().at(1));
    panel.showPhase(OnboardingPhase::named_wendo);
    EXPECT_EQ(panel.art(), AsciiArt::namedWendo(QStringLiteral("Wendo")));
    EXPECT_FALSE(panel.isFrameTimerRunning());
    clock.advanceMs(5000);
    EXPECT_EQ(panel.art(), AsciiArt::namedWendo(QStringLiteral("Wendo")));
    panel.setCompanionName(QStringLiteral("Pip"));
    EXPECT_EQ(panel.art(), AsciiArt::namedWendo(QStringLiteral("Pip")));
    panel.showPhase(OnboardingPhase::empty);
    EXPECT_TRUE(panel.art().isEmpty());
}

TEST_F(AsciiAnimationPanelTest, LoopsGlowAndFadeRunOnlyWhileShown)
{
    const QStringList& idle = AsciiArt::wendo_idle();
    panel.showPhase(OnboardingPhase::wendo_idle);
    clock.advanceMs(1500 * 5);
    EXPECT_EQ(panel.art(), idle.at(5 % idle.size()));
    EXPECT_DOUBLE_EQ(panel.artStrength(), 0.6);

    panel.showPhase(OnboardingPhase::egg_pulsing);
    EXPECT_TRUE(panel.isTicking());
    // Breathes between 0.3 and 1.0 every 2 s each way.
    double low = 1.0;
    double high = 0.0;
    for (int step = 0; step < 100; ++step) {
        clock.advanceMs(AsciiAnimationPanel::kTickMs);
        low = std::min(low, panel.artStrength());
        high = std::max(high, panel.artStrength());
    }
    EXPECT_NEAR(low, 0.3, 0.01);
    EXPECT_NEAR(high, 1.0, 0.01);

    panel.hide();
    QApplication::processEvents();
    EXPECT_FALSE(panel.isFrameTimerRunning());
    EXPECT_FALSE(panel.isTicking());
    EXPECT_EQ(clock.pendingTimers(), 0);
    const QString held = panel.art();
    clock.advanceMs(8000);
    EXPECT_EQ(panel.art(), held);
    panel.show();
    QApplication::processEvents();
    EXPECT_TRUE(panel.isFrameTimerRunning());

    panel.showPhase(OnboardingPhase::egg_appearing);
    EXPECT_DOUBLE_EQ(panel.fade(), 0.0);
    clock.advanceMs(AsciiAnimationPanel::kFadeMs);
    EXPECT_DOUBLE_EQ(panel.fade(), 1.0);
    clock.advanceMs(AsciiAnimationPanel::kTickMs);
    EXPECT_FALSE(panel.isTicking());
}

TEST_F(AsciiAnimationPanelTest, ReducedMotionHoldsStillFrames)
{
    ReducedMotion::instance().setEnabled(true);
    panel.showPhase(OnboardingPhase::zimo_forming);
    EXPECT_EQ(panel.art(), AsciiArt::zimo_formation().last());
    panel.showPhase(OnboardingPhase::egg_pulsing);
    EXPECT_EQ(panel.art(), AsciiArt::egg_sequence().first());
    EXPECT_FALSE(panel.isFrameTimerRunning());
    EXPECT_FALSE(panel.isTicking());
    panel.showPhase(OnboardingPhase::egg_appearing);
    EXPECT_DOUBLE_EQ(panel.fade(), 1.0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace tolvik
