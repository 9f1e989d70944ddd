#include "core/calls/tile_fit.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

QString TileGridFit::toString() const
{
    return QStringLiteral("TileGridFit(cols: %1, rows: %2, tileWidth: %3, tileHeight: %4, overflows: %5)")
        .arg(cols)
        .arg(rows)
        .arg(tileWidth)
        .arg(tileHeight)
        .arg(overflows ? QStringLiteral("true") : QStringLiteral("false"));
}

size_t qHash(const TileGridFit& fit, size_t seed)
{
    return qHashMulti(seed, fit.cols, fit.rows, fit.tileWidth, fit.tileHeight, fit.overflows);
}

TileMinimum TileMinimum::forSpace(double width, double height)
{
    return std::min(width, height) >= 480 ? TileMinimum{180, 320} : TileMinimum{112, 200};
}

QString stripPlacementText(StripPlacement placement)
{
    return placement == StripPlacement::right ? QStringLiteral("StripPlacement.right")
                                              : QStringLiteral("StripPlacement.bottom");
}

TileGridFit fitTileGrid(int count, const TileAspect& aspect, const TileMinimum& minimum, double width, double height)
{
    TileGridFit fallback{1, std::max(count, 0), 0, 0, false};
    if (count <= 0 || !(width > 0) || !(height > 0))
        return fallback;
    const double eps = kTileFitTolerance;
    // A narrowest aspect of 0 or less would put a division by zero in the scrolling test.
    const double narrowest = aspect.narrowest > 0 ? aspect.narrowest : eps;
    TileGridFit best;
    double bestScore = -1;
    TileGridFit fitting;
    double fittingScore = -1;
    TileGridFit scrolling;
    double scrollingHeight = -1;
    for (int cols = 1; cols <= count; ++cols) {
        const int rows = (count + cols - 1) / cols;
        const double cellWidth = width / cols;
        const double cellHeight = height / rows;
        const double tileAspect = std::clamp(cellWidth / cellHeight, std::min(narrowest, kTileWide), kTileWide);
        double tileWidth = cellHeight * tileAspect;
        double tileHeight = cellHeight;
        if (tileAspect * cellHeight > cellWidth) {
            tileWidth = cellWidth;
            tileHeight = cellWidth / tileAspect;
        }
        const double score = std::min(tileWidth, tileHeight * kTileWide) * std::min(tileHeight, tileWidth / kTileWide);
        const TileGridFit candidate{cols, rows, tileWidth, tileHeight, rows * tileHeight > height + eps};
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
        const double shortSide = std::min(tileWidth, tileHeight);
        const double longSide = std::max(tileWidth, tileHeight);
        if (shortSide >= minimum.shortSide - eps && longSide >= minimum.longSide - eps) {
            if (score > fittingScore) {
                fittingScore = score;
                fitting = candidate;
            }
            continue;
        }
        double scrollHeight = 0;
        if (cellWidth >= minimum.longSide - eps)
            scrollHeight = std::max(cellWidth / kTileWide, minimum.shortSide);
        else if (cellWidth >= minimum.shortSide - eps)
            scrollHeight = minimum.longSide;
        else
            continue;
        if (scrollHeight > cellWidth / narrowest + eps)
            continue;
        const double total = rows * scrollHeight;
        if (scrollingHeight < 0 || total < scrollingHeight) {
            scrollingHeight = total;
            scrolling = TileGridFit{cols, rows, cellWidth, scrollHeight, total > height + eps};
        }
    }
    if (fittingScore >= 0)
        return fitting;
    if (scrollingHeight >= 0)
        return scrolling;
    return best;
}

TileGridFit fitTileLine(int count, StripPlacement placement, const TileAspect&, double width, double height)
{
    if (count < 1)
        return TileGridFit{1, 0, 0, 0, false};
    const bool valid = width > 0 && height > 0;
    if (placement == StripPlacement::right) {
        const double tileWidth = valid ? width : 0;
        const double tileHeight = valid ? width / kTileWide : 0;
        return TileGridFit{1, count, tileWidth, tileHeight, count * tileHeight > height};
    }
    const double tileWidth = valid ? height * kTileWide : 0;
    const double tileHeight = valid ? height : 0;
    return TileGridFit{count, 1, tileWidth, tileHeight, count * tileWidth > width};
}

QList<QRectF> tileGridCells(const TileGridFit& fit, int count)
{
    QList<QRectF> cells;
    if (count <= 0 || fit.cols <= 0)
        return cells;
    cells.reserve(count);
    const int lastRow = (count - 1) / fit.cols;
    const int missing = count % fit.cols == 0 ? 0 : fit.cols - count % fit.cols;
    for (int i = 0; i < count; ++i) {
        const int row = i / fit.cols;
        const double shift = row == lastRow ? missing / 2.0 : 0;
        cells.append(QRectF((i % fit.cols + shift) * fit.tileWidth, row * fit.tileHeight, fit.tileWidth, fit.tileHeight));
    }
    return cells;
}

StripPlacement stripPlacementFor(double width, double height)
{
    return width >= height ? StripPlacement::right : StripPlacement::bottom;
}

double stripThickness(StripPlacement placement, double width, double height)
{
    const TileMinimum minimum = TileMinimum::forSpace(width, height);
    if (placement == StripPlacement::right)
        return std::min(std::max(std::min(width / 5, 320.0 + 8), minimum.longSide + 8), width / 2);
    return std::min(std::max(std::min(height / 4, 180.0 + 8), minimum.shortSide + 8), height / 2);
}

} // namespace tolvik
