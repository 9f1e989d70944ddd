#include "widgets/charts/live_chart.h"
#include "widgets/charts/live_chart_scene.h"

#include "utils/json/json.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace tolvik {
namespace {

LiveChartData sceneData(const char* spec)
{
    return *LiveChartData::fromSpec(*parseJson(QString::fromUtf8(spec)));
}

QFont sceneFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

} // namespace

TEST(LiveChart, ShowsSupportedChartsAndSaysWhyOthersCannotBeDrawn)
{
    LiveChart bar(*parseJson(QStringLiteral(R"({"type": "Bar", "data": [{"x": "a", "v": 2}], "barKeys": ["v"], "title": "Sales"})")));
    EXPECT_TRUE(bar.notice().isEmpty());
    ASSERT_TRUE(bar.plot());
    EXPECT_EQ(bar.plot()->objectName(), QStringLiteral("live_chart_plot"));
    EXPECT_EQ(bar.plot()->height(), LiveChart::kPlotHeight);
    EXPECT_EQ(bar.legendTexts(), QStringList{QStringLiteral("v")});

    LiveChart scatter(*parseJson(QStringLiteral(R"({"type": "scatter", "data": []})")));
    EXPECT_EQ(scatter.notice(), QStringLiteral("Unsupported chart type: scatter"));
    EXPECT_FALSE(scatter.plot());
    LiveChart invalid(*parseJson(QStringLiteral(R"({"type": "line"})")));
    EXPECT_EQ(invalid.notice(), QStringLiteral("Invalid chart data: a chart needs a type and a data array."));

    LiveChart pie(*parseJson(QStringLiteral(R"({"type": "pie", "data": [{"name": "A", "value": 1}, {"name": "B", "value": 1}, {"name": "C", "value": 1}]})")));
    EXPECT_EQ(pie.legendTexts(), (QStringList{"A 33%", "B 33%", "C 33%"}));

    // Painting whatever it was given never throws, even a plot with no room.
    QImage canvas(300, 260, QImage::Format_ARGB32_Premultiplied);
    for (LiveChart* chart : {&bar, &scatter, &pie}) {
        chart->resize(300, 260);
        chart->render(&canvas);
    }
    LiveChartScene tiny = liveChartCartesianScene(sceneData(R"({"type": "line", "data": [{"x": 1, "v": 1}], "lineKeys": ["v"]})"),
                                                  QSizeF(10, 10), sceneFont());
    EXPECT_TRUE(tiny.plot.isEmpty());
    EXPECT_TRUE(tiny.gridlines.isEmpty());
}

TEST(LiveChartScene, BarsWithoutTheirKeysShowOnlyTheAxis)
{
    const LiveChartScene scene = liveChartCartesianScene(
        sceneData(R"({"type": "bar", "data": [{"x": "a", "v": 5}, {"x": "b", "v": 7}], "lineKeys": ["v"]})"), QSizeF(600, 200),
        sceneFont());
    ASSERT_EQ(scene.gridlines.size(), 5);
    EXPECT_EQ(scene.valueLabels.first().text, QStringLiteral("0"));
    EXPECT_EQ(scene.valueLabels.last().text, QStringLiteral("1"));
    EXPECT_TRUE(scene.bars.isEmpty());
    EXPECT_EQ(scene.xLabels.size(), 2);
    EXPECT_DOUBLE_EQ(scene.gridlines.first(), scene.plot.bottom()); // i = 0 at the bottom

    const LiveChartScene empty = liveChartCartesianScene(sceneData(R"({"type": "line", "data": []})"), QSizeF(600, 200), sceneFont());
    EXPECT_EQ(empty.gridlines.size(), 5);
    EXPECT_TRUE(empty.xLabels.isEmpty());
}

TEST(LiveChartScene, GroupsBarsInTheirSlotsAndHangsNegativesBelowZero)
{
    const LiveChartScene scene = liveChartCartesianScene(
        sceneData(R"({"type": "bar", "data": [{"x": "a", "p": 4, "q": -2}, {"x": "b", "p": 2, "q": 1}, {"x": "c", "p": 3}],
                      "barKeys": ["p", "q"]})"),
        QSizeF(600, 200), sceneFont());
    const double slot = scene.plot.width() / 3;
    EXPECT_DOUBLE_EQ(scene.slot, slot);
    ASSERT_EQ(scene.bars.size(), 5); // the gap of q in row c draws nothing
    EXPECT_NEAR(scene.bars[0].box.width(), 0.4 * slot, 1e-9);
    EXPECT_LT(scene.bars[0].box.left(), scene.bars[3].box.left()); // series p left of q in row a
    EXPECT_NEAR(scene.bars[0].box.left(), scene.plot.left() + slot * 0.5 - 0.4 * slot, 1e-9);
    const LiveChartScene::Bar& negative = scene.bars[3];
    EXPECT_DOUBLE_EQ(negative.box.top(), scene.zeroY);
    EXPECT_GT(negative.box.bottom(), scene.zeroY);
}

