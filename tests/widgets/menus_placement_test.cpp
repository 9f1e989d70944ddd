#include "widgets/menus/menu_placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace tolvik {
namespace {

struct PlacementCase
{
    const char* name;
    QRectF anchor;
    QSizeF menu;
    QSizeF bounds;
    MenuSide side;
    MenuAlign align;
    double gap;
    QPointF expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.name;
}

class MenuPlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(MenuPlacementTest, PlacesTheMenu)
{
    const PlacementCase& c = GetParam();
    EXPECT_EQ(placeMenu(c.anchor, c.menu, c.bounds, c.side, c.align, c.gap), c.expected) << c.name;
}

// Window 800 x 600 unless said otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuPlacementTest,
    ::testing::Values(
        // Trigger 100 above the bottom edge: 30 high, bottom at 500. Room below 600-8-500-6 = 86,
        // above 470-6-8 = 456: flips above, 300 tall, ending 6 above the trigger.
        PlacementCase{"flips above", QRectF(100, 470, 120, 30), QSizeF(256, 300), QSizeF(800, 600), MenuSide::bottom,
                      MenuAlign::start, 6, QPointF(100, 164)},
        // Equal room: a trigger from 100 to 500 leaves 86 on both sides. Stays below, clamped
        // 8 from the bottom (600 - 8 - 300).
        PlacementCase{"tie stays below", QRectF(100, 100, 120, 400), QSizeF(256, 300), QSizeF(800, 600),
                      MenuSide::bottom, MenuAlign::start, 6, QPointF(100, 292)},
        PlacementCase{"fits below", QRectF(100, 100, 120, 30), QSizeF(256, 300), QSizeF(800, 600), MenuSide::bottom,
                      MenuAlign::start, 6, QPointF(100, 136)},
        // Wider than the window: 8 from the left edge.
        PlacementCase{"wider than the window", QRectF(300, 100, 40, 30), QSizeF(900, 200), QSizeF(800, 600),
                      MenuSide::bottom, MenuAlign::start, 6, QPointF(8, 136)},
        PlacementCase{"taller than the window", QRectF(300, 100, 40, 30), QSizeF(200, 700), QSizeF(800, 600),
                      MenuSide::bottom, MenuAlign::start, 6, QPointF(300, 8)},
        PlacementCase{"end alignment", QRectF(300, 100, 120, 30), QSizeF(256, 100), QSizeF(800, 600),
                      MenuSide::bottom, MenuAlign::end, 6, QPointF(164, 136)},
        PlacementCase{"centre alignment", QRectF(300, 100, 120, 30), QSizeF(256, 100), QSizeF(800, 600),
                      MenuSide::bottom, MenuAlign::center, 6, QPointF(232, 136)},
        PlacementCase{"centre clamped to the left margin", QRectF(10, 100, 20, 30), QSizeF(256, 100),
                      QSizeF(800, 600), MenuSide::bottom, MenuAlign::center, 6, QPointF(8, 136)},
        // A point (zero-size anchor) opening to the right with gap 2, and flipping left at the edge.
        PlacementCase{"right of a point", QRectF(200, 200, 0, 0), QSizeF(160, 100), QSizeF(800, 600), MenuSide::right,
                      MenuAlign::start, 2, QPointF(202, 200)},
        PlacementCase{"left of a point near the right edge", QRectF(750, 200, 0, 0), QSizeF(160, 100),
                      QSizeF(800, 600), MenuSide::right, MenuAlign::start, 2, QPointF(588, 200)},
        // Fits neither way: the side with more room, clamped.
        PlacementCase{"fits neither way", QRectF(100, 150, 120, 30), QSizeF(256, 300), QSizeF(800, 340),
                      MenuSide::top, MenuAlign::start, 6, QPointF(100, 32)},
        PlacementCase{"no perpendicular fallback", QRectF(100, 10, 120, 30), QSizeF(256, 300), QSizeF(800, 100),
                      MenuSide::top, MenuAlign::start, 6, QPointF(100, 8)}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Window 900 x 740, panel 320 x 372 (a picker with its padding), gap 6. Every
// placement keeps the whole panel 8 inside the window.
TEST(AnchoredPanelPlacement, StaysInsideTheWindowFromEveryAnchor)
{
    const QSizeF window(900, 740);
    const QRect inside = QRect(0, 0, 900, 740).adjusted(8, 8, -8, -8);
    struct Case
    {
        const char* name;
        QRectF anchor;
        QSizeF panel;
        QRect expected;
    };
    const Case cases[] = {
        {"room below and to the right", QRectF(100, 100, 120, 28), QSizeF(320, 372), QRect(100, 134, 320, 372)},
        // The trigger ends 32 from the right edge: shifted left to end 8 inside.
        {"at the right edge", QRectF(760, 100, 108, 28), QSizeF(320, 372), QRect(572, 134, 320, 372)},
        // 516 + 28 leaves 182 below: flips above, ending 6 over the trigger.
        {"right edge, no room below", QRectF(760, 516, 108, 28), QSizeF(320, 372), QRect(572, 138, 320, 372)},
        {"bottom-left corner", QRectF(8, 700, 60, 28), QSizeF(320, 372), QRect(8, 322, 320, 372)},
        // Wider and taller than the window: shrunk to the area 8 inside it.
        {"larger than the window", QRectF(400, 300, 60, 28), QSizeF(1200, 900), QRect(8, 8, 884, 724)},
        // A fractional anchor never lets rounding cross the far margin.
        {"fractional anchor at the edge", QRectF(880.6, 100.4, 10, 20), QSizeF(320.5, 100.5), QRect(572, 126, 320, 100)},
    };
    for (const Case& c : cases) {
        const QRect placed = placeAnchoredPanel(c.anchor, c.panel, window);
        EXPECT_EQ(placed, c.expected) << c.name;
        EXPECT_TRUE(inside.contains(placed)) << c.name;
    }
}

TEST(MenuRowHeight, SheetsBelow768)
{
    EXPECT_TRUE(menuUsesSheet(767.5));
    EXPECT_EQ(menuRowMinHeight(767.5), 44);
    EXPECT_FALSE(menuUsesSheet(768.0));
    EXPECT_EQ(menuRowMinHeight(768.0), 32);
    EXPECT_FALSE(menuUsesSheet(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(menuRowMinHeight(1400.0), 32);
}

} // namespace
} // namespace tolvik
