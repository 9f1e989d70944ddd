#pragma once

#include "core/charts/live_chart_data.h"
#include "utils/json/json.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

struct LiveChartPaintStyle;

// A line, bar, area or pie chart drawn from a JSON description: five
// gridlines on the value axis, x labels thinned to fit, a fixed palette and a
// legend below, all painted here. A description it cannot draw shows why,
// in the same frame; nothing in it throws. Q_OBJECT: found by findChild.
class LiveChart : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPlotHeight = 200;

    explicit LiveChart(const Json& spec, int plotHeight = kPlotHeight, QWidget* parent = nullptr);

    const std::optional<LiveChartData>& data() const { return _data; }
    // The reason shown instead of a chart; empty when a chart is drawn.
    QString notice() const;
    // The plot ("live_chart_plot"), when a chart is drawn.
    QWidget* plot() const { return _plot; }
    // The legend's entries as shown ("North", "Apples 33 %").
    QStringList legendTexts() const;

    static LiveChartPaintStyle paintStyle();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<LiveChartData> _data;
    QLabel* _notice = nullptr;
    QWidget* _plot = nullptr;
    QWidget* _legend = nullptr;
};

} // namespace tolvik
