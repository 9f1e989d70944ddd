#pragma once

#include "core/tasks/task_layout.h"

#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QSize>

class QPainter;

namespace tolvik {

// The dot grid and the edges under the node cards. Card sizes do not follow the zoom, only the
// distances between them; so edge ends sit a fixed number of graph units from a node's centre.
class GraphEdgePainter
{
public:
    struct Inputs
    {
        TaskLayout layout;
        QPointF pan;
        double zoom = 1;
        bool dark = false;
    };

    // Whether these inputs differ from the last ones (the layout by identity); the canvas repaints
    // only then.
    bool setInputs(Inputs inputs);
    const Inputs& inputs() const { return _inputs; }

    // Draws the part of the grid and the edges that falls in `clip` (canvas coordinates): a pan
    // scrolls what is drawn and repaints only the strip that comes into view.
    void paint(QPainter& painter, const QRectF& clip) const;
    // Edges drawn by the last paint (for tests and benches).
    int edgesDrawn() const { return _edgesDrawn; }

    // The grid's dots for a canvas: none once their spacing (20 × zoom) is under 4.
    static QList<QPointF> dotCentres(const QSizeF& canvas, const QPointF& pan, double zoom);
    // Graph units from a node's centre to where its edges start and end.
    static double halfWidthOf(const GraphEntity& entity);
    static QPointF edgeStart(const GraphNode& source, const QPointF& pan, double zoom);
    static QPointF edgeEnd(const GraphNode& target, const QPointF& pan, double zoom);
    // A straight line when the ends are level, else a step through the middle x with rounded corners.
    static QPainterPath _smoothStep(const QPointF& a, const QPointF& b, double zoom);
    // A triangle 10 wide and 10 tall pointing right at `p`, whatever the zoom.
    static QPolygonF _arrowHead(const QPointF& p);

private:
    void paintDots(QPainter& painter, const QRectF& clip) const;

    Inputs _inputs;
    // The dot grid as a tile a whole number of pixels wide, for one spacing and colour.
    mutable QPixmap _dotTile;
    mutable double _tileSpacing = 0;
    mutable double _tilePeriod = 0;
    mutable bool _tileDark = false;
    mutable int _edgesDrawn = 0;
};

} // namespace tolvik
