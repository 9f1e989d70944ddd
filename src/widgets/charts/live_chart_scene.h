#pragma once

#include "core/charts/live_chart_data.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

namespace tolvik {

// Series, slices and swatches take these by index, modulo five.
inline constexpr std::array<QRgb, 5> kLiveChartPalette{0xFF0088FE, 0xFF00C49F, 0xFFFFBB28, 0xFFFF8042, 0xFF8884D8};
QColor liveChartColor(int index);

// What one paint of a chart's plot draws, worked out without a painter so the
// geometry can be checked; every label is laid out again on each build.
struct LiveChartScene
{
    struct Text
    {
        QString text; // already cut with "…" to its room
        QRectF box;
        Qt::Alignment align;
    };
    struct Run
    {
        int series = 0;
        QList<QPointF> points; // one point: a dot
    };
    struct Area
    {
        int series = 0;
        QList<QPointF> outline; // closed along the zero line
    };
    struct Bar
    {
        int series = 0;
        QRectF box;
    };
    struct Wedge
    {
        int slice = 0;
        double startDegrees = 0; // clockwise from the top
        double sweepDegrees = 0;
    };

    QRectF plot; // empty: nothing is drawn
    QList<double> gridlines; // y of each, bottom first
    QList<Text> valueLabels;
    QList<Text> xLabels;
    QList<Area> areas;
    QList<Run> runs;
    QList<Bar> bars;
    QRectF disc;
    QList<Wedge> wedges;
    double zeroY = 0;
    double slot = 0;
};

inline constexpr double kLiveChartDotRadius = 3;
inline constexpr double kLiveChartStrokeWidth = 2;

LiveChartScene liveChartCartesianScene(const LiveChartData& data, QSizeF canvas, const QFont& labelFont);
LiveChartScene liveChartPieScene(const QList<LiveChartSlice>& slices, QSizeF canvas);

struct LiveChartPaintStyle
{
    QFont labelFont;
    QColor labelColor;
    QColor gridColor;
    double barRadius = 4;
};

// Paints a scene built for `data` onto a canvas of its size.
void paintLiveChartScene(QPainter& painter, const LiveChartScene& scene, const LiveChartPaintStyle& style);

} // namespace tolvik
