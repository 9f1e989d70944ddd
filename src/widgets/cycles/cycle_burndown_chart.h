#pragma once

#include "models/cycles/cycle_progress.h"

#include <QList>
#include <QWidget>

#include <optional>

class QPainter;

namespace tolvik {

struct AppTokens;
class BurndownPlot;

// A cycle's burndown from its report's series: completed and started bands and lines, scope, the
// dashed ideal line, hour and day labels, a legend and the hovered day's tooltip. Without points
// a box says "Loading burndown…" or that there is none yet.
class CycleBurndownChart : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPlotHeight = 256;

    explicit CycleBurndownChart(QWidget* parent = nullptr);
    ~CycleBurndownChart() override;

    void setPoints(QList<CycleBurndownPoint> points);
    void setLoading(bool loading);
    const QList<CycleBurndownPoint>& points() const { return _points; }

    // The empty box's line, or nothing while there are points.
    std::optional<QString> emptyText() const;
    BurndownPlot* plot() const { return _plot; }
    // The legend's entries in order ("Completed", "Started", "Scope", "Ideal").
    static QStringList legendLabels();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    QList<CycleBurndownPoint> _points;
    bool _loading = false;
    BurndownPlot* _plot = nullptr;
};

// The chart's plot: one canvas, redrawn on a hover only when the hovered day changes.
class BurndownPlot : public QWidget
{
    Q_OBJECT

public:
    explicit BurndownPlot(QWidget* parent = nullptr);

    void setPoints(QList<CycleBurndownPoint> points);
    std::optional<qsizetype> hoveredIndex() const { return _hovered; }
    // Hovers the day under x (as the pointer does); clearHover as leaving does.
    void hoverAt(double x);
    void clearHover();
    // Where the tooltip's box lies, or nothing without a hovered day.
    std::optional<QRectF> tooltipRect() const;

    // Paints a whole plot of `size` (the bench and the widget share it).
    static void paint(QPainter& painter, const QList<CycleBurndownPoint>& points, QSizeF size,
                      std::optional<qsizetype> hovered, const AppTokens& tokens);

Q_SIGNALS:
    void hoveredChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QList<CycleBurndownPoint> _points;
    std::optional<qsizetype> _hovered;
};

} // namespace tolvik
