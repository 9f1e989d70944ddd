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
// The kinds of the callers: one each, so two paths made from the same numbers never share a
// drawing.
enum ShapeFillKinds : int {
    kAppButtonShape = 1,
    kAppIconButtonShape = 2,
    kComposerOutlineShape = 3,
    kRoomNoticePillShape = 4,
    kBoxShadowRingShape = 5,
};
void fillShapeCached(QPainter& painter, const QRectF& rect, const QColor& fill, const ShapeFillKind& shape,
                     const std::function<QPainterPath(const QRectF&)>& pathFor);

// Strokes `rect` as painter.drawRoundedRect(rect, radius, radius) does with a `width` pen of
// `color` and no brush. A large box's outline is two short spans a row, which the raster engine
// hands to its thread pool in bands, at a cost far above the drawing: under a painter that only
// moves by whole pixels, the corners are stroked each under its own clip and the straight edges
// filled as rectangles, so the pixels stay the same.
void strokeRoundedBox(QPainter& painter, const QRectF& rect, double radius, double width, const QColor& color);

// Runs `draw` once under each clip of a partition of the device into bands of rows, at most 64
// device rows each between `top` and `bottom` (where the drawing lies), so every pixel comes out
// as without the clips. The raster engine hands a shape that spans more than 96 rows to its
// thread pool and waits for it: the hand-off costs more than a thin shape's drawing, and on a
// busy machine the wait lasts until a pool thread gets a core. Under a painter that scales or
// moves by a fraction of a pixel, `draw` runs once, unclipped.
void paintInRowBands(QPainter& painter, double top, double bottom, const std::function<void()>& draw);

// How many fills this thread copied from drawn shapes, for tests.
qint64 shapeFillCopies();

} // namespace tolvik
