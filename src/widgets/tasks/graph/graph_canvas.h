#pragma once

#include "core/tasks/task_layout.h"
#include "widgets/tasks/graph/graph_edge_painter.h"

#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class AppTransition;
class GraphEntityNodeCard;

// The endless canvas of the graph view: the dot grid and edges, then one card per node in
// layout order (later ones on top), at the pan and zoom it is given. It keeps no view state:
// it tells pointer gestures by signals. Cards are painted once per look and reused, so a pan
// frame only places pictures.
class GraphCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit GraphCanvas(QWidget* parent = nullptr);
    ~GraphCanvas() override;

    void setGraphLayout(const TaskLayout& layout);
    void setViewport(const QPointF& pan, double zoom);
    void setHoveredId(const std::optional<QString>& id);

    const TaskLayout& graphLayout() const { return _layout; }
    QPointF pan() const { return _pan; }
    double zoom() const { return _zoom; }
    // A node's centre on the canvas.
    QPointF screenPoint(const GraphNode& node) const;
    // The card's rectangle on the canvas (its scale included), or none for an unknown id.
    std::optional<QRectF> cardRect(const QString& id) const;
    // The top-most node whose card is under the point.
    std::optional<QString> nodeAt(const QPointF& point) const;
    // The card look of a node (made on demand); null for an unknown id.
    const GraphEntityNodeCard* card(const QString& id) const;
    const GraphEdgePainter& edgePainter() const { return _edges; }

    // Paints the part of a frame inside `clip` onto any device (benches and tests).
    void render(QPainter& painter, const QRectF& clip);
    // Paint events handled so far.
    int paints() const { return _paints; }
    // The scale a node's card is drawn at now: its look's scale, or on its way there for 150 ms
    // after the focus moved to or from it.
    double drawnScale(const QString& id) const;

Q_SIGNALS:
    // The node under the pointer; none when it leaves every card.
    void hoverChanged(const std::optional<QString>& id);
    void nodeTapped(const QString& id);
    // A card dragged by this much on screen since the last report.
    void nodeDragged(const QString& id, const QPointF& screenDelta);
    void emptyTapped();
    // A scale gesture on the empty canvas: a pinch, Ctrl+wheel, a wheel or a one-pointer drag
    // (scale 1). `scale` is relative to the gesture's start; the focal point moved by `focalDelta`
    // since the last update.
    void scaleStarted();
    void scaleUpdated(double scale, const QPointF& focalDelta);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct CardEntry;
    CardEntry& entryFor(const GraphNode& node) const;
    // Repaints where the node's card is drawn.
    void updateCard(const std::optional<QString>& id);
    // Marks part of the frame to be drawn again.
    void invalidate(const QRegion& area);
    // Starts the cards' scale changes when the focused node changed.
    void followFocus(const std::optional<QString>& before);
    void reportHover(const std::optional<QString>& id);
    bool isDark() const;

    TaskLayout _layout;
    QPointF _pan;
    double _zoom = 1;
    std::optional<QString> _hoveredId;
    std::optional<QString> _reportedHover;
    GraphEdgePainter _edges;
    mutable QHash<QString, std::shared_ptr<CardEntry>> _cards;
    QHash<QString, qsizetype> _index;

    // The press in progress.
    std::optional<QPointF> _pressAt;
    QPointF _lastAt;
    std::optional<QString> _pressedNode;
    bool _moved = false;
    int _paints = 0;
    // The drawn canvas, and the part of it that must be drawn again before it is shown.
    QPixmap _frame;
    QRegion _stale;
    bool _frameDark = false;
    // The focused node, and the transitions of the node gaining (0 to 1) and losing (1 to 0) it.
    std::optional<QString> _focusId;
    std::optional<QString> _focusInId;
    std::optional<QString> _focusOutId;
    std::unique_ptr<AppTransition> _focusIn;
    std::unique_ptr<AppTransition> _focusOut;
    double _pinchScale = 1;
    QPointF _pinchFocal;
};

} // namespace tolvik
