#pragma once

#include "models/cycles/cycle_progress.h"

#include <QLineF>
#include <QList>
#include <QPolygonF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace tolvik {

// The plot inside the chart's box: room for the hour labels on the left and the day labels below.
struct BurndownPlotArea
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double width() const { return right - left; }
    static BurndownPlotArea of(QSizeF box);
};

// Five ticks from 0 in equal, rounded steps that reach at least `rawMax`; 0..4 for nothing to show.
std::array<double, 5> burndownTicks(double rawMax);
// The largest value any series reaches (started stacked on completed); never below 0.
double burndownRawMax(const QList<CycleBurndownPoint>& points);
// "Mar 5" for a text that reads as a date (or date and time), else the text as it came.
QString burndownDayLabel(const QString& date);
// A whole number bare, anything else in its shortest decimal form, then "h": "4h", "2.25h".
QString burndownHoursText(double hours);

// The stacked top of the started band: completed (0 when absent) plus started; none without started.
std::optional<double> burndownStartedTop(const CycleBurndownPoint& point);

// Where the points sit, for one box size.
class BurndownLayout
{
public:
    BurndownLayout(const QList<CycleBurndownPoint>& points, QSizeF box);

    const BurndownPlotArea& area() const { return _area; }
    const std::array<double, 5>& ticks() const { return _ticks; }
    double scaleTop() const { return _scaleTop; }
    qsizetype count() const { return _count; }

    double x(qsizetype index) const;
    double y(double value) const;

    // The pieces of a series where its value is present; pieces of one point are left out.
    QList<QPolygonF> runs(const std::function<std::optional<double>(const CycleBurndownPoint&)>& series) const;
    // Closed areas between `top` and `bottom` (0 where bottom is absent or not given), broken
    // where top is absent; a piece of one point draws nothing.
    QList<QPolygonF> bands(const std::function<std::optional<double>(const CycleBurndownPoint&)>& top,
                           const std::function<std::optional<double>(const CycleBurndownPoint&)>& bottom) const;

    struct DayLabel
    {
        qsizetype index = 0;
        double left = 0;
        QString text;
    };
    // Day labels placed from the last day back, each kept 16 points clear of the one after it;
    // the last always shows, ending at most at the box's right edge.
    QList<DayLabel> dayLabels(const std::function<double(const QString&)>& widthOf) const;

private:
    const QList<CycleBurndownPoint>* _points;
    BurndownPlotArea _area;
    std::array<double, 5> _ticks{};
    double _scaleTop = 1;
    qsizetype _count = 0;
};

// The day under x for a plot `plotWidth` wide holding `count` points; halves go to the later day.
std::optional<qsizetype> burndownHoverIndex(double x, double plotWidth, qsizetype count);
// The tooltip's left edge: 12 points right of the hover line in the plot's left half, else ending
// 12 points left of it.
double burndownTooltipLeft(double hoverX, double plotWidth, double tooltipWidth);
// The tooltip's lines: the day, then "Completed", "Started", "Scope" when present and "Ideal".
QStringList burndownTooltipLines(const CycleBurndownPoint& point);
// Dashes 4 long with gaps of 4 from `from` to `to`, the last cut at the end; none for no length.
QList<QLineF> burndownDashes(QPointF from, QPointF to);

} // namespace tolvik
