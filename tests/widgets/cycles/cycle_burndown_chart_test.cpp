#include "widgets/cycles/burndown_geometry.h"
#include "widgets/cycles/cycle_burndown_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSignalSpy>

namespace tolvik {
namespace {

CycleBurndownPoint burndownTestPoint(int day, double ideal, std::optional<double> scope = std::nullopt,
                                     std::optional<double> started = std::nullopt,
                                     std::optional<double> completed = std::nullopt)
{
    CycleBurndownPoint point;
    point.date = QStringLiteral("2026-03-%1").arg(day, 2, 10, QLatin1Char('0'));
    point.idealRemainingHours = ideal;
    point.scopeHours = scope;
    point.startedHours = started;
    point.completedHours = completed;
    return point;
}

class CycleBurndownTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(CycleBurndownTest, TicksStepInRoundedFifthsFromZero)
{
    struct Case
    {
        double rawMax;
        std::array<double, 5> ticks;
    };
    const QList<Case> cases{
        {0, {0, 1, 2, 3, 4}},           {-3, {0, 1, 2, 3, 4}},       {40, {0, 10, 20, 30, 40}},
        {13, {0, 4, 8, 12, 16}},        {10, {0, 3, 6, 9, 12}},      {41, {0, 15, 30, 45, 60}},
        {130, {0, 35, 70, 105, 140}},   {2, {0, 0.5, 1, 1.5, 2}},    {0.3, {0, 0.075, 0.15, 0.225, 0.3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(burndownTicks(c.rawMax), c.ticks) << c.rawMax;

    // Started stacks on completed when it decides the scale.
    EXPECT_EQ(burndownRawMax({burndownTestPoint(1, 5, 8, 6, 4)}), 10);
    EXPECT_EQ(burndownRawMax({burndownTestPoint(1, 0), burndownTestPoint(2, 0, 0, 0, 0)}), 0);
}

TEST_F(CycleBurndownTest, LabelsReadDaysAndHours)
{
    EXPECT_EQ(burndownDayLabel(QStringLiteral("2026-03-05")), QStringLiteral("Mar 5"));
    EXPECT_EQ(burndownDayLabel(QStringLiteral("2026-12-31T23:00:00Z")), QStringLiteral("Dec 31"));
    EXPECT_EQ(burndownDayLabel(QStringLiteral("day three")), QStringLiteral("day three"));
    EXPECT_EQ(burndownHoursText(4), QStringLiteral("4h"));
    EXPECT_EQ(burndownHoursText(2.25), QStringLiteral("2.25h"));
    EXPECT_EQ(burndownHoursText(0.075), QStringLiteral("0.075h"));

    EXPECT_EQ(burndownTooltipLines(burndownTestPoint(5, 3)), (QStringList{"Mar 5", "Ideal : 3h"}));
    EXPECT_EQ(burndownTooltipLines(burndownTestPoint(6, 1.5, 10, 0, 2.25)),
              (QStringList{"Mar 6", "Completed : 2.25h", "Started : 0h", "Scope : 10h", "Ideal : 1.5h"}));
}

TEST_F(CycleBurndownTest, ASinglePointSitsAtTheLeftEdgeWithALabelButNoLineOrBand)
{
    const QList<CycleBurndownPoint> points{burndownTestPoint(5, 4, 4, 1, 1)};
    const BurndownLayout layout(points, QSizeF(400, 256));
    EXPECT_EQ(layout.x(0), layout.area().left);
    EXPECT_TRUE(layout.runs([](const CycleBurndownPoint& p) { return p.scopeHours; }).isEmpty());
    EXPECT_TRUE(layout.bands([](const CycleBurndownPoint& p) { return p.completedHours; }, {}).isEmpty());
    const auto labels = layout.dayLabels([](const QString&) { return 30.0; });
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].text, QStringLiteral("Mar 5"));
    EXPECT_EQ(labels[0].left, 9.0); // centred on x 24

    CycleBurndownChart chart;
    chart.resize(400, chart.heightForWidth(400));
    chart.setPoints(points);
    chart.plot()->hoverAt(300);
    EXPECT_EQ(chart.plot()->hoveredIndex(), 0);
    EXPECT_TRUE(chart.plot()->tooltipRect().has_value());
}

TEST_F(CycleBurndownTest, AllZerosLieOnTheBottomEdge)
{
    const QList<CycleBurndownPoint> points{burndownTestPoint(1, 0, 0, 0, 0), burndownTestPoint(2, 0, 0, 0, 0)};
    const BurndownLayout layout(points, QSizeF(300, 256));
    EXPECT_EQ(layout.ticks(), (std::array<double, 5>{0, 1, 2, 3, 4}));
    for (const QPolygonF& run : layout.runs([](const CycleBurndownPoint& p) { return p.scopeHours; })) {
        for (const QPointF& at : run)
            EXPECT_EQ(at.y(), layout.area().bottom);
    }
    EXPECT_EQ(layout.y(4), layout.area().top);
}

TEST_F(CycleBurndownTest, AMissingValueBreaksItsLinesAndBands)
{
    const QList<CycleBurndownPoint> points{burndownTestPoint(1, 9, 9, 2, 1), burndownTestPoint(2, 8, 9, 2, 2),
                                           burndownTestPoint(3, 7, 9, std::nullopt, 3),
                                           burndownTestPoint(4, 6, 9, 1, 4), burndownTestPoint(5, 5, 9, 1, 5)};
    const BurndownLayout layout(points, QSizeF(500, 256));
    const auto completed = [](const CycleBurndownPoint& p) { return p.completedHours; };
    const auto completedOrZero = [](const CycleBurndownPoint& p) -> std::optional<double> {
        return p.completedHours.value_or(0);
    };
    const QList<QPolygonF> yellow = layout.bands(burndownStartedTop, completedOrZero);
    ASSERT_EQ(yellow.size(), 2);
    EXPECT_EQ(yellow[0].size(), 4); // two tops, then two bottoms back
    EXPECT_EQ(yellow[0][0], QPointF(layout.x(0), layout.y(3)));
    EXPECT_EQ(yellow[0][3], QPointF(layout.x(0), layout.y(1)));
    EXPECT_EQ(layout.runs(burndownStartedTop).size(), 2);
    EXPECT_EQ(layout.bands(completed, {}).size(), 1);
    EXPECT_EQ(layout.runs(completed).constFirst().size(), 5);
}

TEST_F(CycleBurndownTest, DayLabelsThinOutAndTheLastStaysInside)
{
    QList<CycleBurndownPoint> points;
    for (int day = 1; day <= 31; ++day)
        points.append(burndownTestPoint(day, 31 - day));
    const double width = 320;
    const BurndownLayout layout(points, QSizeF(width, 256));
    const auto labels = layout.dayLabels([](const QString&) { return 40.0; });
    ASSERT_GE(labels.size(), 2);
    EXPECT_LT(labels.size(), 31);
    EXPECT_EQ(labels[0].index, 30);
    EXPECT_LE(labels[0].left + 40, width);
    for (qsizetype i = 1; i < labels.size(); ++i)
        EXPECT_LE(labels[i].left + 40 + 16, labels[i - 1].left) << i;
    for (const auto& label : labels)
        EXPECT_GE(label.left, 0);
}

TEST_F(CycleBurndownTest, HoverPicksTheNearestDayHalvesGoingLater)
{
    // Width 208: the plot runs from 24 to 200, three days at 24, 112 and 200.
    struct Case
    {
        double x;
        qsizetype index;
    };
    const QList<Case> cases{{-50, 0}, {24, 0}, {67.9, 0}, {68, 1}, {156, 2}, {155.9, 1}, {900, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(burndownHoverIndex(c.x, 208, 3), c.index) << c.x;
    EXPECT_FALSE(burndownHoverIndex(50, 208, 0).has_value());

    EXPECT_EQ(burndownTooltipLeft(40, 400, 100), 52);
    EXPECT_EQ(burndownTooltipLeft(300, 400, 100), 188);
}

TEST_F(CycleBurndownTest, ThePlotRedrawsOnlyForANewDayAndAShorterReportClearsTheHover)
{
    QList<CycleBurndownPoint> points;
    for (int day = 1; day <= 5; ++day)
        points.append(burndownTestPoint(day, 5 - day));
    CycleBurndownChart chart;
    chart.resize(208, chart.heightForWidth(208));
    chart.setPoints(points);
    QSignalSpy changed(chart.plot(), &BurndownPlot::hoveredChanged);
    chart.plot()->hoverAt(200);
    chart.plot()->hoverAt(195);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(chart.plot()->hoveredIndex(), 4);
    // Hovered on the right half: the tooltip ends left of the line.
    EXPECT_LE(chart.plot()->tooltipRect()->right(), 200 - 12 + 0.001);

    chart.setPoints(points.mid(0, 4));
    EXPECT_FALSE(chart.plot()->hoveredIndex().has_value());
    chart.plot()->hoverAt(24);
    chart.setPoints(points.mid(0, 3));
    EXPECT_EQ(chart.plot()->hoveredIndex(), 0) << "a hover still inside the report stays";
}

TEST_F(CycleBurndownTest, WithoutPointsTheBoxSaysWhyAndHasNoPlot)
{
    CycleBurndownChart chart;
    chart.setLoading(true);
    EXPECT_EQ(chart.emptyText(), QStringLiteral("Loading burndown\u2026"));
    chart.setLoading(false);
    EXPECT_EQ(chart.emptyText(), QStringLiteral("No burndown yet \u2014 it fills in as the cycle runs."));
    EXPECT_EQ(chart.heightForWidth(400), CycleBurndownChart::kPlotHeight);
    EXPECT_TRUE(chart.plot()->isHidden());
    chart.setPoints({burndownTestPoint(1, 2), burndownTestPoint(2, 1)});
    EXPECT_FALSE(chart.emptyText().has_value());
    EXPECT_FALSE(chart.plot()->isHidden());
    EXPECT_GT(chart.heightForWidth(400), CycleBurndownChart::kPlotHeight) << "the legend goes under the plot";
    EXPECT_EQ(CycleBurndownChart::legendLabels(), (QStringList{"Completed", "Started", "Scope", "Ideal"}));
}

TEST_F(CycleBurndownTest, DashesAlternateFourOnFourOffCutAtTheEnd)
{
    const QList<QLineF> dashes = burndownDashes(QPointF(0, 0), QPointF(18, 0));
    ASSERT_EQ(dashes.size(), 3);
    EXPECT_EQ(dashes[0], QLineF(0, 0, 4, 0));
    EXPECT_EQ(dashes[1], QLineF(8, 0, 12, 0));
    EXPECT_EQ(dashes[2], QLineF(16, 0, 18, 0));
    EXPECT_TRUE(burndownDashes(QPointF(3, 3), QPointF(3, 3)).isEmpty());
}

} // namespace
} // namespace tolvik
