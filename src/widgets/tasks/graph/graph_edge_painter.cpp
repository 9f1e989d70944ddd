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
    return true;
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

void GraphEdgePainter::paintDots(QPainter& painter, const QRectF& clip) const
{
    const Inputs& in = _inputs;
    const double s = kGraphDotSpacing * in.zoom;
    if (s < kGraphDotMinSpacing)
        return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (_dotTile.isNull() || _tileSpacing != s || _tileDark != in.dark || _dotTile.devicePixelRatio() != ratio) {
        // The fewest spacings that come to a whole number of device pixels (within a twentieth),
        // so the tile repeats without the dots drifting.
        int periods = 1;
        double best = 1;
        for (int n = 1; n <= 64; ++n) {
            const double pixels = n * s * ratio;
            const double error = std::abs(pixels - std::round(pixels));
            if (error < best) {
                best = error;
                periods = n;
            }
            if (error < 0.05)
                break;
        }
        const int side = std::max(1, int(std::round(periods * s * ratio)));
        _dotTile = QPixmap(side, side);
        _dotTile.setDevicePixelRatio(ratio);
        _dotTile.fill(Qt::transparent);
        QPainter tile(&_dotTile);
        tile.setRenderHint(QPainter::Antialiasing);
        tile.setPen(Qt::NoPen);
        tile.setBrush(GraphColors::inkFor(in.dark, 0.03));
        // The tile's dots sit one spacing apart from (1, 1), so circles near an edge are whole.
        for (int row = 0; row < periods; ++row)
            for (int column = 0; column < periods; ++column)
                tile.drawEllipse(QPointF(1 + column * s, 1 + row * s), 1, 1);
        tile.end();
        _tileSpacing = s;
        _tilePeriod = side / ratio;
        _tileDark = in.dark;
    }
    // A tile dot at (1, 1) lands on the grid's first dot, at the pan modulo the spacing.
    const QPointF first(graphDotRemainder(in.pan.x(), s), graphDotRemainder(in.pan.y(), s));
    const QPointF origin(first.x() - 1, first.y() - 1);
    const QRectF area = clip.adjusted(-2, -2, 2, 2);
    const QPointF offset(graphDotRemainder(area.left() - origin.x(), _tilePeriod),
                         graphDotRemainder(area.top() - origin.y(), _tilePeriod));
    painter.drawTiledPixmap(area, _dotTile, offset);
}

void GraphEdgePainter::paint(QPainter& painter, const QRectF& clip) const
{
    const Inputs& in = _inputs;
    paintDots(painter, clip);

    QHash<QString, qsizetype> byId;
    byId.reserve(in.layout.nodes.size());
    for (qsizetype i = 0; i < in.layout.nodes.size(); ++i)
        byId.insert(in.layout.nodes[i].entity.id, i);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen line(GraphColors::inkFor(in.dark, 0.08), 1.5);
    const QColor head = GraphColors::inkFor(in.dark, 0.15);
    _edgesDrawn = 0;
    for (const GraphEdge& edge : in.layout.edges) {
        const auto from = byId.constFind(edge.fromId);
        const auto to = byId.constFind(edge.toId);
        if (from == byId.cend() || to == byId.cend())
            continue;
        const QPointF a = edgeStart(in.layout.nodes[*from], in.pan, in.zoom);
        const QPointF b = edgeEnd(in.layout.nodes[*to], in.pan, in.zoom);
        // The path stays within its ends' box, the arrowhead 10 left and 5 above and below.
        if (!clip.intersects(QRectF(a, b).normalized().adjusted(-12, -7, 2, 7)))
            continue;
        ++_edgesDrawn;
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(_smoothStep(a, b, in.zoom));
        painter.setPen(Qt::NoPen);
        painter.setBrush(head);
        painter.drawPolygon(_arrowHead(b));
    }
}

} // namespace tolvik
