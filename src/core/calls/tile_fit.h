#pragma once

#include <QHashFunctions>
#include <QList>
#include <QRectF>
#include <QString>

namespace tolvik {

// 16:9, the widest a tile ever gets.
inline constexpr double kTileWide = 1.7777777777777777;
// Every size comparison of the fitting allows this much.
inline constexpr double kTileFitTolerance = 0.000001;

// How many columns and rows the tiles take, each tile's size, and whether they need more room
// along the scrolling axis than there is.
struct TileGridFit
{
    int cols = 1;
    int rows = 0;
    double tileWidth = 0;
    double tileHeight = 0;
    bool overflows = false;

    bool operator==(const TileGridFit&) const = default;
    QString toString() const;
};
size_t qHash(const TileGridFit& fit, size_t seed = 0);

// The narrowest and widest aspect (width over height) a tile may take; the fitting always uses
// 16:9 as the widest.
struct TileAspect
{
    double narrowest = 0.75;
    double widest = kTileWide;

    static TileAspect freeGrid() { return TileAspect{0.75, kTileWide}; }
    static TileAspect strip() { return TileAspect{kTileWide, kTileWide}; }
    bool operator==(const TileAspect&) const = default;
};

// The smallest acceptable tile, orientation free.
struct TileMinimum
{
    double shortSide = 180;
    double longSide = 320;

    // 180 by 320 from a shortest side of 480 up, 112 by 200 below.
    static TileMinimum forSpace(double width, double height);
    bool operator==(const TileMinimum&) const = default;
};

// The strip beside a stage: a column on the right or a row at the bottom.
enum class StripPlacement { right, bottom };
// "StripPlacement.right", "StripPlacement.bottom".
QString stripPlacementText(StripPlacement placement);

// The free grid: the column count whose tile holds the largest 16:9 picture among those that
// reach the minimum; without one, the vertically scrolling layout of the smallest total height;
// without that, the best picture however small. Cols 1, rows `count`, 0 by 0 for no tiles or no
// space.
TileGridFit fitTileGrid(int count, const TileAspect& aspect, const TileMinimum& minimum, double width, double height);

// The strip's one column (right) or row (bottom) of 16:9 tiles across its thickness.
TileGridFit fitTileLine(int count, StripPlacement placement, const TileAspect& aspect, double width, double height);

// Each tile's box within the content (cols x tileWidth by rows x tileHeight), in order by rows;
// an incomplete last row is shifted right by half the missing tiles so that it is centred.
QList<QRectF> tileGridCells(const TileGridFit& fit, int count);

// The strip's thickness beside a stage in `width` by `height`: a fifth of the width (right) or a
// quarter of the height (bottom), at most the large minimum plus 8, at least the current one plus
// 8, and never more than half the space.
double stripThickness(StripPlacement placement, double width, double height);
// Right when the space is at least as wide as tall.
StripPlacement stripPlacementFor(double width, double height);

} // namespace tolvik
