#include "widgets/tasks/graph/graph_mini_map.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/graph/graph_palette.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr double kMiniMapPadding = 0.1;

} // namespace

bool GraphMiniMapPainter::setInputs(Inputs inputs)
{
    if (inputs.layout.sameAs(_inputs.layout) && inputs.viewportSize == _inputs.viewportSize
        && inputs.pan == _inputs.pan && inputs.zoom == _inputs.zoom)
        return false;
    _inputs = std::move(inputs);
    return true;
}

std::optional<GraphViewport> GraphMiniMapPainter::fitFor(const QSizeF& box) const
{
    if (_inputs.layout.nodes.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return std::nullopt;
    const QRectF bounds = graphBounds(_inputs.layout.nodes);
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return std::nullopt;
    return fitBounds(bounds, box, 0, kMiniMapPadding);
}

std::optional<QRectF> GraphMiniMapPainter::visibleRect(const QSizeF& box) const
{
    const auto fit = fitFor(box);
    const Inputs& in = _inputs;
    if (!fit || in.zoom <= 0 || in.viewportSize.width() <= 0 || in.viewportSize.height() <= 0)
        return std::nullopt;
    const QPointF topLeft(-in.pan.x() / in.zoom, -in.pan.y() / in.zoom);
    const QPointF bottomRight = topLeft + QPointF(in.viewportSize.width() / in.zoom, in.viewportSize.height() / in.zoom);
    const auto map = [&](const QPointF& p) { return p * fit->scale + fit->offset; };
    return QRectF(map(topLeft), map(bottomRight));
}

void GraphMiniMapPainter::paint(QPainter& painter, const QSizeF& box, bool dark) const
{
    Q_UNUSED(dark);
    const auto fit = fitFor(box);
    if (!fit)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(graphAccent());
    for (const GraphNode& n : _inputs.layout.nodes)
        painter.drawEllipse(QPointF(n.x, n.y) * fit->scale + fit->offset, 2, 2);
    if (const auto visible = visibleRect(box)) {
        QPainterPath dim;
        dim.addRect(QRectF(QPointF(0, 0), box));
        QPainterPath clear;
        clear.addRect(*visible);
        painter.setBrush(QColor(0, 0, 0, int(0.7 * 255)));
        painter.drawPath(dim.subtracted(clear));
    }
}

GraphMiniMap::GraphMiniMap(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("graph-mini-map"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void GraphMiniMap::setInputs(const TaskLayout& layout, const QSizeF& viewportSize, const QPointF& pan, double zoom)
{
    if (_painter.setInputs({layout, viewportSize, pan, zoom}))
        update();
}

void GraphMiniMap::paintEvent(QPaintEvent*)
{
    ++_paints;
    const AppTokens& tokens = currentTokens();
    const bool dark = tokens.isDark();
    const double radius = AppRadii(tokens).base();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, graphSurface(dark));
    painter.save();
    painter.setClipPath(shape);
    _painter.paint(painter, QSizeF(size()), dark);
    painter.restore();
    painter.setPen(QPen(GraphColors::inkFor(dark, 0.1), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace tolvik

#include "moc_graph_mini_map.cpp"
