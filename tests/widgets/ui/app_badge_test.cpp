#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "control_test_support.h"
#include "support/fakes/fake_clock.h"
#include "widgets/ui/controls/app_badge.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

TEST(NavBadge, TextIsHiddenBelowOneAndCappedAboveMax)
{
    struct Case { int count; int max; QString text; };
    const Case cases[] = {
        {0, 99, QString()}, {-3, 99, QString()}, {1, 99, QStringLiteral("1")}, {99, 99, QStringLiteral("99")},
        {100, 99, QStringLiteral("99+")}, {9, 9, QStringLiteral("9")}, {10, 9, QStringLiteral("9+")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NavBadge::textFor(c.count, c.max), c.text) << c.count << " max " << c.max;
}

TEST(NavBadge, ShapeAndVisibility)
{
    QWidget host;
    NavBadge badge({0, NavBadgeTone::alert, {}, true, true, 99}, &host);
    host.show();
    EXPECT_EQ(badge.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(badge.isVisible());

    badge.setCount(3);
    EXPECT_TRUE(badge.isVisible());
    EXPECT_EQ(badge.bubbleSize(), QSize(14, 14)); // one digit: the minimum width
    EXPECT_EQ(badge.size(), QSize(14, 14));       // inline: no ring
    EXPECT_FALSE(badge.ringColor().isValid());

    badge.setCount(1000);
    EXPECT_EQ(badge.text(), QStringLiteral("99+"));
    EXPECT_GT(badge.bubbleSize().width(), 14);
    EXPECT_EQ(badge.bubbleSize().height(), 14);

    badge.setCount(0);
    EXPECT_FALSE(badge.isVisible());
}

TEST(NavBadge, TonesTakeTheirColours)
{
    const AppTokens& tokens = currentTokens();
    const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness);
    struct Case { NavBadgeTone tone; QColor fill; QColor text; };
    const Case cases[] = {
        {NavBadgeTone::alert, tokens.colors.destructive, scheme.onError},
        {NavBadgeTone::filter, scheme.primary, scheme.onPrimary},
        {NavBadgeTone::unread, scheme.primary, scheme.onPrimary},
        {NavBadgeTone::call, QColor(0x22, 0xD3, 0xA6), QColor(0x04, 0x12, 0x0E)},
    };
    for (const Case& c : cases) {
        NavBadge badge({5, c.tone, {}, true, true});
        EXPECT_EQ(badge.fillColor(), c.fill) << int(c.tone);
        EXPECT_EQ(badge.textColor(), c.text) << int(c.tone);
        const QImage pixels = badge.grab().toImage();
        // Left edge of the bubble, clear of the digit.
        EXPECT_EQ(pixels.pixelColor(2 * pixels.devicePixelRatio(), 7 * pixels.devicePixelRatio()).rgb(), c.fill.rgb());
    }
}

TEST(NavBadge, SitsOverTheIconsTopRightCornerWithARing)
{
    QWidget bar;
    bar.resize(200, 100);
    auto* icon = new QWidget(&bar);
    icon->setGeometry(40, 30, 24, 24);
    auto* badge = new NavBadge({7, NavBadgeTone::alert, {}, true, false, 99});
    badge->placeOver(icon);
    bar.show();

    EXPECT_EQ(badge->parentWidget(), &bar);
    EXPECT_EQ(badge->ringColor(), currentTokens().colors.primarySidebarBackground);
    const int ring = 2; // 1.5 rounded up to whole pixels
    const QRect bubble(badge->pos() + QPoint(ring, ring), badge->bubbleSize());
    EXPECT_EQ(bubble.top(), 30 - 4);
    EXPECT_EQ(bubble.left() + bubble.width(), 40 + 24 + 6);

    // It follows the icon.
    icon->move(100, 50);
    EXPECT_EQ(badge->pos() + QPoint(ring, ring), QPoint(100 + 24 + 6 - badge->bubbleSize().width(), 50 - 4));

    NavBadge unringed({7, NavBadgeTone::alert, {}, false, false, 99});
    EXPECT_FALSE(unringed.ringColor().isValid());
    NavBadge custom({7, NavBadgeTone::alert, QColor(Qt::blue), true, false, 99});
    EXPECT_EQ(custom.ringColor(), QColor(Qt::blue));
}

TEST(AppBadge, FilterLookFollowsSelectionAndHover)
{
    const AppTokens& tokens = currentTokens();
    int taps = 0;
    AppBadgeConfig config;
    config.label = QStringLiteral("Open");
    config.variant = AppBadgeVariant::filter;
    config.pressable = true;
    AppBadge badge(config);
    QObject::connect(&badge, &AppInteraction::tapped, [&] { ++taps; });
    badge.show();

    EXPECT_EQ(badge.backgroundColor(), tokens.ink(InkStep::ink05));
    EXPECT_EQ(badge.foregroundColor(), tokens.ink(InkStep::ink40));
    QTest::mousePress(&badge, Qt::LeftButton);
    EXPECT_EQ(badge.backgroundColor(), tokens.ink(InkStep::ink08));
    EXPECT_EQ(badge.foregroundColor(), tokens.ink(InkStep::ink60));
    QTest::mouseRelease(&badge, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    badge.setSelected(true);
    EXPECT_EQ(badge.backgroundColor(), tokens.ink(InkStep::ink15));
    EXPECT_EQ(badge.foregroundColor(), tokens.colors.label);

    QTest::keyClick(&badge, Qt::Key_Space);
    QTest::keyClick(&badge, Qt::Key_Return);
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(badge.focusPolicy(), Qt::TabFocus);
}

TEST(AppBadge, StateColoursMoveOverOneHundredFiftyMilliseconds)
{
    test::FakeClock clock;
    const AppTokens& tokens = currentTokens();
    AppBadgeConfig config;
    config.label = QStringLiteral("Mine");
    config.variant = AppBadgeVariant::filter;
    config.pressable = true;
    AppBadge badge(config);
    badge.show();
    const QColor idle = tokens.ink(InkStep::ink05);
    const QColor selected = tokens.ink(InkStep::ink15);

    badge.setSelected(true);
    EXPECT_TRUE(badge.isAnimating());
    EXPECT_EQ(badge.shownBackgroundColor().rgba(), idle.rgba());
    clock.advanceMs(75);
    const QColor half = badge.shownBackgroundColor();
    EXPECT_GT(half.alphaF(), idle.alphaF());
    EXPECT_LT(half.alphaF(), selected.alphaF());
    clock.advanceMs(80);
    EXPECT_FALSE(badge.isAnimating());
    EXPECT_EQ(badge.shownBackgroundColor(), selected);
    EXPECT_EQ(badge.shownForegroundColor(), tokens.colors.label);
}

TEST(AppBadge, StatusLookPaddingAndCount)
{
    const AppTokens& tokens = currentTokens();
    AppBadgeConfig config;
    config.label = QStringLiteral("Blocked");
    AppBadge status(config);
    EXPECT_EQ(status.backgroundColor(), tokens.ink(InkStep::ink08));
    EXPECT_EQ(status.foregroundColor(), tokens.ink(InkStep::ink50));
    EXPECT_EQ(status.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(&status, Qt::LeftButton); // nothing to call, nothing breaks
    EXPECT_EQ(status.padding(), QMargins(12, 2, 12, 2));

    config.size = AppBadgeSize::md;
    config.foreground = QColor(Qt::white);
    config.background = QColor(Qt::darkGreen);
    AppBadge md(config);
    EXPECT_EQ(md.padding(), QMargins(16, 4, 16, 4));
    EXPECT_EQ(md.backgroundColor(), QColor(Qt::darkGreen));
    EXPECT_EQ(md.sizeHint().width() - status.sizeHint().width(), 8);
    EXPECT_EQ(md.sizeHint().height() - status.sizeHint().height(), 4);

    // A count widens the pill only when above 0.
    config.count = 0;
    AppBadge zero(config);
    EXPECT_EQ(zero.sizeHint(), md.sizeHint());
    config.count = 12;
    AppBadge counted(config);
    EXPECT_GT(counted.sizeHint().width(), md.sizeHint().width() + config.iconGap);

    config.count.reset();
    config.trailing = new QLabel(QStringLiteral("x"));
    AppBadge trailing(config);
    trailing.resize(trailing.sizeHint());
    trailing.show();
    EXPECT_EQ(config.trailing->parentWidget(), &trailing);
    EXPECT_GE(config.trailing->x(), 16 + 6);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(AppBadgeInteraction, KeyboardFocusShowsTheRingAndStatusBadgesAreNotDimmed)
{
    test::ThemeGuard theme;
    AppBadgeConfig config;
    config.label = QStringLiteral("Open");
    config.variant = AppBadgeVariant::filter;
    config.pressable = true;
    AppBadge pill(config);
    pill.resize(pill.sizeHint());
    pill.show();
    QTest::mouseClick(&pill, Qt::LeftButton);
    EXPECT_FALSE(pill.state().focused);
    test::sendFocus(&pill, QEvent::FocusIn, Qt::TabFocusReason);
    EXPECT_TRUE(pill.state().focused);

    AppBadgeConfig statusConfig;
    statusConfig.label = QStringLiteral("Blocked");
    statusConfig.background = QColor(0, 128, 0);
    AppBadge status(statusConfig);
    status.resize(status.sizeHint());
    EXPECT_FALSE(status.isInteractive());
    const QImage image = test::grabImage(&status);
    // The centre of the left cap is pure background, drawn at full strength.
    const QColor middle = image.pixelColor(status.height() / 2, status.height() / 2);
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_EQ(middle.green(), 128);
}

} // namespace
} // namespace tolvik
