#include "widgets/tasks/graph/graph_edge_painter.h"

#include "widgets/tasks/graph/graph_palette.h"

#include <QHash>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr double kGraphDotSpacing = 20;
constexpr double kGraphDotMinSpacing = 4;

double graphDotRemainder(double value, double modulus)
{
    const double r = std::fmod(value, modulus);
    return r < 0 ? r + modulus : r;
}

} // namespace

bool GraphEdgePainter::setInputs(Inputs inputs)
{
    const bool same = inputs.layout.sameAs(_inputs.layout) && inputs.pan == _inputs.pan
                      && inputs.zoom == _inputs.zoom && inputs.dark == _inputs.dark;
    if (same)
        return false;
    _inputs = std::move(inputs);
    _dirty = true;
    return true;
}

void GraphEdgePainter::paint(QPainter& painter, const QSize& canvas, double devicePixelRatio)
{
    const QSize pixels = canvas * devicePixelRatio;
    if (_dirty || _layer.size() != pixels || _layer.devicePixelRatio() != devicePixelRatio) {
        if (_layer.size() != pixels)
            _layer = QPixmap(pixels);
        _layer.setDevicePixelRatio(devicePixelRatio);
        _layer.fill(Qt::transparent);
        QPainter onto(&_layer);
        paintDirect(onto, QSizeF(canvas));
        _dirty = false;
        ++_renders;
    }
    painter.drawPixmap(0, 0, _layer);
}

QList<QPointF> GraphEdgePainter::dotCentres(const QSizeF& canvas, const QPointF& pan, double zoom)
{
    QList<QPointF> dots;
    const double s = kGraphDotSpacing * zoom;
    if (s < kGraphDotMinSpacing)
        return dots;
    const double x0 = graphDotRemainder(pan.x(), s);
    const double y0 = graphDotRemainder(pan.y(), s);
    for (double y = y0; y < canvas.height(); y += s)
        for (double x = x0; x < canvas.width(); x += s)
            dots.append(QPointF(x, y));
    return dots;
}

double GraphEdgePainter::halfWidthOf(const GraphEntity& entity)
{
    if (entity.isMission())
        return 110;
    return entity.isCategory() ? 100 : 90;
}

QPointF GraphEdgePainter::edgeStart(const GraphNode& source, const QPointF& pan, double zoom)
{
    return {(source.x + halfWidthOf(source.entity)) * zoom + pan.x(), source.y * zoom + pan.y()};
}

QPointF GraphEdgePainter::edgeEnd(const GraphNode& target, const QPointF& pan, double zoom)
{
    return {(target.x - halfWidthOf(target.entity)) * zoom + pan.x(), target.y * zoom + pan.y()};
}

QPainterPath GraphEdgePainter::_smoothStep(const QPointF& a, const QPointF& b, double zoom)
{
    QPainterPath path(a);
    const double dy = b.y() - a.y();
    if (std::abs(dy) < 1) {
        path.lineTo(b);
        return path;
    }
    const double r = std::min({8 * zoom, std::abs(b.x() - a.x()) / 2, std::abs(dy) / 2});
    const double sy = dy > 0 ? 1 : -1;
    const double m = (a.x() + b.x()) / 2;
    const double sx = m >= a.x() ? 1 : -1;
    path.lineTo(m - sx * r, a.y());
    path.quadTo(QPointF(m, a.y()), QPointF(m, a.y() + r * sy));
    path.lineTo(m, b.y() - r * sy);
    path.quadTo(QPointF(m, b.y()), QPointF(m + sx * r, b.y()));
    path.lineTo(b);
    return path;
}

QPolygonF GraphEdgePainter::_arrowHead(const QPointF& p)
{
    return QPolygonF({p, QPointF(p.x() - 10, p.y() - 5), QPointF(p.x() - 10, p.y() + 5), p});
}

void GraphEdgePainter::paintDirect(QPainter& painter, const QSizeF& canvas) const
{
    const Inputs& in = _inputs;
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QPointF> dots = dotCentres(canvas, in.pan, in.zoom);
    if (!dots.isEmpty()) {
        // Round points of width 2: one call draws the whole grid.
        QPen dot(GraphColors::inkFor(in.dark, 0.03), 2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(dot);
        painter.drawPoints(dots.constData(), int(dots.size()));
    }

    QHash<QString, qsizetype> byId;
    byId.reserve(in.layout.nodes.size());
    for (qsizetype i = 0; i < in.layout.nodes.size(); ++i)
        byId.insert(in.layout.nodes[i].entity.id, i);
    const QRectF visible = QRectF(QPointF(0, 0), canvas).adjusted(-20, -20, 20, 20);
    const QPen line(GraphColors::inkFor(in.dark, 0.08), 1.5);
    const QColor head = GraphColors::inkFor(in.dark, 0.15);
    for (const GraphEdge& edge : in.layout.edges) {
        const auto from = byId.constFind(edge.fromId);
        const auto to = byId.constFind(edge.toId);
        if (from == byId.cend() || to == byId.cend())
            continue;
        const QPointF a = edgeStart(in.layout.nodes[*from], in.pan, in.zoom);
        const QPointF b = edgeEnd(in.layout.nodes[*to], in.pan, in.zoom);
        // An edge wholly outside the canvas draws nothing anyway.
        if (!visible.intersects(QRectF(a, b).normalized().adjusted(-11, -6, 1, 6)))
            continue;
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(_smoothStep(a, b, in.zoom));
        painter.setPen(Qt::NoPen);
        painter.setBrush(head);
        painter.drawPolygon(_arrowHead(b));
    }
}

} // namespace tolvik
