#include "widgets/cycles/burndown_geometry.h"

#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

double burndownRound12(double value)
{
    return QString::number(value, 'g', 12).toDouble();
}

QString burndownNumberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

BurndownPlotArea BurndownPlotArea::of(QSizeF box)
{
    return BurndownPlotArea{24, 8, box.width() - 8, box.height() - 30};
}

std::array<double, 5> burndownTicks(double rawMax)
{
    if (!(rawMax > 0) || !std::isfinite(rawMax))
        return {0, 1, 2, 3, 4};
    const double r = rawMax / 4;
    const double e = std::floor(std::log(r) / 2.302585092994046);
    const double m = std::pow(10.0, e + 1);
    const double u = e == 0 ? 0.1 : 0.05;
    const double step = burndownRound12(std::ceil(r / m / u - 0.000000001) * u * m);
    return {0, burndownRound12(step), burndownRound12(2 * step), burndownRound12(3 * step), burndownRound12(4 * step)};
}

double burndownRawMax(const QList<CycleBurndownPoint>& points)
{
    double top = 0;
    for (const CycleBurndownPoint& point : points) {
        const double completed = point.completedHours.value_or(0);
        top = std::max({top, point.idealRemainingHours, point.scopeHours.value_or(0), completed});
        if (point.startedHours)
            top = std::max(top, completed + *point.startedHours);
    }
    return top;
}

QString burndownDayLabel(const QString& date)
{
    const std::optional<Instant> moment = parseIsoLenient(date, ZonelessAs::Utc);
    if (!moment)
        return date;
    // The day as the backend wrote it: a plain date or a UTC time keeps its own day.
    const QDate day = toDateTime(*moment, QTimeZone::utc()).date();
    if (!day.isValid())
        return date;
    return QLocale().monthName(day.month(), QLocale::ShortFormat) + QLatin1Char(' ') + QString::number(day.day());
}

QString burndownHoursText(double hours)
{
    return burndownNumberText(hours) + QLatin1Char('h');
}

std::optional<double> burndownStartedTop(const CycleBurndownPoint& point)
{
    if (!point.startedHours)
        return std::nullopt;
    return point.completedHours.value_or(0) + *point.startedHours;
}

BurndownLayout::BurndownLayout(const QList<CycleBurndownPoint>& points, QSizeF box)
    : _points(&points), _area(BurndownPlotArea::of(box)), _ticks(burndownTicks(burndownRawMax(points))),
      _count(points.size())
{
    _scaleTop = _ticks.back() > 0 ? _ticks.back() : 1;
}

double BurndownLayout::x(qsizetype index) const
{
    const double span = _count >= 2 ? double(_count - 1) : 1.0;
    return _area.left + _area.width() * double(index) / span;
}

double BurndownLayout::y(double value) const
{
    return _area.bottom - (_area.bottom - _area.top) * value / _scaleTop;
}

QList<QPolygonF> BurndownLayout::runs(const std::function<std::optional<double>(const CycleBurndownPoint&)>& series) const
{
    QList<QPolygonF> out;
    QPolygonF run;
    const auto flush = [&] {
        if (run.size() >= 2)
            out.append(run);
        run.clear();
    };
    for (qsizetype i = 0; i < _count; ++i) {
        const std::optional<double> value = series((*_points)[i]);
        if (!value) {
            flush();
            continue;
        }
        run.append(QPointF(x(i), y(*value)));
    }
    flush();
    return out;
}

QList<QPolygonF> BurndownLayout::bands(const std::function<std::optional<double>(const CycleBurndownPoint&)>& top,
                                       const std::function<std::optional<double>(const CycleBurndownPoint&)>& bottom) const
{
    QList<QPolygonF> out;
    QPolygonF tops;
    QPolygonF bottoms;
    const auto flush = [&] {
        if (tops.size() >= 2) {
            QPolygonF shape = tops;
            for (qsizetype i = bottoms.size() - 1; i >= 0; --i)
                shape.append(bottoms[i]);
            out.append(shape);
        }
        tops.clear();
        bottoms.clear();
    };
    for (qsizetype i = 0; i < _count; ++i) {
        const CycleBurndownPoint& point = (*_points)[i];
        const std::optional<double> value = top(point);
        if (!value) {
            flush();
            continue;
        }
        const double under = bottom ? bottom(point).value_or(0) : 0;
        tops.append(QPointF(x(i), y(*value)));
        bottoms.append(QPointF(x(i), y(under)));
    }
    flush();
    return out;
}

QList<BurndownLayout::DayLabel> BurndownLayout::dayLabels(const std::function<double(const QString&)>& widthOf) const
{
    QList<DayLabel> out;
    std::optional<double> lastLeft;
    const double span = _count >= 2 ? double(_count - 1) : 1.0;
    for (qsizetype i = _count - 1; i >= 0; --i) {
        if (lastLeft && _area.width() > 0) {
            // A label ends right of its point's x, so points within 16 of the last label's edge
            // cannot fit: go straight to the first that may.
            const double reach = (*lastLeft - 16 - _area.left) * span / _area.width();
            if (reach < 0)
                break;
            i = std::min(i, static_cast<qsizetype>(std::floor(reach)));
        }
        const QString text = burndownDayLabel((*_points)[i].date);
        const double w = widthOf(text);
        double left = x(i) - w / 2;
        if (i == _count - 1)
            left = std::min(left, _area.right + 8 - w);
        left = std::max(left, 0.0);
        if (lastLeft && left + w + 16 > *lastLeft)
            continue;
        out.append(DayLabel{i, left, text});
        lastLeft = left;
    }
    return out;
}

std::optional<qsizetype> burndownHoverIndex(double x, double plotWidth, qsizetype count)
{
    if (count <= 0)
        return std::nullopt;
    const BurndownPlotArea area = BurndownPlotArea::of(QSizeF(plotWidth, 256));
    const double across = area.right - area.left;
    const double fraction = across > 0 ? std::clamp((x - area.left) / across, 0.0, 1.0) : 0.0;
    const double span = count >= 2 ? double(count - 1) : 1.0;
    const auto index = static_cast<qsizetype>(std::round(fraction * span));
    return std::clamp<qsizetype>(index, 0, count - 1);
}

double burndownTooltipLeft(double hoverX, double plotWidth, double tooltipWidth)
{
    if (hoverX < plotWidth / 2)
        return hoverX + 12;
    return hoverX - 12 - tooltipWidth;
}

QStringList burndownTooltipLines(const CycleBurndownPoint& point)
{
    QStringList lines{burndownDayLabel(point.date)};
    const auto add = [&lines](const char* name, double value) {
        lines.append(QString::fromLatin1(name) + QStringLiteral(" : ") + burndownHoursText(value));
    };
    if (point.completedHours)
        add("Completed", *point.completedHours);
    if (point.startedHours)
        add("Started", *point.startedHours);
    if (point.scopeHours)
        add("Scope", *point.scopeHours);
    add("Ideal", point.idealRemainingHours);
    return lines;
}

QList<QLineF> burndownDashes(QPointF from, QPointF to)
{
    QList<QLineF> out;
    const QLineF segment(from, to);
    const double length = segment.length();
    if (!(length > 0))
        return out;
    for (double at = 0; at < length; at += 8)
        out.append(QLineF(segment.pointAt(at / length), segment.pointAt(std::min(at + 4, length) / length)));
    return out;
}

} // namespace tolvik
