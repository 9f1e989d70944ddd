#include "models/cycles/cycle_progress.h"

#include "models/tasks/records/task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvik {
namespace {

Task cycleProgressTestTask(TaskStatus status, std::optional<double> estimate = std::nullopt,
                           const char* confirmation = "confirmed")
{
    TaskData d;
    d.id = QStringLiteral("t");
    d.status = status;
    d.estimatedHours = estimate;
    d.confirmationState = QString::fromUtf8(confirmation);
    return Task(std::move(d));
}

TEST(CycleProgressTest, CountsEffortByStatusAndPercentByHoursElseByCounts)
{
    const QList<Task> threeOneDone{cycleProgressTestTask(TaskStatus::todo), cycleProgressTestTask(TaskStatus::backlog),
                                   cycleProgressTestTask(TaskStatus::done)};
    const CycleProgress byHours = computeCycleProgress(threeOneDone, 1.0);
    EXPECT_DOUBLE_EQ(byHours.scopeHours, 3.0);
    EXPECT_DOUBLE_EQ(byHours.completedHours, 1.0);
    EXPECT_DOUBLE_EQ(byHours.remainingHours, 2.0);
    EXPECT_EQ(byHours.scopeCount, 3);
    EXPECT_EQ(byHours.completedCount, 1);
    EXPECT_DOUBLE_EQ(byHours.percentComplete, 33.3);

    const CycleProgress byCounts = computeCycleProgress(threeOneDone, 0);
    EXPECT_DOUBLE_EQ(byCounts.scopeHours, 0);
    EXPECT_DOUBLE_EQ(byCounts.completedHours, 0);
    EXPECT_DOUBLE_EQ(byCounts.percentComplete, 33.3) << "no hours in scope: the counts decide";

    QList<Task> withCancelled = threeOneDone;
    withCancelled.append(cycleProgressTestTask(TaskStatus::cancelled, 5));
    EXPECT_EQ(computeCycleProgress(withCancelled, 1.0), byHours) << "a cancelled task counts nowhere";

    const CycleProgress twoThirds = computeCycleProgress(
        {cycleProgressTestTask(TaskStatus::todo, 1), cycleProgressTestTask(TaskStatus::done, 2)}, 1.0);
    EXPECT_DOUBLE_EQ(twoThirds.percentComplete, 66.7) << "666.67 rounds to 667";

    EXPECT_EQ(computeCycleProgress({}, 1.0), CycleProgress{});
}

TEST(CycleProgressTest, EffortFallsBackOnTheDefaultAndStartedLeavesDoneOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CycleProgress p = computeCycleProgress(
        {cycleProgressTestTask(TaskStatus::inProgress, -2), cycleProgressTestTask(TaskStatus::testing, nan),
         cycleProgressTestTask(TaskStatus::done, 0.333, "pending"), cycleProgressTestTask(TaskStatus::done, 0.334)},
        1.5);
    EXPECT_EQ(p.startedCount, 2);
    EXPECT_DOUBLE_EQ(p.startedHours, 3.0) << "-2 and a value that is no number count the default";
    EXPECT_EQ(p.completedCount, 2);
    EXPECT_EQ(p.awaitingConfirmationCount, 1) << "done and pending: completed and awaiting";
    EXPECT_DOUBLE_EQ(p.completedHours, 0.67);
    EXPECT_DOUBLE_EQ(p.scopeHours, 3.67);
    EXPECT_DOUBLE_EQ(p.remainingHours, 3.0) << "the unrounded hours are subtracted";
    EXPECT_EQ(p.scopeCount, 4);
}

TEST(CycleProgressTest, ReportsAndPointsReadTheirDefaultsAndWriteTheirKeys)
{
    const Json cycle{{"id", "c1"}, {"team_id", "acme"}, {"starts_at", "2026-03-02T00:00:00Z"},
                     {"ends_at", "2026-03-16T00:00:00Z"}, {"status", "active"}};
    const CycleProgressReport report = CycleProgressReport::fromJson(
        Json{{"cycle", cycle},
             {"series", Json::array({Json{{"date", "2026-03-02"}, {"ideal_remaining_hours", 10}}, 4})},
             {"by_assignee", Json::array({Json{{"user_id", nullptr}, {"user_name", nullptr}, {"scope_count", 2.7}}})}},
        Instant());
    EXPECT_EQ(report.current, CycleProgress{}) << "no \"current\": all zeros";
    ASSERT_EQ(report.series.size(), 1) << "entries that are not objects are skipped";
    const CycleBurndownPoint& day = report.series.first();
    EXPECT_DOUBLE_EQ(day.idealRemainingHours, 10);
    EXPECT_FALSE(day.scopeHours || day.startedHours || day.completedHours || day.scopeCount || day.completedCount);
    const Json point = day.toJson();
    EXPECT_EQ(point.size(), 7u);
    EXPECT_TRUE(point["completed_count"].is_null());
    ASSERT_EQ(report.byAssignee.size(), 1);
    EXPECT_EQ(report.byAssignee.first().userName, QStringLiteral("Unassigned"));
    EXPECT_EQ(report.byAssignee.first().progress.scopeCount, 2);
    const Json assignee = report.byAssignee.first().toJson();
    EXPECT_EQ(std::prev(assignee.end()).key(), "user_name");
    EXPECT_EQ(CycleProgressReport::fromJson(report.toJson(), Instant()), report);

    EXPECT_THROW(CycleProgressReport::fromJson(Json{{"current", Json::object()}}, Instant()), CycleFormatError);
    EXPECT_THROW(CycleBurndownPoint::fromJson(Json{{"ideal_remaining_hours", 1}}), CycleFormatError);
}

TEST(CycleProgressTest, CaptionAndPercentTexts)
{
    struct Percent
    {
        double value;
        const char* text;
    };
    for (const Percent& p : QList<Percent>{{66.7, "67%"}, {12.5, "13%"}, {0, "0%"}, {100, "100%"}, {33.3, "33%"}})
        EXPECT_EQ(cyclePercentText(p.value), QString::fromUtf8(p.text)) << p.value;
    EXPECT_EQ(cycleHoursText(2.0), QStringLiteral("2h"));
    EXPECT_EQ(cycleHoursText(2.25), QStringLiteral("2.3h"));
    EXPECT_EQ(cycleHoursText(9.96), QStringLiteral("10h"));

    EXPECT_EQ(cycleProgressCaption(CycleProgress{}).text(), QStringLiteral("0 of 0 quests"));
    CycleProgress p;
    p.completedCount = 3;
    p.scopeCount = 7;
    p.completedHours = 3.5;
    p.scopeHours = 10;
    p.awaitingConfirmationCount = 2;
    const CycleProgressCaption caption = cycleProgressCaption(p);
    EXPECT_EQ(caption.counts, QStringLiteral("3 of 7 quests · 3.5h of 10h"));
    EXPECT_EQ(caption.awaiting, QStringLiteral(" · 2 awaiting confirmation"));
}

} // namespace
} // namespace tolvik
