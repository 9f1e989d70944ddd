#pragma once

#include "utils/json/json.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace tolvik {

class GlyphLabel;
class ThemedLabel;

// The month's AI spending day by day in rupees, coming days drawn as a
// forecast, with a caption (a picked day or the month-end projection) and a
// verdict against the monthly cap. It only scales and labels what the backend
// computed.
class UsageForecastChart : public QWidget
{
    Q_OBJECT

public:
    enum class Tone { muted, error, warning, success };

    // Share of the area's height every bar shows at least.
    static constexpr double kMinBarShare = 0.04;

    explicit UsageForecastChart(Json forecast, QWidget* parent = nullptr);

    // A new forecast keeps the picked day's index.
    void setForecast(Json forecast);
    const Json& forecast() const { return _forecast; }

    // The "daily" entries that are objects, in order.
    std::vector<Json> days() const;
    std::optional<int> selectedIndex() const { return _selected; }
    void selectDay(int index);

    QString caption() const;
    QString verdict() const;
    Tone verdictTone() const;
    // Bar heights as shares of the chart area (0.04 to 1).
    std::vector<double> barShares() const;
    // The colour a day's bar is drawn in now.
    QColor barColor(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    friend class UsageForecastBars;
    void render();

    Json _forecast;
    std::optional<int> _selected;
    QWidget* _content = nullptr;
    ThemedLabel* _caption = nullptr;
    ThemedLabel* _verdict = nullptr;
    GlyphLabel* _verdictIcon = nullptr;
    QWidget* _bars = nullptr;
};

} // namespace tolvik
