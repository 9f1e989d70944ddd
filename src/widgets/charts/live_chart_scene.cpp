#include "widgets/charts/live_chart_scene.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

LiveChartScene::Text liveChartSceneText(const QFontMetricsF& metrics, const QString& text, double maxWidth)
{
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, maxWidth));
    return {shown, QRectF(0, 0, metrics.horizontalAdvance(shown), metrics.height()), Qt::AlignCenter};
}

// The width of the widest label. Shaping thousands of labels on every paint
// is the cost of a long chart, so each is first estimated from the advances
// of its characters and only those that could be the widest are measured.
double liveChartSceneWidest(const QStringList& labels, const QFontMetricsF& metrics)
{
    if (labels.size() <= 64) {
        double widest = 0;
        for (const QString& label : labels)
            widest = std::max(widest, metrics.horizontalAdvance(label));
        return widest;
    }
    QHash<QChar, double> advances;
    std::vector<double> estimates;
    estimates.reserve(std::size_t(labels.size()));
    double top = 0;
    for (const QString& label : labels) {
        double width = 0;
        for (const QChar c : label) {
            auto it = advances.constFind(c);
            if (it == advances.constEnd())
                it = advances.insert(c, metrics.horizontalAdvance(c));
            width += *it;
        }
        estimates.push_back(width);
        top = std::max(top, width);
    }
    // The highest estimates are measured for real; kerning moves the others
    // by far less than the 8 points of room every label gets.
    std::vector<qsizetype> order(std::size_t(labels.size()));
    for (qsizetype i = 0; i < labels.size(); ++i)
        order[std::size_t(i)] = i;
    const std::size_t measured = std::min<std::size_t>(16, order.size());
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(measured), order.end(),
                      [&estimates](qsizetype a, qsizetype b) { return estimates[std::size_t(a)] > estimates[std::size_t(b)]; });
    double widest = top;
    for (std::size_t k = 0; k < measured; ++k)
        widest = std::max(widest, metrics.horizontalAdvance(labels[order[k]]));
    return widest;
}

void liveChartSceneXLabels(LiveChartScene& scene, const LiveChartData& data, const QFontMetricsF& metrics,
                           const QList<double>& xs)
{
    const double widest = liveChartSceneWidest(data.labels, metrics);
    const int every = std::max(1, int(std::ceil((widest + 8) / std::max(scene.slot, 1.0))));
    const QRectF& plot = scene.plot;
    for (int j = 0; j < int(data.labels.size()); j += every) {
        LiveChartScene::Text t = liveChartSceneText(metrics, data.labels[j], scene.slot * every);
        const double w = t.box.width();
        double left = xs[j] - w / 2;
        left = std::min(left, plot.right() - w);
        left = std::max(left, plot.left() - w / 2);
        t.box.moveTopLeft(QPointF(left, plot.bottom() + 4));
        scene.xLabels.append(t);
    }
}

// Drops the points of a dense run that the 2-point stroke could not show:
// Ramer-Douglas-Peucker at a quarter of a point, iterative so long runs keep
// the stack flat. Runs with room between their points are kept whole.
QList<QPointF> liveChartSceneThin(const QList<QPointF>& points, double plotWidth)
{
    if (points.size() < 3 || points.size() * 2 < plotWidth)
        return points;
    constexpr double tolerance = 0.25;
    std::vector<bool> keep(std::size_t(points.size()), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<qsizetype, qsizetype>> spans{{0, points.size() - 1}};
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        const QPointF a = points[first];
        const QPointF b = points[last];
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double length = std::hypot(dx, dy);
        double farthest = -1;
        qsizetype index = -1;
        for (qsizetype i = first + 1; i < last; ++i) {
            const QPointF p = points[i];
            const double d = length > 0 ? std::abs(dy * (p.x() - a.x()) - dx * (p.y() - a.y())) / length
                                        : std::hypot(p.x() - a.x(), p.y() - a.y());
            if (d > farthest) {
                farthest = d;
                index = i;
            }
        }
        if (index >= 0 && farthest > tolerance) {
            keep[std::size_t(index)] = true;
            spans.push_back({first, index});
            spans.push_back({index, last});
        }
    }
    QList<QPointF> thinned;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (keep[std::size_t(i)])
            thinned.append(points[i]);
    }
    return thinned;
}

} // namespace

QColor liveChartColor(int index)
{
    return QColor::fromRgba(kLiveChartPalette[std::size_t(index % int(kLiveChartPalette.size()))]);
}

