#include "models/tasks/editor/task_properties_rules.h"

#include "core/formatting/tracked_time_format.h"
#include "models/tasks/records/task.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace tolvik {
namespace {

Task templateTask(QStringList parents)
{
    TaskData data;
    data.id = QStringLiteral("t1");
    data.isTemplate = true;
    data.parentLinkIds = std::move(parents);
    return Task(std::move(data));
}

TEST(TaskPropertiesRules, LensAndGamificationDecideWhichControlsShow)
{
    const TaskLensConfig& tasks = lensConfig(TaskLens::tasks);
    const TaskLensConfig& templates = lensConfig(TaskLens::templates);
    EXPECT_TRUE(taskEditorControlShown(tasks, false, TaskEditorControl::status));
    EXPECT_FALSE(taskEditorControlShown(tasks, false, TaskEditorControl::timeTracking));
    EXPECT_FALSE(taskEditorControlShown(tasks, false, TaskEditorControl::enrich));
    EXPECT_TRUE(taskEditorControlShown(tasks, true, TaskEditorControl::timeTracking));
    for (TaskEditorControl hidden : {TaskEditorControl::status, TaskEditorControl::dueDate,
                                     TaskEditorControl::timeTracking, TaskEditorControl::discussion})
        EXPECT_FALSE(taskEditorControlShown(templates, true, hidden));
}

TEST(TaskPropertiesRules, TemplateBadgeReadsByParents)
{
    EXPECT_EQ(taskTemplateBadgeLabel(templateTask({})), QStringLiteral("Template"));
    EXPECT_EQ(taskTemplateBadgeLabel(templateTask({QStringLiteral("p")})), QStringLiteral("Recommended practice"));
    TaskData plain;
    plain.id = QStringLiteral("t2");
    EXPECT_EQ(taskTemplateBadgeLabel(Task(std::move(plain))), std::nullopt);
}

TEST(TaskPropertiesRules, EstimateTextAndCommit)
{
    EXPECT_EQ(hoursFieldText(std::nullopt), QString());
    EXPECT_EQ(hoursFieldText(2.0), QStringLiteral("2"));
    EXPECT_EQ(hoursFieldText(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(hoursFieldText(0.1), QStringLiteral("0.1"));

    struct Case
    {
        const char* text;
        std::optional<double> value;
        std::optional<std::optional<double>> writes;
    };
    const std::optional<std::optional<double>> nothing;
    const std::optional<std::optional<double>> cleared{std::optional<double>()};
    const Case cases[] = {
        {"1.50", std::nullopt, std::optional<double>(1.5)},
        {" 1.50 ", 2.0, std::optional<double>(1.5)},
        {"1.5", 1.5, nothing},     // the same number
        {"1.50", 1.5, nothing},    // the same number, written otherwise
        {"", 3.0, cleared},        // emptied
        {"   ", 3.0, cleared},
        {"", std::nullopt, nothing},
        {"abc", 3.0, nothing},     // letters keep the estimate
        {"abc", std::nullopt, nothing},
        {"2h", 3.0, nothing},
        {"inf", 3.0, nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hoursFieldCommit(QString::fromLatin1(c.text), c.value), c.writes) << c.text;
}

TEST(TaskPropertiesRules, DueDateShowsItsStoredDayInEveryZone)
{
    setLocalTimeZoneForTesting(QTimeZone("America/Los_Angeles"));
    const Instant march5 =
        Instant::fromMillis(QDateTime(QDate(2026, 3, 5), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    EXPECT_EQ(formatTaskDueDate(march5, QStringLiteral("en_US")), QStringLiteral("Mar 5"));
    EXPECT_EQ(formatTaskDueDate(march5), QStringLiteral("Mar 5"));
    EXPECT_EQ(taskDueDateInitialDay(march5, QDate(2026, 1, 1)), QDate(2026, 3, 5));
    setLocalTimeZoneForTesting(QTimeZone());

    EXPECT_EQ(taskDueDateInitialDay(std::nullopt, QDate(2026, 12, 29)), QDate(2026, 12, 29));
    EXPECT_EQ(taskDueDateOfDay(QDate(2026, 3, 5)), march5);
}

TEST(TrackedTimeFormat, MinutesHoursAndBoth)
{
    EXPECT_EQ(formatTrackedDuration(-5), QStringLiteral("0m"));
    EXPECT_EQ(formatTrackedDuration(45), QStringLiteral("45m"));
    EXPECT_EQ(formatTrackedDuration(120), QStringLiteral("2h"));
    EXPECT_EQ(formatTrackedDuration(125), QStringLiteral("2h 5m"));
}

} // namespace
} // namespace tolvik
