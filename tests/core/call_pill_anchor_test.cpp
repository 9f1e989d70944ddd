#include "core/calls/call_pill_anchor.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using A = PillAnchor;

TEST(PillAnchorFor, RestsBottomRightWideTopCentreNarrowAndLiftsTheBottomRowWhenNarrow)
{
    struct Case
    {
        std::optional<A> remembered;
        bool wide;
        A shown;
    };
    const Case cases[] = {
        {std::nullopt, true, A::bottomRight}, {std::nullopt, false, A::topCenter},
        {A::bottomLeft, false, A::middleLeft}, {A::bottomLeft, true, A::bottomLeft},
        {A::bottomCenter, false, A::middleRight}, {A::bottomRight, false, A::middleRight},
        {A::topLeft, false, A::topLeft},       {A::middleRight, false, A::middleRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pillAnchorFor(c.remembered, c.wide), c.shown)
            << (c.remembered ? pillAnchorName(*c.remembered).toStdString() : "none") << (c.wide ? " wide" : " narrow");
    EXPECT_TRUE(pillWindowIsWide(768));
    EXPECT_FALSE(pillWindowIsWide(767));
    EXPECT_EQ(pillAnchorName(A::bottomCenter), QStringLiteral("PillAnchor.bottomCenter"));
}

TEST(NearestPillAnchor, PicksTheCellAndSplitsTheMiddleAtHalfTheWidth)
{
    const QSizeF area(900, 600);
    struct Case
    {
        const char* name;
        QPointF point;
        A anchor;
    };
    const Case cases[] = {
        {"top left", {10, 10}, A::topLeft},
        {"exactly a third across: the middle column", {300, 10}, A::topCenter},
        {"just before a third", {299.9, 10}, A::topLeft},
        {"exactly two thirds across", {600, 10}, A::topRight},
        {"exactly a third down: the middle row", {10, 200}, A::middleLeft},
        {"middle cell, left half", {449, 300}, A::middleLeft},
        {"middle cell at exactly half the width", {450, 300}, A::middleRight},
        {"bottom centre", {450, 599}, A::bottomCenter},
        {"bottom right", {899, 599}, A::bottomRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestPillAnchor(c.point, area), c.anchor) << c.name;
    // Nowhere in the middle cell gives a centre anchor: only the two sides.
    for (double x = 300; x < 600; x += 7.5)
        for (double y = 200; y < 400; y += 10) {
            const A anchor = nearestPillAnchor({x, y}, area);
            EXPECT_TRUE(anchor == A::middleLeft || anchor == A::middleRight) << x << "," << y;
        }
}

TEST(PillPosition, AlignmentsMapToTheFreeSpaceAndDragsStayInside)
{
    const QSizeF free(600, 400);
    EXPECT_EQ(pillPositionFor(pillAnchorAlignment(A::bottomRight), free), QPointF(600, 400));
    EXPECT_EQ(pillPositionFor(pillAnchorAlignment(A::topCenter), free), QPointF(300, 0));
    EXPECT_EQ(pillPositionFor(pillAnchorAlignment(A::middleLeft), free), QPointF(0, 200));
    EXPECT_EQ(pillAlignmentOf(QPointF(150, 400), free), QPointF(-0.5, 1));
    EXPECT_EQ(clampPillPosition(QPointF(-40, 900), free), QPointF(0, 400));
    // A pill as wide as the area: no free width, centred and clamped to 0.
    const QSizeF noWidth(0, 400);
    EXPECT_EQ(pillAlignmentOf(QPointF(0, 100), noWidth).x(), 0);
    EXPECT_EQ(clampPillPosition(QPointF(35, 100), noWidth), QPointF(0, 100));
    EXPECT_EQ(pillPositionFor(pillAnchorAlignment(A::bottomRight), noWidth).x(), 0);
}

} // namespace
} // namespace tolvik
