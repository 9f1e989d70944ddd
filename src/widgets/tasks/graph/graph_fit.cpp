#include "widgets/tasks/graph/graph_fit.h"

#include <QHash>

#include <algorithm>

namespace tolvik {

size_t qHash(const GraphViewport& viewport, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, viewport.scale);
    seed = combine(seed, viewport.offset.x());
    seed = combine(seed, viewport.offset.y());
    return seed;
}

QRectF graphBounds(const QList<GraphNode>& nodes)
{
    if (nodes.isEmpty())
        return {};
    double left = nodes.first().x, right = left, top = nodes.first().y, bottom = top;
    for (const GraphNode& n : nodes) {
        left = std::min(left, n.x);
        right = std::max(right, n.x);
        top = std::min(top, n.y);
        bottom = std::max(bottom, n.y);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom))
        .adjusted(-kGraphBoundsMargin, -kGraphBoundsMargin, kGraphBoundsMargin, kGraphBoundsMargin);
}

GraphViewport fitBounds(const QRectF& bounds, const QSizeF& size, double minScale, double padding)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    const double w = std::max(bounds.width(), 1.0);
    const double h = std::max(bounds.height(), 1.0);
    const double fit = std::min(size.width() / (w * (1 + padding)), size.height() / (h * (1 + padding)));
    const double scale = std::clamp(fit, minScale, kGraphMaxScale);
    const QPointF centre = bounds.center();
    return {scale, QPointF(size.width() / 2 - centre.x() * scale, size.height() / 2 - centre.y() * scale)};
}

} // namespace tolvik
