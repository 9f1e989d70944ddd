#include "widgets/tasks/graph/graph_canvas.h"
#include "widgets/tasks/graph/graph_edge_painter.h"
#include "widgets/tasks/graph/graph_entity_node_card.h"
#include "widgets/tasks/graph/graph_fit.h"
#include "widgets/tasks/graph/graph_mini_map.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>

#include <cmath>

namespace tolvik {
namespace {

GraphEntity entityOf(const QString& id, QVariantMap metadata = {}, QString title = {})
{
    GraphEntity e;
    e.id = id;
    e.title = title.isEmpty() ? id : title;
    e.metadata = std::move(metadata);
    return e;
}

GraphNode nodeAt(GraphEntity entity, double x, double y)
{
    return GraphNode{std::move(entity), x, y, false, false};
}

TEST(GraphFit, BoundsAndFitting)
{
    EXPECT_EQ(graphBounds({}), QRectF());
    const QRectF single = graphBounds({nodeAt(entityOf("a"), 10, 20)});
    EXPECT_EQ(single, QRectF(-120, -110, 260, 260));

    EXPECT_EQ(fitBounds(single, QSizeF(0, 400), 0.1), (GraphViewport{1, QPointF(0, 0)}));
    EXPECT_EQ(fitBounds(single, QSizeF(676, -1), 0.1), (GraphViewport{1, QPointF(0, 0)}));

    const GraphViewport fit = fitBounds(single, QSizeF(676, 400), 0.1);
    EXPECT_NEAR(fit.scale, 400.0 / 338.0, 1e-9);
    // The bounds' centre lands on the view's centre.
    EXPECT_NEAR(single.center().x() * fit.scale + fit.offset.x(), 338, 1e-9);
    EXPECT_NEAR(single.center().y() * fit.scale + fit.offset.y(), 200, 1e-9);

    EXPECT_EQ(fitBounds(QRectF(0, 0, 100000, 100000), QSizeF(676, 400), 0.1).scale, 0.1);
    EXPECT_EQ(fitBounds(QRectF(0, 0, 10, 10), QSizeF(676, 400), 0.1).scale, 2.0);
    EXPECT_NEAR(fitBounds(QRectF(0, 0, 100000, 100000), QSizeF(676, 400), 0).scale, 400 / 130000.0, 1e-12);
    EXPECT_NEAR(fitBounds(single, QSizeF(676, 400), 0, 0.1).scale, 400 / 286.0, 1e-9);
}

TEST(GraphEdgePainter, DotGridStopsUnderFourPointSpacing)
{
    EXPECT_TRUE(GraphEdgePainter::dotCentres(QSizeF(400, 300), QPointF(), 0.19).isEmpty());
    const QList<QPointF> dots = GraphEdgePainter::dotCentres(QSizeF(40, 8), QPointF(-3, 5), 0.2);
    ASSERT_FALSE(dots.isEmpty());
    // Columns from the pan modulo the spacing, never negative.
    EXPECT_NEAR(dots.first().x(), 1, 1e-9);
    EXPECT_NEAR(dots.first().y(), 1, 1e-9);
    EXPECT_EQ(dots.size(), 10 * 2);
}

TEST(GraphEdgePainter, EdgeEndsFollowTheZoomButNotTheCardSize)
{
    const GraphNode task = nodeAt(entityOf("t", {{"status", "todo"}}), 0, 0);
    const GraphNode feature = nodeAt(entityOf("f", {{"is_feature", true}, {"is_category", true}}), 0, 0);
    const GraphNode mission = nodeAt(entityOf("m", {{"is_mission", true}, {"is_category", true}}), 0, 0);
    EXPECT_EQ(GraphEdgePainter::edgeStart(task, QPointF(), 2), QPointF(180, 0));
    EXPECT_EQ(GraphEdgePainter::edgeStart(task, QPointF(), 0.5), QPointF(45, 0));
    EXPECT_EQ(GraphEdgePainter::edgeStart(feature, QPointF(10, 5), 1), QPointF(110, 5));
    EXPECT_EQ(GraphEdgePainter::edgeEnd(mission, QPointF(), 1), QPointF(-110, 0));
    // A task card is at most 220 wide: at zoom 2 the edge leaves beyond it, at 0.5 under it.
    const GraphEntityNodeCard card(task, false, false);
    EXPECT_LT(card.size().width() / 2, 180);
    EXPECT_GT(card.size().width() / 2, 45);
}

TEST(GraphEdgePainter, SmoothStepShapes)
{
    // Level ends: one straight line.
    const QPainterPath level = GraphEdgePainter::_smoothStep(QPointF(0, 0), QPointF(100, 0.5), 1);
    EXPECT_EQ(level.elementCount(), 2);
    EXPECT_EQ(level.currentPosition(), QPointF(100, 0.5));

    // A target left of and below the source: runs left, turns at the middle x.
    const QPainterPath back = GraphEdgePainter::_smoothStep(QPointF(100, 0), QPointF(0, 50), 1);
    EXPECT_EQ(back.elementAt(1).x, 58); // m + r where m = 50, r = 8
    EXPECT_EQ(back.elementAt(1).y, 0);
    EXPECT_EQ(back.currentPosition(), QPointF(0, 50));
    EXPECT_TRUE(back.boundingRect().contains(QPointF(50, 25)));

    // The corner radius never passes half the distances.
    const QPainterPath tight = GraphEdgePainter::_smoothStep(QPointF(0, 0), QPointF(6, 4), 2);
    EXPECT_EQ(tight.elementAt(1).x, 1); // m 3 minus r 2 (half of dy 4)
    const QPolygonF head = GraphEdgePainter::_arrowHead(QPointF(50, 50));
    EXPECT_EQ(head.boundingRect(), QRectF(40, 45, 10, 10));
}

TEST(GraphEdgePainter, InputsCountAsChangedOnlyWhenTheyDiffer)
{
    TaskLayout layout;
    layout.nodes = {nodeAt(entityOf("a"), 0, 0), nodeAt(entityOf("b"), 300, 100)};
    layout.edges = {GraphEdge::make("a", "b", GraphEdgeType::parentOf)};
    GraphEdgePainter painter;
    EXPECT_TRUE(painter.setInputs({layout, QPointF(10, 10), 1, false}));
    const TaskLayout copy = layout; // the same lists
    EXPECT_FALSE(painter.setInputs({copy, QPointF(10, 10), 1, false}));
    TaskLayout rebuilt;
    rebuilt.nodes = QList<GraphNode>(layout.nodes.cbegin(), layout.nodes.cend());
    rebuilt.edges = layout.edges;
    EXPECT_TRUE(painter.setInputs({rebuilt, QPointF(10, 10), 1, false})) << "layouts compare by identity";
    EXPECT_TRUE(painter.setInputs({rebuilt, QPointF(11, 10), 1, false}));
    EXPECT_TRUE(painter.setInputs({rebuilt, QPointF(11, 10), 2, false}));
    EXPECT_TRUE(painter.setInputs({rebuilt, QPointF(11, 10), 2, true}));

    // The edge ends in its arrowhead at the target's left side; the grid's dots are drawn.
    EXPECT_TRUE(painter.setInputs({layout, QPointF(11, 10), 1, false}));
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        painter.paint(p, QRectF(0, 0, 600, 400));
    }
    EXPECT_EQ(painter.edgesDrawn(), 1);
    const QPointF tip = GraphEdgePainter::edgeEnd(layout.nodes[1], QPointF(11, 10), 1);
    EXPECT_LT(image.pixelColor(int(tip.x()) - 3, int(tip.y())).lightness(), 240);
    const QPointF dot = GraphEdgePainter::dotCentres(QSizeF(600, 400), QPointF(11, 10), 1).at(3);
    EXPECT_NE(image.pixelColor(dot.toPoint()), QColor(Qt::white)) << "a dot of the grid";
    EXPECT_EQ(image.pixelColor(dot.toPoint() + QPoint(10, 10)), QColor(Qt::white)) << "between the dots";
    // A strip away from the edge draws no edge.
    {
        QPainter p(&image);
        painter.paint(p, QRectF(0, 300, 600, 4));
    }
    EXPECT_EQ(painter.edgesDrawn(), 0);
}

TEST(GraphCanvas, RepaintsOnlyWhatChanged)
{
    TaskLayout layout;
    for (int i = 0; i < 40; ++i)
        layout.nodes.append(nodeAt(entityOf(QString::number(i), {{"status", "todo"}}), (i % 8) * 200.0, (i / 8) * 120.0));
    for (int i = 1; i < 40; ++i)
        layout.edges.append(GraphEdge::make(QString::number(i - 1), QString::number(i), GraphEdgeType::dependsOn));
    QWidget window;
    window.resize(1700, 700);
    auto* canvas = new GraphCanvas(&window);
    canvas->resize(window.size());
    canvas->setGraphLayout(layout);
    canvas->setViewport(QPointF(120, 60), 1);
    window.show();
    QApplication::processEvents();
    canvas->repaint();
    ASSERT_EQ(canvas->edgePainter().edgesDrawn(), 39);
    const int painted = canvas->paints();

    canvas->setViewport(QPointF(120, 60), 1);
    canvas->setHoveredId(std::nullopt);
    QApplication::processEvents();
    EXPECT_EQ(canvas->paints(), painted) << "nothing changed, nothing painted";

    // A hover repaints the card's place only.
    canvas->setHoveredId(QStringLiteral("0"));
    QApplication::processEvents();
    EXPECT_GT(canvas->paints(), painted);
    EXPECT_LT(canvas->edgePainter().edgesDrawn(), 39);
    EXPECT_GT(canvas->edgePainter().edgesDrawn(), 0);

    // A pan by whole points scrolls and paints the strips that come into view.
    canvas->setViewport(QPointF(123, 60), 1);
    QApplication::processEvents();
    EXPECT_LT(canvas->edgePainter().edgesDrawn(), 39);
    // A zoom paints everything again.
    canvas->setViewport(QPointF(123, 60), 0.9);
    QApplication::processEvents();
    EXPECT_EQ(canvas->edgePainter().edgesDrawn(), 39);
}

TEST(GraphEntityNodeCard, KindsLabelsWidthsAndLooks)
{
    struct Case
    {
        QVariantMap metadata;
        QString label;
        double min;
        double max;
    };
    const QList<Case> cases{
        {{{"status", "in_progress"}}, "TASK", 140, 220},
        {{{"is_project", true}, {"is_category", true}}, "PROJECT", 160, 240},
        {{{"is_feature", true}, {"is_category", true}}, "FEATURE", 160, 240},
        {{{"is_category", true}}, "CATEGORY", 160, 240},
        {{{"is_mission", true}}, "MISSION", 180, 260},
    };
    for (const Case& c : cases) {
        for (const QString& title : {QStringLiteral("x"), QString(300, QLatin1Char('w'))}) {
            const GraphEntityNodeCard card(nodeAt(entityOf("e", c.metadata, title), 0, 0), false, false);
            EXPECT_EQ(card.kindLabel(), c.label);
            EXPECT_GE(card.size().width(), c.min) << c.label.toStdString();
            EXPECT_LE(card.size().width(), c.max) << c.label.toStdString();
            EXPECT_LE(card.titleLines().size(), 2);
        }
    }
    const GraphEntityNodeCard task(nodeAt(entityOf("t", {{"status", "in_progress"}}), 0, 0), false, true);
    EXPECT_EQ(task.statusText(), "in_progress");
    EXPECT_EQ(GraphEntityNodeCard::_typeLabel(entityOf("t")), "task");

    // A long title wraps into two lines and ends in an ellipsis.
    const QString words = QStringLiteral("Ship the new billing flow to every workspace and then some more after that");
    const GraphEntityNodeCard wrapped(nodeAt(entityOf("w", {}, words), 0, 0), false, false);
    ASSERT_EQ(wrapped.titleLines().size(), 2);
    EXPECT_TRUE(wrapped.titleLines().last().endsWith(QChar(0x2026)));

    // Looks by state: focus first, then selection, then hover.
    GraphNode node = nodeAt(entityOf("t", {{"status", "todo"}}), 0, 0);
    const QColor plain = GraphEntityNodeCard(node, false, false).border();
    const QColor hovered = GraphEntityNodeCard(node, true, false).border();
    node.isSelected = true;
    const QColor selected = GraphEntityNodeCard(node, true, false).border();
    node.isFocus = true;
    const GraphEntityNodeCard focused(node, true, false);
    EXPECT_NEAR(plain.alphaF(), 0.08, 0.01);
    EXPECT_NEAR(hovered.alphaF(), 0.15, 0.01);
    EXPECT_NEAR(selected.alphaF(), 0.2, 0.01);
    EXPECT_NEAR(focused.border().alphaF(), 0.3, 0.01);
    EXPECT_DOUBLE_EQ(focused.scale(), 1.1);
    GraphNode mission = nodeAt(entityOf("m", {{"is_mission", true}}), 0, 0);
    mission.isFocus = true;
    const GraphEntityNodeCard yellow(mission, false, true);
    EXPECT_DOUBLE_EQ(yellow.scale(), 1.15);
    EXPECT_EQ(yellow.accent(), QColor(0xFF, 0xD6, 0x0A));
    EXPECT_EQ(yellow.border().rgb(), QColor(0xFF, 0xD6, 0x0A).rgb());
}

TEST(GraphMiniMap, IgnoresInputAndClearsWhatTheCanvasShows)
{
    TaskLayout layout;
    layout.nodes = {nodeAt(entityOf("a"), 0, 0), nodeAt(entityOf("b"), 400, 200)};
    QWidget host;
    host.resize(600, 400);
    auto* canvas = new GraphCanvas(&host);
    canvas->resize(600, 400);
    GraphMiniMap map(&host);
    EXPECT_TRUE(map.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(map.size(), QSize(140, 96));
    EXPECT_FALSE(map.visibleRect()) << "nothing before it has nodes";

    for (const auto& [pan, zoom] : {std::pair{QPointF(0, 0), 1.0}, std::pair{QPointF(-120, 35), 0.5},
                                    std::pair{QPointF(300, -80), 1.7}}) {
        map.setInputs(layout, QSizeF(600, 400), pan, zoom);
        const auto clear = map.visibleRect();
        ASSERT_TRUE(clear);
        const auto fit = map.painter().fitFor(QSizeF(140, 96));
        ASSERT_TRUE(fit);
        // Map the canvas corners through the view's transform back to graph units, then into the box.
        const QPointF graphTopLeft = (QPointF(0, 0) - pan) / zoom;
        const QPointF graphBottomRight = (QPointF(600, 400) - pan) / zoom;
        EXPECT_NEAR(clear->left(), graphTopLeft.x() * fit->scale + fit->offset.x(), 1e-9);
        EXPECT_NEAR(clear->top(), graphTopLeft.y() * fit->scale + fit->offset.y(), 1e-9);
        EXPECT_NEAR(clear->right(), graphBottomRight.x() * fit->scale + fit->offset.x(), 1e-9);
        EXPECT_NEAR(clear->bottom(), graphBottomRight.y() * fit->scale + fit->offset.y(), 1e-9);
    }
    map.setInputs(layout, QSizeF(600, 400), QPointF(300, -80), 0);
    EXPECT_FALSE(map.visibleRect()) << "no zoom, no clear rectangle";
    // A lone node's bounds still have area; no nodes have none.
    EXPECT_FALSE(GraphMiniMapPainter().fitFor(QSizeF(140, 96)));

    // A click over the map reaches the canvas under it.
    map.move(400, 250);
    host.show();
    EXPECT_EQ(host.childAt(QPoint(450, 300)), canvas);
}

TEST(GraphCanvas, AFocusedCardGrowsOverAFifteenthOfASecond)
{
    test::FakeClock clock;
    const auto layoutFocusing = [](const QString& focus) {
        TaskLayout layout;
        for (const char* id : {"a", "b"}) {
            GraphNode node = nodeAt(entityOf(id, {{"is_feature", true}, {"is_category", true}}), id[0] == 'a' ? 0 : 400, 0);
            node.isFocus = node.entity.id == focus;
            layout.nodes.append(node);
        }
        return layout;
    };
    QWidget window;
    window.resize(900, 400);
    auto* canvas = new GraphCanvas(&window);
    canvas->resize(window.size());
    canvas->setViewport(QPointF(200, 200), 1);
    window.show();
    canvas->setGraphLayout(layoutFocusing("a"));
    clock.advanceMs(200);
    EXPECT_DOUBLE_EQ(canvas->drawnScale("a"), 1.1);
    EXPECT_DOUBLE_EQ(canvas->drawnScale("b"), 1.0);

    canvas->setGraphLayout(layoutFocusing("b"));
    clock.advanceMs(75);
    EXPECT_GT(canvas->drawnScale("b"), 1.0);
    EXPECT_LT(canvas->drawnScale("b"), 1.1);
    EXPECT_GT(canvas->drawnScale("a"), 1.0);
    EXPECT_LT(canvas->drawnScale("a"), 1.1);
    clock.advanceMs(100);
    EXPECT_DOUBLE_EQ(canvas->drawnScale("b"), 1.1);
    EXPECT_DOUBLE_EQ(canvas->drawnScale("a"), 1.0);

    // Unseen, the scale jumps.
    window.hide();
    canvas->setGraphLayout(layoutFocusing("a"));
    EXPECT_DOUBLE_EQ(canvas->drawnScale("a"), 1.1);
    EXPECT_DOUBLE_EQ(canvas->drawnScale("b"), 1.0);
}

TEST(GraphCanvas, TellsTapsDragsAndPans)
{
    TaskLayout layout;
    layout.nodes = {nodeAt(entityOf("a", {{"status", "todo"}}), 0, 0),
                    nodeAt(entityOf("b", {{"status", "todo"}}), 40, 0)};
    GraphCanvas canvas;
    canvas.resize(800, 600);
    canvas.setGraphLayout(layout);
    canvas.setViewport(QPointF(400, 300), 1);
    EXPECT_EQ(canvas.nodeAt(QPointF(440, 300)), "b") << "later nodes lie on top";
    EXPECT_FALSE(canvas.nodeAt(QPointF(10, 10)));

    QSignalSpy taps(&canvas, &GraphCanvas::nodeTapped);
    QSignalSpy empty(&canvas, &GraphCanvas::emptyTapped);
    QSignalSpy drags(&canvas, &GraphCanvas::nodeDragged);
    QSignalSpy pans(&canvas, &GraphCanvas::scaleUpdated);
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    };
    send(QEvent::MouseButtonPress, QPointF(440, 300), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(440, 300), Qt::NoButton);
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps.first().first().toString(), "b");

    send(QEvent::MouseButtonPress, QPointF(440, 300), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(490, 300), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(540, 310), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(540, 310), Qt::NoButton);
    ASSERT_EQ(drags.size(), 2);
    EXPECT_EQ(drags.at(0).at(1).toPointF() + drags.at(1).at(1).toPointF(), QPointF(100, 10));
    EXPECT_EQ(taps.size(), 1) << "a drag is no tap";

    send(QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(60, 30), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(60, 30), Qt::NoButton);
    ASSERT_EQ(pans.size(), 1);
    EXPECT_EQ(pans.first().at(0).toDouble(), 1.0);
    EXPECT_EQ(pans.first().at(1).toPointF(), QPointF(40, 10));
    EXPECT_TRUE(empty.isEmpty());
    send(QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(20, 20), Qt::NoButton);
    EXPECT_EQ(empty.size(), 1);

    // Ctrl+wheel stands in for the pinch.
    QWheelEvent wheel(QPointF(20, 20), canvas.mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &wheel);
    ASSERT_EQ(pans.size(), 2);
    EXPECT_NEAR(pans.last().at(0).toDouble(), 1.1, 1e-9);
}

} // namespace
} // namespace tolvik
