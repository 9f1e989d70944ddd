#include "widgets/charts/live_chart_scene.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvik {

namespace {

LiveChartScene::Text liveChartSceneText(const QFontMetricsF& metrics, const QString& text, double maxWidth)
{
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, maxWidth));
    return {shown, QRectF(0, 0, metrics.horizontalAdvance(shown), metrics.height()), Qt::AlignCenter};
}

void liveChartSceneXLabels(LiveChartScene& scene, const LiveChartData& data, const QFontMetricsF& metrics,
                           const QList<double>& xs)
{
    double widest = 0;
    for (const QString& label : data.labels)
        widest = std::max(widest, metrics.horizontalAdvance(label));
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

} // namespace

QColor liveChartColor(int index)
{
    return QColor::fromRgba(kLiveChartPalette[std::size_t(index % int(kLiveChartPalette.size()))]);
}

LiveChartScene liveChartCartesianScene(const LiveChartData& data, QSizeF canvas, const QFont& labelFont)
{
    LiveChartScene scene;
    const QFontMetricsF metrics(labelFont);
    const auto [low, high] = liveChartValueRange(data.series);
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
                scene.areas.append({i, outline});
            }
            scene.runs.append({i, run});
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
