#include "widgets/calls/call_controls.h"
#include "widgets/calls/graphics/call_status_badges.h"
#include "widgets/calls/graphics/network_quality_indicator.h"
#include "widgets/calls/graphics/ripple_avatar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

namespace tolvik {
namespace call_graphics_test {

TEST(RippleAvatar, RingsGrowOutOfTheAvatarAThirdOfACycleApartAndVanishForTheLastThirtyPercent)
{
    struct Case
    {
        const char* name;
        double v;
        double phase;
        double scale;
        double opacity;
    };
    const Case cases[] = {
        {"start: just outside the avatar, half opaque", 0.0, 0.0, 0.92, 0.5},
        {"the last ring starts a third later", 2.0 / 3.0, 2.0 / 3.0, 0.92, 0.5},
        {"at the square's edge, long faded", 0.999999, 0.0, 1.75, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RippleRing ring = RippleAvatar::ringAt(c.v, c.phase);
        EXPECT_NEAR(ring.scale, c.scale, 1e-3);
        EXPECT_NEAR(ring.opacity, c.opacity, 1e-4);
    }
    // Invisible from 70 % of the cycle, still visible just before.
    EXPECT_DOUBLE_EQ(RippleAvatar::ringAt(0.7, 0.0).opacity, 0.0);
    EXPECT_GT(RippleAvatar::ringAt(0.6, 0.0).opacity, 0.0);
    // Phase 2/3 at v = 0.5 is 5/6 through its cycle: grown and invisible.
    EXPECT_GT(RippleAvatar::ringAt(0.5, 2.0 / 3.0).scale, 1.6);
    EXPECT_DOUBLE_EQ(RippleAvatar::ringAt(0.5, 2.0 / 3.0).opacity, 0.0);
    // At any time the three rings have different sizes.
    for (double v : {0.0, 0.1, 0.33, 0.5, 0.9}) {
        const double a = RippleAvatar::ringAt(v, RippleAvatar::kPhases[0]).scale;
        const double b = RippleAvatar::ringAt(v, RippleAvatar::kPhases[1]).scale;
        const double c = RippleAvatar::ringAt(v, RippleAvatar::kPhases[2]).scale;
        EXPECT_NE(a, b) << v;
        EXPECT_NE(b, c) << v;
        EXPECT_NE(a, c) << v;
    }
}

TEST(RippleAvatar, AnimatesOnlyWhileShownAndSizesItsSquareFromTheAvatar)
{
    test::FakeClock clock;
    QWidget window;
    PersonAvatarConfig config;
    config.name = QStringLiteral("Ana Lima");
    config.diameter = 88;
    auto* ripple = new RippleAvatar(config, std::nullopt, &window);
    EXPECT_EQ(ripple->sizeHint(), QSize(175, 175));
    ripple->resize(ripple->sizeHint());
    EXPECT_FALSE(ripple->isAnimating());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(ripple->isAnimating());
    EXPECT_EQ(ripple->avatar()->geometry(), QRect(43, 43, 88, 88));
    clock.advanceMs(1400);
    EXPECT_NEAR(ripple->progress(), 0.5, 0.01);
    ripple->hide();
    EXPECT_FALSE(ripple->isAnimating());
    clock.advanceMs(700);
    EXPECT_NEAR(ripple->progress(), 0.5, 0.01);
    // Shown again it carries on from where it stopped.
    ripple->show();
    clock.advanceMs(700);
    EXPECT_NEAR(ripple->progress(), 0.75, 0.01);
    // Past the cycle's end it starts the next one.
    clock.advanceMs(RippleAvatar::kCycleMs / 2);
    EXPECT_TRUE(ripple->isAnimating());
    EXPECT_NEAR(ripple->progress(), 0.25, 0.02);
    EXPECT_EQ(ripple->ringColor(), currentTokens().color(ColorRole::Accent));
}

TEST(NetworkQualityIndicator, LightsBarsByQualityAndNamesIt)
{
    const AppTokens& tokens = currentTokens();
    const QColor unlit = tokens.ink(15);
    struct Case
    {
        CallNetworkQuality quality;
        const char* label;
        int lit;
        QColor color;
    };
    const Case cases[] = {
        {CallNetworkQuality::excellent, "Network quality: excellent", 4, tokens.colors.success},
        {CallNetworkQuality::good, "Network quality: good", 3, tokens.colors.success},
        {CallNetworkQuality::poor, "Network quality: poor", 2, tokens.colors.warning},
        {CallNetworkQuality::lost, "Network quality: lost", 1, tokens.color(ColorRole::Error)},
        {CallNetworkQuality::unknown, "Network quality: unknown", 0, QColor()},
    };
    NetworkQualityIndicator indicator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        indicator.setQuality(c.quality);
        EXPECT_EQ(indicator.accessibleName(), QString::fromLatin1(c.label));
        ASSERT_EQ(indicator.bars().size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(indicator.bars().at(i), i < c.lit ? c.color : unlit) << "bar " << i;
    }
}

TEST(NetworkQualityIndicator, BarsStandOnTheBottomEdgeAtTheirHeights)
{
    // Scaled up four times, so each unit is four pixels.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintNetworkQualityBars(painter, QRectF(0, 0, 64, 64), {Qt::red, Qt::green, Qt::blue, Qt::black});
    }
    const auto opaqueAt = [&image](double xUnits, double yUnits) {
        return qAlpha(image.pixel(static_cast<int>(xUnits * 4), static_cast<int>(yUnits * 4))) > 200;
    };
    struct Case
    {
        int bar;
        double height;
    };
    for (const Case c : {Case{0, 4}, Case{1, 7}, Case{2, 10}, Case{3, 14}}) {
        SCOPED_TRACE(c.bar);
        const double centre = 4.5 * c.bar + 1.25;
        EXPECT_TRUE(opaqueAt(centre, 16 - c.height + 0.5));
        EXPECT_FALSE(opaqueAt(centre, 16 - c.height - 0.5));
        // The gap between two bars stays clear.
        EXPECT_FALSE(opaqueAt(4.5 * c.bar + 3.5, 15.5));
    }
    EXPECT_EQ(QColor(image.pixel(5, 62)), QColor(Qt::red));
}

TEST(CallStatusBadges, SizeByTheTileAndCutNarrowTilesToTwo)
{
    struct Case
    {
        const char* name;
        std::optional<QSizeF> tile;
        int edge;
    };
    const Case cases[] = {
        {"off a tile", std::nullopt, 20},
        {"400 x 300: 42 capped", QSizeF(400, 300), 28},
        {"150 x 100", QSizeF(150, 100), 14},
        {"tall and narrow: the width is the short side", QSizeF(100, 400), 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallStatusBadges::badgeEdge(c.tile), c.edge) << c.name;

    CallPerson sharer;
    sharer.muted = true;
    sharer.speaking = true;
    CallStatusBadges row;
    row.setInputs(sharer, true, false, QSizeF(200, 150));
    QStringList labels;
    for (CallStatusBadge* badge : row.badges())
        labels.append(badge->accessibleName());
    EXPECT_EQ(labels, (QStringList{"Muted", "Speaking"}));
    // 14 % of 150 is 21: two badges 4 apart.
    EXPECT_EQ(row.sizeHint(), QSize(21 + 4 + 21, 21));

    row.setInputs(sharer, true, false, QSizeF(256, 150));
    EXPECT_EQ(row.badges().size(), 3);
    EXPECT_EQ(row.badges().at(2)->pos(), QPoint(2 * (21 + 4), 0));

    row.setInputs(CallPerson{}, false, false, std::nullopt);
    EXPECT_TRUE(row.badges().isEmpty());
    EXPECT_TRUE(row.isHidden());
}

TEST(CallStatusBadges, AConnectingPersonShowsTheSpinnerBadgeFirst)
{
    CallPerson person;
    person.presence = CallPresence::connecting;
    person.muted = true;
    CallStatusBadges row;
    row.setInputs(person, false, false, std::nullopt);
    ASSERT_EQ(row.badges().size(), 2);
    EXPECT_TRUE(row.badges().at(0)->spinning());
    EXPECT_EQ(row.badges().at(0)->accessibleName(), QStringLiteral("Connecting"));
    EXPECT_FALSE(row.badges().at(1)->spinning());
    EXPECT_EQ(row.badges().at(1)->accessibleName(), QStringLiteral("Muted"));
    EXPECT_EQ(row.badges().at(1)->size(), QSize(20, 20));
}

} // namespace call_graphics_test
} // namespace tolvik
