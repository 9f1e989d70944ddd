#include "core/charts/live_chart_data.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

std::optional<double> liveChartNumber(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

QString liveChartText(const Json* value)
{
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    return QString::fromStdString(value->dump());
}

QString liveChartKey(const Json& spec, std::string_view key, const QString& fallback)
{
    const QString text = JsonRead::text(spec, key).value_or(QString());
    return text.isEmpty() ? fallback : text;
}

} // namespace

std::optional<LiveChartData> LiveChartData::fromSpec(const Json& spec)
{
    const QString type = JsonRead::text(spec, "type").value_or(QString());
    const Json* data = JsonRead::field(spec, "data");
    if (type.isEmpty() || !data || !data->is_array())
        return std::nullopt;
    LiveChartData chart;
    chart.type = type.toLower();
    if (const std::optional<QString> title = JsonRead::text(spec, "title"); title && !title->isEmpty())
        chart.title = title;
    std::vector<const Json*> rows;
    for (const Json& row : *data) {
        if (row.is_object())
            rows.push_back(&row);
    }
    if (chart.isPie()) {
        const std::string nameKey = liveChartKey(spec, "nameKey", QStringLiteral("name")).toStdString();
        const std::string valueKey = liveChartKey(spec, "pieKey", QStringLiteral("value")).toStdString();
        for (const Json* row : rows) {
            const double value = liveChartNumber(JsonRead::field(*row, valueKey)).value_or(0);
            // Negative and unreadable magnitudes (NaN, infinity) count as nothing.
            chart.slices.append({liveChartText(JsonRead::field(*row, nameKey)), std::isfinite(value) && value > 0 ? value : 0});
        }
        return chart;
    }
    std::optional<std::string> xKey;
    if (const QString given = JsonRead::text(spec, "xAxisKey").value_or(QString()); !given.isEmpty())
        xKey = given.toStdString();
    else if (!rows.empty() && !rows.front()->empty())
        xKey = rows.front()->begin().key();
    for (const Json* row : rows)
        chart.labels.append(xKey ? liveChartText(JsonRead::field(*row, *xKey)) : QString());
    const std::string seriesList = chart.type.toStdString() + "Keys";
    if (const Json* keys = JsonRead::field(spec, seriesList); keys && keys->is_array()) {
        for (const Json& key : *keys) {
            if (!key.is_string())
                continue;
            LiveChartSeries series;
            series.key = QString::fromStdString(key.get<std::string>());
            const std::string rowKey = key.get<std::string>();
            for (const Json* row : rows) {
                std::optional<double> v = liveChartNumber(JsonRead::field(*row, rowKey));
                if (v && !std::isfinite(*v))
                    v.reset(); // an unreadable magnitude is a gap, so the axis stays finite
                series.values.append(v);
            }
            chart.series.append(series);
        }
    }
    return chart;
}

bool LiveChartData::isSupported() const
{
    return type == QLatin1String("line") || type == QLatin1String("bar") || type == QLatin1String("area") || isPie();
}

std::pair<double, double> liveChartValueRange(const QList<LiveChartSeries>& series)
{
    double low = 0;
    double high = 0;
    for (const LiveChartSeries& s : series) {
        for (const std::optional<double>& v : s.values) {
            if (!v)
                continue;
            low = std::min(low, *v);
            high = std::max(high, *v);
        }
    }
    if (low == high)
        high = low + 1;
    return {low, high};
}

QString liveChartTick(double value)
{
    const double magnitude = std::abs(value);
    if (magnitude >= 1e9)
        return QString::number(value / 1e9, 'f', 1) + QStringLiteral("B");
    if (magnitude >= 1e6)
        return QString::number(value / 1e6, 'f', 1) + QStringLiteral("M");
    if (magnitude >= 10'000)
        return QString::number(value / 1000, 'f', 0) + QStringLiteral("k");
    if (value == std::trunc(value))
        return QString::number(qint64(value));
    return QString::number(value, 'f', 1);
}

QList<int> liveChartSliceShares(const QList<LiveChartSlice>& slices)
{
    double total = 0;
    for (const LiveChartSlice& s : slices)
        total += s.value;
    QList<int> shares;
    for (const LiveChartSlice& s : slices)
        shares.append(total > 0 && std::isfinite(total) ? int(std::lround(s.value * 100 / total)) : 0);
    return shares;
}

} // namespace tolvik
