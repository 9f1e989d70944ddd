#include "core/charts/live_chart_data.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvik {
namespace {

std::optional<LiveChartData> chartOf(const char* spec)
{
    return LiveChartData::fromSpec(*parseJson(QString::fromUtf8(spec)));
}

} // namespace

TEST(LiveChartData, ReadsTypesRowsAndSeriesWithoutThrowing)
{
    for (const char* bad : {R"({})", R"({"type": "", "data": []})", R"({"type": "bar", "data": {}})", R"({"type": 3, "data": []})",
                            R"([1, 2])"})
        EXPECT_FALSE(chartOf(bad)) << bad;

    const std::optional<LiveChartData> bar = chartOf(R"({"type": "Bar", "title": "",
        "data": [{"month": "Jan", "a": 3, "b": " 4.5 "}, 7, {"month": 2.0, "a": "x", "b": null}],
        "lineKeys": ["a"], "barKeys": ["a", 5, "b"]})");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->type, QStringLiteral("bar"));
    EXPECT_TRUE(bar->isSupported());
    EXPECT_FALSE(bar->title);
    EXPECT_EQ(bar->labels, (QStringList{"Jan", "2"})); // the first key of the first row names the labels
    ASSERT_EQ(bar->series.size(), 2);
    EXPECT_EQ(bar->series[0].values, (QList<std::optional<double>>{3.0, std::nullopt}));
    EXPECT_EQ(bar->series[1].values, (QList<std::optional<double>>{4.5, std::nullopt}));

    const std::optional<LiveChartData> onlyLineKeys = chartOf(R"({"type": "bar", "data": [{"x": "a", "v": 1}], "lineKeys": ["v"]})");
    EXPECT_TRUE(onlyLineKeys->series.isEmpty());
    EXPECT_EQ(liveChartValueRange(onlyLineKeys->series), std::make_pair(0.0, 1.0));

    const std::optional<LiveChartData> scatter = chartOf(R"({"type": "scatter", "data": []})");
    EXPECT_FALSE(scatter->isSupported());
    EXPECT_EQ(scatter->type, QStringLiteral("scatter"));

    const std::optional<LiveChartData> keyed =
        chartOf(R"({"type": "line", "xAxisKey": "day", "data": [{"v": 1, "day": "Mon"}, {"v": 2}], "lineKeys": ["v"]})");
    EXPECT_EQ(keyed->labels, (QStringList{"Mon", ""}));
}

TEST(LiveChartData, SlicesCountTextNumbersAndDropNegatives)
{
    const std::optional<LiveChartData> pie = chartOf(R"({"type": "pie", "nameKey": "who", "pieKey": "n",
        "data": [{"who": "A", "n": " 12.5 "}, {"who": "B", "n": -3}, {"who": 4, "n": "lots"}, {"n": "inf"}]})");
    ASSERT_TRUE(pie);
    ASSERT_EQ(pie->slices.size(), 4);
    EXPECT_EQ(pie->slices[0].value, 12.5);
    EXPECT_EQ(pie->slices[1].value, 0);
    EXPECT_EQ(pie->slices[2].name, QStringLiteral("4"));
    EXPECT_EQ(pie->slices[2].value, 0);
    EXPECT_EQ(pie->slices[3].value, 0); // infinity would make every share undefined
    EXPECT_EQ(liveChartSliceShares(pie->slices), (QList<int>{100, 0, 0, 0}));

    const std::optional<LiveChartData> thirds =
        chartOf(R"({"type": "pie", "data": [{"name": "a", "value": 1}, {"name": "b", "value": 1}, {"name": "c", "value": 1}]})");
    EXPECT_EQ(liveChartSliceShares(thirds->slices), (QList<int>{33, 33, 33}));
    const std::optional<LiveChartData> none = chartOf(R"({"type": "pie", "data": [{"value": 0}, {"value": -1}]})");
    EXPECT_EQ(liveChartSliceShares(none->slices), (QList<int>{0, 0}));
}

TEST(LiveChartData, AxisRangeAlwaysHoldsZeroAndTicksShortenLargeValues)
{
    const auto range = [](QList<std::optional<double>> values) {
        return liveChartValueRange({LiveChartSeries{QStringLiteral("s"), std::move(values)}});
    };
    EXPECT_EQ(range({50.0, std::nullopt, 100.0}), std::make_pair(0.0, 100.0));
    EXPECT_EQ(range({-5.0, -1.0}), std::make_pair(-5.0, 0.0));
    EXPECT_EQ(range({0.0, 0.0}), std::make_pair(0.0, 1.0));
    EXPECT_EQ(range({}), std::make_pair(0.0, 1.0));

    const std::pair<double, const char*> ticks[] = {
        {9999, "9999"}, {12'345, "12k"}, {2'500'000, "2.5M"}, {3'200'000'000.0, "3.2B"}, {7, "7"},
        {2.5, "2.5"}, {-12'345, "-12k"}, {-7, "-7"}, {1000, "1000"},
    };
    for (const auto& [value, text] : ticks)
        EXPECT_EQ(liveChartTick(value), QString::fromUtf8(text)) << value;
}

} // namespace tolvik
