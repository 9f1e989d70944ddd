#include "widgets/tasks/graph/graph_canvas.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/graph/graph_entity_node_card.h"
#include "widgets/tasks/graph/graph_palette.h"
#include "widgets/ui/motion/app_transition.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace tolvik {

struct GraphCanvas::CardEntry
{
    GraphEntity entity;
    bool isFocus = false;
    bool isSelected = false;
    bool hovered = false;
    bool dark = false;
    std::unique_ptr<GraphEntityNodeCard> card;
    QPixmap picture;
    double ratio = 0;

    bool looksLike(const GraphNode& node, bool hover, bool darkMode) const
    {
        return isFocus == node.isFocus && isSelected == node.isSelected && hovered == hover && dark == darkMode
               && entity == node.entity;
    }
};

namespace {

constexpr int kGraphFocusScaleMs = 150;

} // namespace

GraphCanvas::GraphCanvas(QWidget* parent) : QWidget(parent)
{
    _focusIn = std::make_unique<AppTransition>([this] { updateCard(_focusInId); });
    _focusOut = std::make_unique<AppTransition>([this] { updateCard(_focusOutId); });
    setObjectName(QStringLiteral("graph-canvas"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

GraphCanvas::~GraphCanvas() = default;

bool GraphCanvas::isDark() const
{
    return currentTokens().isDark();
}

void GraphCanvas::setGraphLayout(const TaskLayout& layout)
{
    if (layout.sameAs(_layout))
        return;
    _layout = layout;
    _index.clear();
    _index.reserve(_layout.nodes.size());
    const std::optional<QString> before = _focusId;
    _focusId.reset();
    for (qsizetype i = 0; i < _layout.nodes.size(); ++i) {
        _index.insert(_layout.nodes[i].entity.id, i);
        if (_layout.nodes[i].isFocus)
            _focusId = _layout.nodes[i].entity.id;
    }
    if (_focusId != before)
        followFocus(before);
    // Cards of nodes that left the layout go; the others are checked when painted.
    for (auto it = _cards.begin(); it != _cards.end();)
        it = _index.contains(it.key()) ? std::next(it) : _cards.erase(it);
    invalidate(rect());
}

void GraphCanvas::followFocus(const std::optional<QString>& before)
{
    // Unseen, the cards take their new scale at once.
    const int duration = isVisible() ? kGraphFocusScaleMs : 0;
    _focusOutId = before;
    _focusOut->jumpTo(1);
    _focusOut->animateTo(0, duration);
    _focusInId = _focusId;
    _focusIn->jumpTo(0);
    _focusIn->animateTo(1, duration);
}

double GraphCanvas::drawnScale(const QString& id) const
{
    const auto it = _index.constFind(id);
    if (it == _index.cend())
        return 1;
    const GraphNode& node = _layout.nodes[*it];
    const double focused = node.entity.isMission() ? 1.15 : 1.1;
    if (_focusInId == id && _focusIn->isRunning())
        return 1 + (focused - 1) * _focusIn->value();
    if (_focusOutId == id && _focusOut->isRunning())
        return 1 + (focused - 1) * _focusOut->value();
    return entryFor(node).card->scale();
}

void GraphCanvas::invalidate(const QRegion& area)
{
    _stale += area;
    update(area);
}

void GraphCanvas::setViewport(const QPointF& pan, double zoom)
{
    if (pan == _pan && zoom == _zoom)
        return;
    const QPointF delta = pan - _pan;
    const bool wholeStep = zoom == _zoom && delta.x() == std::round(delta.x()) && delta.y() == std::round(delta.y())
                           && std::abs(delta.x()) < width() && std::abs(delta.y()) < height();
    _pan = pan;
    _zoom = zoom;
    // A pan by whole points moves every pixel alike: the drawn frame shifts and only the strips
    // that come into view are drawn. The frame is the canvas's own, so the controls lying over
    // the canvas do not force a full repaint the way scrolling the widget would.
    const double ratio = _frame.devicePixelRatio();
    const QPointF pixels = delta * ratio;
    const bool wholePixels = pixels.x() == std::round(pixels.x()) && pixels.y() == std::round(pixels.y());
    if (wholeStep && wholePixels && !_frame.isNull()) {
        const int dx = int(delta.x());
        const int dy = int(delta.y());
        _frame.scroll(int(pixels.x()), int(pixels.y()), _frame.rect());
        QRegion exposed(rect());
        exposed -= QRect(rect()).translated(dx, dy).intersected(rect());
        _stale.translate(dx, dy);
        _stale &= QRegion(rect());
        _stale += exposed;
        update();
    } else {
        invalidate(rect());
    }
}

void GraphCanvas::setHoveredId(const std::optional<QString>& id)
{
    if (id == _hoveredId)
        return;
    const std::optional<QString> before = _hoveredId;
    _hoveredId = id;
    updateCard(before);
    updateCard(_hoveredId);
}

void GraphCanvas::updateCard(const std::optional<QString>& id)
{
    if (!id)
        return;
    const auto it = _index.constFind(*id);
    if (it == _index.cend())
        return;
    const GraphNode& node = _layout.nodes[*it];
    const GraphEntityNodeCard& look = *entryFor(node).card;
    // Wide enough for the card at any scale on its way to or from focus.
    const double grow = (1.15 / look.scale()) - 1;
    const QRectF painted = look.paintedRect(screenPoint(node));
    const double dx = painted.width() * grow / 2 + 2;
    const double dy = painted.height() * grow / 2 + 2;
    invalidate(painted.adjusted(-dx, -dy, dx, dy).toAlignedRect());
}

QPointF GraphCanvas::screenPoint(const GraphNode& node) const
{
    return {node.x * _zoom + _pan.x(), node.y * _zoom + _pan.y()};
}

GraphCanvas::CardEntry& GraphCanvas::entryFor(const GraphNode& node) const
{
    const bool hover = _hoveredId && *_hoveredId == node.entity.id;
    const bool dark = isDark();
    std::shared_ptr<CardEntry>& slot = _cards[node.entity.id];
    if (!slot || !slot->looksLike(node, hover, dark)) {
        auto entry = std::make_shared<CardEntry>();
        entry->entity = node.entity;
        entry->isFocus = node.isFocus;
        entry->isSelected = node.isSelected;
        entry->hovered = hover;
        entry->dark = dark;
        entry->card = std::make_unique<GraphEntityNodeCard>(node, hover, dark);
        slot = std::move(entry);
    }
    return *slot;
}

const GraphEntityNodeCard* GraphCanvas::card(const QString& id) const
{
    const auto it = _index.constFind(id);
    if (it == _index.cend())
        return nullptr;
    return entryFor(_layout.nodes[*it]).card.get();
}

std::optional<QRectF> GraphCanvas::cardRect(const QString& id) const
{
    const auto it = _index.constFind(id);
    if (it == _index.cend())
        return std::nullopt;
    const GraphNode& node = _layout.nodes[*it];
    const GraphEntityNodeCard& look = *entryFor(node).card;
    const QSizeF size = look.size() * look.scale();
    const QPointF centre = screenPoint(node);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

std::optional<QString> GraphCanvas::nodeAt(const QPointF& point) const
{
    for (qsizetype i = _layout.nodes.size() - 1; i >= 0; --i) {
        const QString& id = _layout.nodes[i].entity.id;
        if (const auto box = cardRect(id); box && box->contains(point))
            return id;
    }
    return std::nullopt;
}

void GraphCanvas::render(QPainter& painter, const QRectF& clip)
{
    const bool dark = isDark();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.fillRect(clip, graphSurface(dark));
    _edges.setInputs({_layout, _pan, _zoom, dark});
    _edges.paint(painter, clip);
    const QRectF visible = clip.intersected(QRectF(rect()));
    for (const GraphNode& node : _layout.nodes) {
        CardEntry& entry = entryFor(node);
        const QPointF centre = screenPoint(node);
        const QRectF painted = entry.card->paintedRect(centre);
        const double factor = drawnScale(node.entity.id) / entry.card->scale();
        const double reach = std::max(factor, 1.0);
        const QRectF drawn(centre - (centre - painted.topLeft()) * reach, painted.size() * reach);
        if (!visible.intersects(drawn))
            continue;
        if (entry.picture.isNull() || entry.ratio != ratio) {
            const QRectF local = entry.card->paintedRect(QPointF(0, 0));
            entry.picture = QPixmap((local.size() * ratio).toSize() + QSize(2, 2));
            entry.picture.setDevicePixelRatio(ratio);
            entry.picture.fill(Qt::transparent);
            QPainter onto(&entry.picture);
            entry.card->paint(onto, -local.topLeft());
            entry.ratio = ratio;
        }
        if (factor != 1) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(centre);
            painter.scale(factor, factor);
            painter.translate(-centre);
            painter.drawPixmap(painted.topLeft(), entry.picture);
            painter.restore();
            continue;
        }
        // Whole pixels keep the card's text as crisp as it was drawn.
        const QPointF at = painted.topLeft();
        painter.drawPixmap(QPointF(std::round(at.x()), std::round(at.y())), entry.picture);
    }
}

void GraphCanvas::paintEvent(QPaintEvent* event)
{
    ++_paints;
    const double ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    const bool dark = isDark();
    if (_frame.size() != pixels || _frame.devicePixelRatio() != ratio || _frameDark != dark) {
        _frame = QPixmap(pixels);
        _frame.setDevicePixelRatio(ratio);
        _frameDark = dark;
        _stale = QRegion(rect());
    }
    if (!_stale.isEmpty()) {
        QPainter onto(&_frame);
        // Strip by strip: after a pan the stale part is two thin bands, and their bounding box
        // would be the whole canvas.
        for (const QRect& part : _stale) {
            onto.setClipRect(part);
            render(onto, QRectF(part));
        }
        _stale = QRegion();
    }
    QPainter painter(this);
    for (const QRect& part : event->region())
        painter.drawPixmap(part, _frame, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
}

void GraphCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _stale = QRegion(rect());
}

void GraphCanvas::reportHover(const std::optional<QString>& id)
{
    if (id == _reportedHover)
        return;
    _reportedHover = id;
    setCursor(id ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Q_EMIT hoverChanged(id);
}

void GraphCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressAt = event->position();
    _lastAt = event->position();
    _pressedNode = nodeAt(event->position());
    _moved = false;
    event->accept();
}

void GraphCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressAt) {
        reportHover(nodeAt(event->position()));
        return;
    }
    const QPointF at = event->position();
    if (!_moved) {
        if ((at - *_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        _moved = true;
        if (!_pressedNode)
            Q_EMIT scaleStarted();
    }
    const QPointF delta = at - _lastAt;
    _lastAt = at;
    if (_pressedNode)
        Q_EMIT nodeDragged(*_pressedNode, delta);
    else
        Q_EMIT scaleUpdated(1.0, delta);
    event->accept();
}

void GraphCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressAt || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const std::optional<QString> node = _pressedNode;
    const bool moved = _moved;
    _pressAt.reset();
    _pressedNode.reset();
    _moved = false;
    if (!moved) {
        if (node)
            Q_EMIT nodeTapped(*node);
        else
            Q_EMIT emptyTapped();
    }
    event->accept();
}

void GraphCanvas::wheelEvent(QWheelEvent* event)
{
    // Without a touchpad's pinch, Ctrl+wheel is the scale gesture; a plain wheel pans.
    if (event->modifiers() & Qt::ControlModifier) {
        const double steps = event->angleDelta().y() / 120.0;
        Q_EMIT scaleStarted();
        Q_EMIT scaleUpdated(std::pow(1.1, steps), QPointF());
    } else {
        const QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                            : QPointF(event->angleDelta()) / 120.0 * 40.0;
        Q_EMIT scaleStarted();
        Q_EMIT scaleUpdated(1.0, delta);
    }
    event->accept();
}

bool GraphCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            _pinchScale = 1;
            _pinchFocal = gesture->position();
            Q_EMIT scaleStarted();
            return true;
        case Qt::ZoomNativeGesture: {
            _pinchScale *= 1 + gesture->value();
            const QPointF delta = gesture->position() - _pinchFocal;
            _pinchFocal = gesture->position();
            Q_EMIT scaleUpdated(_pinchScale, delta);
            return true;
        }
        case Qt::EndNativeGesture: return true;
        default: break;
        }
    }
    return QWidget::event(event);
}

void GraphCanvas::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!_pressAt)
        reportHover(std::nullopt);
}

} // namespace tolvik

#include "moc_graph_canvas.cpp"
