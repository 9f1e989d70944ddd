#pragma once

#include "core/tasks/task_layout.h"

#include <QHashFunctions>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tolvik {

// The zoom and the screen position of the graph origin.
struct GraphViewport
{
    double scale = 1;
    QPointF offset;

    bool operator==(const GraphViewport&) const = default;
};

size_t qHash(const GraphViewport& viewport, size_t seed = 0) noexcept;

// Graph units between a node's centre and the edge of its bounds.
inline constexpr double kGraphBoundsMargin = 130;
inline constexpr double kGraphMaxScale = 2.0;

// The nodes' centres grown by 130 on every side; the zero rectangle without nodes.
QRectF graphBounds(const QList<GraphNode>& nodes);

// The viewport that centres `bounds` (grown by `padding` of its size) in `size`, the scale
// clamped to [minScale, 2]. A size without area gives scale 1 at the origin.
GraphViewport fitBounds(const QRectF& bounds, const QSizeF& size, double minScale, double padding = 0.3);

} // namespace tolvik