LiveChartScene liveChartCartesianScene(const LiveChartData& data, QSizeF canvas, const QFont& labelFont)
{
    LiveChartScene scene;
    const QFontMetricsF metrics(labelFont);
    // Plain locals, not a structured binding: the lambdas below capture them, which clang 14 refuses.
    const std::pair<double, double> range = liveChartValueRange(data.series);
    const double low = range.first;
    const double high = range.second;
    QStringList ticks;
    double axisWidth = 0;
    for (int i = 0; i < 5; ++i) {
        ticks.append(liveChartTick(low + i * (high - low) / 4));
        axisWidth = std::max(axisWidth, metrics.horizontalAdvance(ticks.last()));
    }
    const double lineHeight = metrics.boundingRect(QStringLiteral("0")).height();
    const QRectF plot(QPointF(axisWidth + 4, lineHeight / 2), QPointF(canvas.width(), canvas.height() - lineHeight - 4));
    if (plot.width() <= 0 || plot.height() <= 0)
        return scene;
    scene.plot = plot;
    for (int i = 0; i < 5; ++i) {
        const double y = plot.bottom() - i * plot.height() / 4;
        scene.gridlines.append(y);
        LiveChartScene::Text t{ticks[i], QRectF(0, y - lineHeight / 2, axisWidth, lineHeight),
                               Qt::AlignRight | Qt::AlignVCenter};
        scene.valueLabels.append(t);
    }
    const int n = int(data.labels.size());
    const auto yOf = [&](double v) { return plot.bottom() - plot.height() * (v - low) / (high - low); };
    scene.zeroY = yOf(std::max(0.0, low));
    if (n == 0)
        return scene;
    const bool bars = data.type == QLatin1String("bar");
    scene.slot = bars ? plot.width() / n : plot.width() / std::max(1, n - 1);
    QList<double> xs;
    xs.reserve(n);
    for (int j = 0; j < n; ++j) {
        if (bars)
            xs.append(plot.left() + scene.slot * (j + 0.5));
        else
            xs.append(n == 1 ? plot.center().x() : plot.left() + scene.slot * j);
    }
    liveChartSceneXLabels(scene, data, metrics, xs);
    if (bars) {
        const double group = scene.slot * 0.8;
        const double width = group / std::max<qsizetype>(1, data.series.size());
        for (int i = 0; i < int(data.series.size()); ++i) {
            const LiveChartSeries& s = data.series[i];
            for (int j = 0; j < n && j < int(s.values.size()); ++j) {
                if (!s.values[j])
                    continue;
                const double left = xs[j] - group / 2 + i * width;
                const double y = yOf(*s.values[j]);
                scene.bars.append({i, QRectF(QPointF(left, std::min(y, scene.zeroY)),
                                             QPointF(left + width, std::max(y, scene.zeroY)))});
            }
        }
        return scene;
    }
    const bool area = data.type == QLatin1String("area");
    for (int i = 0; i < int(data.series.size()); ++i) {
        const LiveChartSeries& s = data.series[i];
        QList<QPointF> run;
        const auto flush = [&] {
            if (run.isEmpty())
                return;
            if (area && run.size() >= 2) {
                QList<QPointF> outline;
                outline.reserve(run.size() + 2);
                outline.append(QPointF(run.first().x(), scene.zeroY));
                outline.append(run);
                outline.append(QPointF(run.last().x(), scene.zeroY));
                scene.areas.append({i, liveChartSceneThin(outline, plot.width())});
            }
            scene.runs.append({i, liveChartSceneThin(run, plot.width())});
            run.clear();
        };
        for (int j = 0; j < n && j < int(s.values.size()); ++j) {
            if (!s.values[j]) {
                flush();
                continue;
            }
            run.append(QPointF(xs[j], yOf(*s.values[j])));
        }
        flush();
    }
    return scene;
}

LiveChartScene liveChartPieScene(const QList<LiveChartSlice>& slices, QSizeF canvas)
{
    LiveChartScene scene;
    double total = 0;
    for (const LiveChartSlice& s : slices)
        total += s.value;
    if (!(total > 0) || !std::isfinite(total))
        return scene;
    const double d = std::min(canvas.width(), canvas.height());
    if (d <= 0)
        return scene;
    scene.disc = QRectF((canvas.width() - d) / 2, (canvas.height() - d) / 2, d, d);
    double start = 0;
    for (int i = 0; i < int(slices.size()); ++i) {
        const double sweep = slices[i].value * 360.0 / total;
        if (sweep > 0)
            scene.wedges.append({i, start, sweep});
        start += sweep;
    }
    return scene;
}

void paintLiveChartScene(QPainter& painter, const LiveChartScene& scene, const LiveChartPaintStyle& style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!scene.plot.isEmpty()) {
        painter.setPen(QPen(style.gridColor, 1));
        for (double y : scene.gridlines)
            painter.drawLine(QPointF(scene.plot.left(), y), QPointF(scene.plot.right(), y));
        painter.setFont(style.labelFont);
        painter.setPen(style.labelColor);
        for (const LiveChartScene::Text& t : scene.valueLabels)
            painter.drawText(t.box, int(t.align), t.text);
        for (const LiveChartScene::Text& t : scene.xLabels)
            painter.drawText(t.box, int(t.align), t.text);
        painter.setPen(Qt::NoPen);
        for (const LiveChartScene::Bar& bar : scene.bars) {
            // Only the top corners are curved: the base sits flat on the zero line.
            const double r = std::min({style.barRadius, bar.box.width() / 2, bar.box.height()});
            QPainterPath path;
            path.addRoundedRect(bar.box, r, r);
            QPainterPath base;
            base.addRect(QRectF(bar.box.left(), bar.box.center().y(), bar.box.width(), bar.box.height() / 2));
            painter.fillPath(path.united(base), liveChartColor(bar.series));
        }
        for (const LiveChartScene::Area& area : scene.areas) {
            QColor fill = liveChartColor(area.series);
            fill.setAlphaF(0.3);
            painter.setBrush(fill);
            painter.drawPolygon(area.outline.constData(), int(area.outline.size()));
        }
        for (const LiveChartScene::Run& run : scene.runs) {
            const QColor color = liveChartColor(run.series);
            if (run.points.size() == 1) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(run.points.first(), kLiveChartDotRadius, kLiveChartDotRadius);
                continue;
            }
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(color, kLiveChartStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(run.points.constData(), int(run.points.size()));
        }
    }
    painter.setPen(Qt::NoPen);
    for (const LiveChartScene::Wedge& w : scene.wedges) {
        painter.setBrush(liveChartColor(w.slice));
        // Qt counts sixteenths of a degree anticlockwise from three o'clock.
        painter.drawPie(scene.disc, int(std::lround((90 - w.startDegrees) * 16)), int(std::lround(-w.sweepDegrees * 16)));
    }
    painter.restore();
}

} // namespace tolvik
