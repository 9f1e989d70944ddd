#pragma once

#include <QtGlobal>

#include <array>
#include <functional>

class QColor;
class QPainter;
class QPainterPath;
class QRectF;

namespace tolvik {

// Fills the antialiased shape `pathFor(rect)` with `fill`, pixel for pixel as
// painter.fillPath draws it. Under a painter that only moves by whole device pixels at a
// whole density, the shape is drawn once into an image per shape, size, sub-pixel offset,
// colour and density, and copied from there: controls fill the same few rounded boxes at
// every paint, and laying a curve out each time cost more than copying its pixels.
// `shape` names what `pathFor` makes of a rect: a kind its caller picks and up to four
// numbers (its radii); `pathFor` must depend on nothing else. Larger shapes than the cache
// holds, painters that scale, clip, blend otherwise or fade are drawn directly.
struct ShapeFillKind
{
    int kind = 0;
    std::array<double, 4> params{};
    bool operator==(const ShapeFillKind&) const = default;
};
void fillShapeCached(QPainter& painter, const QRectF& rect, const QColor& fill, const ShapeFillKind& shape,
                     const std::function<QPainterPath(const QRectF&)>& pathFor);

// Strokes `rect` as painter.drawRoundedRect(rect, radius, radius) does with a `width` pen of
// `color` and no brush. A large box's outline is two short spans a row, which the raster engine
// hands to its thread pool in bands, at a cost far above the drawing: under a painter that only
// moves by whole pixels, the corners are stroked each under its own clip and the straight edges
// filled as rectangles, so the pixels stay the same.
void strokeRoundedBox(QPainter& painter, const QRectF& rect, double radius, double width, const QColor& color);

// How many fills this thread copied from drawn shapes, for tests.
qint64 shapeFillCopies();

} // namespace tolvik
