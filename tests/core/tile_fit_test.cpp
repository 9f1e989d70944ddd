#include "core/calls/tile_fit.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct TileFitCase
{
    const char* name;
    int count;
    TileMinimum minimum;
    double width;
    double height;
    TileGridFit expected;
};

void expectFit(const TileGridFit& actual, const TileGridFit& expected, const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(actual.cols, expected.cols);
    EXPECT_EQ(actual.rows, expected.rows);
    EXPECT_NEAR(actual.tileWidth, expected.tileWidth, 0.01);
    EXPECT_NEAR(actual.tileHeight, expected.tileHeight, 0.01);
    EXPECT_EQ(actual.overflows, expected.overflows);
}

TEST(TileFit, FreeGridPicksTheLargestFittingTileElseTheShortestScroll)
{
    const TileMinimum large{180, 320};
    const TileMinimum small{112, 200};
    const TileFitCase cases[] = {
        {"one tile fills a 16:9 space", 1, large, 1600, 900, {1, 1, 1600, 900, false}},
        {"four in 720p", 4, large, 1280, 720, {2, 2, 640, 360, false}},
        {"nine in 720p", 9, large, 1280, 720, {3, 3, 426.67, 240, false}},
        {"thirty scroll in 720p", 30, large, 1280, 720, {4, 8, 320, 180, true}},
        {"twelve scroll with portrait tiles", 12, large, 800, 600, {3, 4, 266.67, 320, true}},
        {"three in a small space", 3, small, 400, 300, {2, 2, 200, 150, false}},
        {"two in a tall space", 2, large, 600, 1000, {1, 2, 600, 500, false}},
        // Even one column is narrower than the short minimum: the best picture however small.
        {"too narrow for any minimum", 2, large, 150, 400, {1, 2, 150, 200, false}},
        {"zero tiles", 0, large, 1280, 720, {1, 0, 0, 0, false}},
        {"negative count", -3, large, 1280, 720, {1, 0, 0, 0, false}},
        {"zero width", 5, large, 0, 720, {1, 5, 0, 0, false}},
        {"zero height", 5, large, 1280, 0, {1, 5, 0, 0, false}},
    };
    for (const TileFitCase& c : cases)
        expectFit(fitTileGrid(c.count, TileAspect::freeGrid(), c.minimum, c.width, c.height), c.expected, c.name);
}

TEST(TileFit, StripLinesOverflowAlongTheirAxis)
{
    const TileAspect strip = TileAspect::strip();
    expectFit(fitTileLine(3, StripPlacement::right, strip, 320, 400), {1, 3, 320, 180, true}, "right overflows");
    expectFit(fitTileLine(2, StripPlacement::right, strip, 320, 400), {1, 2, 320, 180, false}, "right fits");
    expectFit(fitTileLine(4, StripPlacement::bottom, strip, 1000, 180), {4, 1, 320, 180, true}, "bottom overflows");
    expectFit(fitTileLine(3, StripPlacement::bottom, strip, 1000, 180), {3, 1, 320, 180, false}, "bottom fits");
    expectFit(fitTileLine(0, StripPlacement::right, strip, 320, 400), {1, 0, 0, 0, false}, "no tiles");
    expectFit(fitTileLine(2, StripPlacement::right, strip, 0, 400), {1, 2, 0, 0, false}, "no width");
    expectFit(fitTileLine(2, StripPlacement::bottom, strip, 1000, 0), {2, 1, 0, 0, false}, "no height");
}

TEST(TileFit, StripThicknessFollowsTheSpace)
{
    struct Case
    {
        double width;
        double height;
        StripPlacement placement;
        double thickness;
    };
    const Case cases[] = {
        {1280, 720, StripPlacement::right, 328},
        {500, 900, StripPlacement::bottom, 188},
        {400, 300, StripPlacement::right, 200},
        {3000, 1000, StripPlacement::right, 328},
        {900, 900, StripPlacement::right, 328},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(stripPlacementFor(c.width, c.height), c.placement);
        EXPECT_DOUBLE_EQ(stripThickness(c.placement, c.width, c.height), c.thickness);
    }
}

TEST(TileFit, AnIncompleteLastRowIsCentred)
{
    const TileGridFit fit{3, 2, 100, 50, false};
    const QList<QRectF> cells = tileGridCells(fit, 5);
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells.at(2), QRectF(200, 0, 100, 50));
    EXPECT_EQ(cells.at(3), QRectF(50, 50, 100, 50));
    EXPECT_EQ(cells.at(4), QRectF(150, 50, 100, 50));
    // A full last row stays put.
    EXPECT_EQ(tileGridCells(fit, 6).at(3), QRectF(0, 50, 100, 50));
}

TEST(TileFit, TextForms)
{
    EXPECT_EQ(TileGridFit({2, 3, 4.5, 6, true}).toString(),
              QStringLiteral("TileGridFit(cols: 2, rows: 3, tileWidth: 4.5, tileHeight: 6, overflows: true)"));
    EXPECT_EQ(stripPlacementText(StripPlacement::bottom), QStringLiteral("StripPlacement.bottom"));
    EXPECT_EQ(TileMinimum::forSpace(480, 900), (TileMinimum{180, 320}));
    EXPECT_EQ(TileMinimum::forSpace(479, 900), (TileMinimum{112, 200}));
}

} // namespace
} // namespace tolvik
