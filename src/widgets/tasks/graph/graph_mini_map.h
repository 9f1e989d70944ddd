#pragma once

#include "core/tasks/task_layout.h"
#include "widgets/tasks/graph/graph_fit.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace tolvik {

// What the mini map draws: every node as a dot, and the part of the graph the canvas shows
// left clear while the rest is dimmed.
class GraphMiniMapPainter
{
public:
    struct Inputs
    {
        TaskLayout layout;
        QSizeF viewportSize;
        QPointF pan;
        double zoom = 1;
    };

    // Whether these inputs differ from the last (the layout by identity).
    bool setInputs(Inputs inputs);
    const Inputs& inputs() const { return _inputs; }

    // The fit of the graph into a box; none when there is nothing to draw.
    std::optional<GraphViewport> fitFor(const QSizeF& box) const;
    // The canvas's visible part in box coordinates; none without a fit, a zoom or a canvas.
    std::optional<QRectF> visibleRect(const QSizeF& box) const;
    void paint(QPainter& painter, const QSizeF& box, bool dark) const;

private:
    Inputs _inputs;
};

// The 140 × 96 map in the graph view's corner. It takes no pointer input: clicks and drags
// reach the canvas under it.
class GraphMiniMap : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 96;

    explicit GraphMiniMap(QWidget* parent = nullptr);

    // Repaints only when something it draws changed.
    void setInputs(const TaskLayout& layout, const QSizeF& viewportSize, const QPointF& pan, double zoom);
    const GraphMiniMapPainter& painter() const { return _painter; }
    std::optional<QRectF> visibleRect() const { return _painter.visibleRect(QSizeF(size())); }
    int paints() const { return _paints; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GraphMiniMapPainter _painter;
    int _paints = 0;
};

} // namespace tolvik
