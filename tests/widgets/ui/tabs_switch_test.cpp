#include "control_test_support.h"
#include "core/theme/app_tokens.h"
#include "support/fakes/fake_clock.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_switch.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

namespace tolvik {
namespace {

TEST(AppSwitch, ThumbRestsAndSlidesPerSize)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    struct Case { AppSwitchSize size; QSizeF track; double thumb, onLeft, top; };
    for (const Case& c : {Case{AppSwitchSize::md, {32, 18.4}, 16, 15, 1.2}, Case{AppSwitchSize::sm, {24, 14}, 12, 11, 1}}) {
        AppSwitch sw;
        sw.setSwitchSize(c.size);
        const AppSwitchMetrics m = AppSwitch::metrics(c.size);
        EXPECT_DOUBLE_EQ(m.trackWidth, c.track.width());
        EXPECT_DOUBLE_EQ(m.trackHeight, c.track.height());
        EXPECT_EQ(sw.thumbRect(), QRectF(1, c.top, c.thumb, c.thumb));
        sw.setValue(true);
        clock.advanceMs(50);
        EXPECT_GT(sw.thumbRect().left(), 1);
        EXPECT_LT(sw.thumbRect().left(), c.onLeft);
        clock.advanceMs(150);
        EXPECT_DOUBLE_EQ(sw.thumbRect().left(), c.onLeft);
        EXPECT_DOUBLE_EQ(sw.thumbRect().top(), c.top);
    }
}

TEST(AppSwitch, AValueTakenAtOnceDoesNotSlide)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    AppSwitch sw;
    sw.setValueAtOnce(true);
    EXPECT_TRUE(sw.value());
    EXPECT_DOUBLE_EQ(sw.thumbRect().left(), 15);
    // A later change still slides.
    sw.setValue(false);
    clock.advanceMs(50);
    EXPECT_GT(sw.thumbRect().left(), 1);
    EXPECT_LT(sw.thumbRect().left(), 15);
}

TEST(AppSwitch, TapReportsTheOppositeUnlessInert)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    AppSwitch sw;
    QList<bool> changes;
    QObject::connect(&sw, &AppSwitch::toggled, [&](bool v) { changes.append(v); });
    sw.setSemanticLabel(QStringLiteral("Notifications"));
    sw.resize(sw.sizeHint());
    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_EQ(changes, QList<bool>{true});
    EXPECT_FALSE(sw.value()); // the caller owns the value
    sw.setValue(true);
    sw.activate();
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_DOUBLE_EQ(sw.currentOpacity(), 1.0);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&sw);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Notifications"));
    EXPECT_TRUE(node->state().checkable);
    EXPECT_TRUE(node->state().checked);
    node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(changes, (QList<bool>{true, false, false}));
    changes.removeLast();

    // Loading: full opacity, a spinner in the thumb, taps ignored.
    sw.setLoading(true);
    sw.activate();
    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_DOUBLE_EQ(sw.currentOpacity(), 1.0);
    EXPECT_FALSE(sw.spinner()->isHidden());
    EXPECT_EQ(sw.spinner()->effectiveColor(), sw.trackColor());

    // Inert: half opacity, no spinner, taps ignored.
    AppSwitch inert;
    inert.setInert(true);
    QObject::connect(&inert, &AppSwitch::toggled, [&](bool v) { changes.append(v); });
    inert.resize(inert.sizeHint());
    inert.activate();
    QTest::mouseClick(&inert, Qt::LeftButton);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_FALSE(inert.isInteractive());
    EXPECT_DOUBLE_EQ(inert.currentOpacity(), 0.5);
    EXPECT_TRUE(inert.spinner()->isHidden());
}

TEST(AppSwitch, ColoursFollowValueAndBrightness)
{
    test::FakeClock clock;
    {
        test::ThemeGuard theme("modern", Brightness::Light);
        const AppTokens& tokens = currentTokens();
        AppSwitch sw;
        EXPECT_EQ(sw.trackColor(), tokens.colors.systemFill.toRgb());
        EXPECT_EQ(sw.thumbColor(), tokens.colors.systemBackground.toRgb());
        sw.setValue(true);
        clock.advanceMs(200);
        EXPECT_EQ(sw.trackColor(), tokens.colors.mePrimary.toRgb());
        EXPECT_EQ(sw.thumbColor(), tokens.colors.systemBackground.toRgb());
    }
    {
        test::ThemeGuard theme("modern", Brightness::Dark);
        const AppTokens& tokens = currentTokens();
        AppSwitch sw;
        EXPECT_EQ(sw.trackColor(), withOpacity(tokens.colors.systemFill, 0.8).toRgb());
        EXPECT_EQ(sw.thumbColor(), tokens.colors.label.toRgb());
        sw.setValue(true);
        clock.advanceMs(200);
        EXPECT_EQ(sw.thumbColor(), tokens.color(ColorRole::OnAccent).toRgb());
    }
}

} // namespace
} // namespace tolvik