TEST(LiveChartScene, GapsSplitLinesAndALoneValueIsADot)
{
    const LiveChartScene scene = liveChartCartesianScene(
        sceneData(R"({"type": "area", "data": [{"x": 1, "v": 1}, {"x": 2, "v": 2}, {"x": 3}, {"x": 4, "v": 3}, {"x": 5, "v": "n/a"},
                                               {"x": 6, "v": 4}, {"x": 7, "v": "5"}], "areaKeys": ["v"]})"),
        QSizeF(600, 200), sceneFont());
    ASSERT_EQ(scene.runs.size(), 3);
    EXPECT_EQ(scene.runs[0].points.size(), 2);
    EXPECT_EQ(scene.runs[1].points.size(), 1); // drawn as a dot of radius 3
    EXPECT_EQ(scene.runs[2].points.size(), 2);
    EXPECT_EQ(kLiveChartDotRadius, 3);
    ASSERT_EQ(scene.areas.size(), 2); // no fill under a lone point
    EXPECT_DOUBLE_EQ(scene.areas[0].outline.first().y(), scene.zeroY);
    EXPECT_DOUBLE_EQ(scene.areas[0].outline.last().y(), scene.zeroY);

    const LiveChartScene single =
        liveChartCartesianScene(sceneData(R"({"type": "line", "data": [{"x": 1, "v": 1}], "lineKeys": ["v"]})"), QSizeF(600, 200),
                                sceneFont());
    ASSERT_EQ(single.runs.size(), 1);
    EXPECT_DOUBLE_EQ(single.runs[0].points[0].x(), single.plot.center().x());
}

TEST(LiveChartScene, ThinsXLabelsSoEachHasRoomFromTheFirstRow)
{
    QString rows;
    for (int i = 0; i < 10; ++i)
        rows += QStringLiteral(R"({"x": "Label%1", "v": %1},)").arg(i);
    rows.chop(1);
    const QByteArray spec = QStringLiteral(R"({"type": "bar", "data": [%1], "barKeys": ["v"]})").arg(rows).toUtf8();
    const LiveChartScene scene = liveChartCartesianScene(sceneData(spec.constData()), QSizeF(300, 200), sceneFont());
    const double widest = QFontMetricsF(sceneFont()).horizontalAdvance(QStringLiteral("Label0"));
    ASSERT_LT(scene.slot, widest + 8);
    const int every = int(std::ceil((widest + 8) / scene.slot));
    ASSERT_GT(every, 1);
    ASSERT_FALSE(scene.xLabels.isEmpty());
    EXPECT_EQ(scene.xLabels.first().text, QStringLiteral("Label0"));
    EXPECT_EQ(scene.xLabels.size(), (10 + every - 1) / every);
    for (const LiveChartScene::Text& label : scene.xLabels) {
        EXPECT_FALSE(label.text.contains(QChar(0x2026))) << label.text.toStdString();
        EXPECT_GE(label.box.left(), scene.plot.left() - label.box.width() / 2);
        EXPECT_LE(label.box.right(), scene.plot.right() + 0.001);
    }
}

TEST(LiveChartScene, PieWedgesStartAtTheTopAndGoClockwise)
{
    const LiveChartScene pie = liveChartPieScene(
        sceneData(R"({"type": "pie", "data": [{"name": "a", "value": 1}, {"name": "z", "value": 0}, {"name": "b", "value": 1}, {"name": "c", "value": 1}]})").slices,
        QSizeF(600, 200));
    ASSERT_EQ(pie.wedges.size(), 3);
    EXPECT_EQ(pie.disc, QRectF(200, 0, 200, 200));
    EXPECT_DOUBLE_EQ(pie.wedges[0].startDegrees, 0);
    EXPECT_DOUBLE_EQ(pie.wedges[1].startDegrees, 120);
    EXPECT_EQ(pie.wedges[1].slice, 2); // the empty slice keeps its colour index
    for (const LiveChartScene::Wedge& w : pie.wedges)
        EXPECT_DOUBLE_EQ(w.sweepDegrees, 120);

    // Painted: the top-right quarter holds the first colour, the top-left the last.
    QImage canvas(600, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    paintLiveChartScene(p, pie, LiveChartPaintStyle{sceneFont(), Qt::black, Qt::gray, 4});
    p.end();
    EXPECT_EQ(canvas.pixelColor(320, 40), liveChartColor(0));
    EXPECT_EQ(canvas.pixelColor(280, 40), liveChartColor(3));

    const LiveChartScene nothing =
        liveChartPieScene(sceneData(R"({"type": "pie", "data": [{"value": 0}, {"value": -2}]})").slices, QSizeF(600, 200));
    EXPECT_TRUE(nothing.wedges.isEmpty());
    EXPECT_TRUE(nothing.disc.isEmpty());
}

} // namespace tolvik
