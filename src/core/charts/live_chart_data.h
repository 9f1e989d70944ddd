#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tolvik {

// One series of a line, bar or area chart: its row key (also its legend text)
// and one value per row; none is a gap.
struct LiveChartSeries
{
    QString key;
    QList<std::optional<double>> values;
};

struct LiveChartSlice
{
    QString name;
    double value = 0; // never negative
};

// A chart description read leniently: rows that are not maps are dropped,
// values that do not read are gaps (series) or 0 (slices). Nothing throws.
struct LiveChartData
{
    QString type; // lower case
    std::optional<QString> title;
    QStringList labels;
    QList<LiveChartSeries> series;
    QList<LiveChartSlice> slices;

    // None unless "type" is a non-empty text and "data" a list.
    static std::optional<LiveChartData> fromSpec(const Json& spec);
    bool isSupported() const;
    bool isPie() const { return type == QLatin1String("pie"); }
};

// The value axis: from min(0, lowest) to max(0, highest), never empty.
std::pair<double, double> liveChartValueRange(const QList<LiveChartSeries>& series);
// An axis label: "2.5B", "2.5M", "12k" (from 10,000), "7", "0.5".
QString liveChartTick(double value);
// Each slice's share as the nearest whole percent; 0 when the total is not positive.
QList<int> liveChartSliceShares(const QList<LiveChartSlice>& slices);

} // namespace tolvik
