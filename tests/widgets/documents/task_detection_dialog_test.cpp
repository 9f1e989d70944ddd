#include "widgets/documents/task_detection_dialog.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_badge.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskDetectionTest, AnswersReadWithTheirDefaultsAndABadDueDateIsDroppedNotTheTask)
{
    const DetectedTask onlyTitle = DetectedTask::fromMap(Json{{"title", "Ship"}});
    EXPECT_EQ(onlyTitle.priority, QStringLiteral("medium"));
    EXPECT_TRUE(onlyTitle.description.isEmpty());
    EXPECT_FALSE(onlyTitle.dueDate);

    struct Case
    {
        const char* due;
        std::optional<QDate> read;
    };
    const Case cases[] = {
        {"2025-03-05", QDate(2025, 3, 5)},
        {"2025-03-05T10:00:00", QDate(2025, 3, 5)},
        {"2025-03-05T23:30:00-05:00", QDate(2025, 3, 6)}, // an offset reads in UTC
        {"2025-03-05garbage", std::nullopt},
        {"soon", std::nullopt},
        {"2025-13-40", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due);
        const DetectedTask task = DetectedTask::fromMap(Json{{"title", "Ship"}, {"dueDate", c.due}});
        EXPECT_EQ(task.dueDate, c.read);
        EXPECT_EQ(task.title, QStringLiteral("Ship"));
    }
    EXPECT_FALSE(DetectedTask::fromMap(Json{{"dueDate", 20250305}}).dueDate) << "not text";
    EXPECT_EQ(detectedDueDateText(QDate(2025, 3, 5)), QStringLiteral("5/3/2025"));
}

TEST(TaskDetectionTest, TheSummaryCountsTasksAndSubtasksOnlyWhenThereAreAny)
{
    const DetectedTask plain = DetectedTask::fromMap(Json{{"title", "A"}});
    EXPECT_EQ(taskDetectionSummary({plain, plain, plain}, QStringLiteral("Plan")),
              QStringLiteral("Found 3 task(s) in \"Plan\"."));
    const DetectedTask one = DetectedTask::fromMap(Json{{"title", "B"}, {"subtasks", Json::array({Json{{"title", "x"}}})}});
    const DetectedTask two = DetectedTask::fromMap(
        Json{{"title", "C"}, {"subtasks", Json::array({Json{{"title", "x"}}, Json{{"title", "y"}}})}});
    EXPECT_EQ(taskDetectionSummary({one, two}, QStringLiteral("Plan")),
              QStringLiteral("Found 2 task(s) with 3 subtask(s) in \"Plan\"."));

    TaskDetectionDialogBody body({one, two}, QStringLiteral("Plan"));
    ASSERT_EQ(body.cards().size(), 2);
    EXPECT_EQ(body.cards()[1]->numberBadge()->config().label, QStringLiteral("Task 2"));
    EXPECT_EQ(body.cards()[1]->lines(), (QStringList{QStringLiteral("C"), QStringLiteral("2 subtask(s)")}));
}

TEST(TaskDetectionTest, CardsShowOnlyWhatTheTaskHasAndTintThePriority)
{
    const TaskDetectionCard bare(DetectedTask::fromMap(Json{{"title", "Ship"}}), 0);
    EXPECT_EQ(bare.priorityBadge(), nullptr) << "medium has no badge";
    EXPECT_EQ(bare.lines(), QStringList{QStringLiteral("Ship")});

    const TaskDetectionCard full(DetectedTask::fromMap(Json{{"title", "Ship"},
                                                            {"description", "Before Friday"},
                                                            {"priority", "low"},
                                                            {"dueDate", "2025-03-05"}}),
                                 2);
    EXPECT_EQ(full.lines(),
              (QStringList{QStringLiteral("Ship"), QStringLiteral("Before Friday"), QStringLiteral("Due: 5/3/2025")}));
    const AppTokens& tokens = currentTokens();
    struct Case
    {
        const char* priority;
        QColor tint;
    };
    const Case cases[] = {{"low", tokens.colors.success}, {"high", tokens.colors.destructive}, {"urgent", tokens.colors.success}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        const TaskDetectionCard card(DetectedTask::fromMap(Json{{"title", "T"}, {"priority", c.priority}}), 0);
        ASSERT_NE(card.priorityBadge(), nullptr);
        EXPECT_EQ(card.priorityBadge()->config().label, QString::fromLatin1(c.priority).toUpper());
        EXPECT_EQ(card.priorityBadge()->config().foreground, c.tint);
        EXPECT_EQ(card.priorityBadge()->config().background, withOpacity(c.tint, 0.2));
    }
}

} // namespace
} // namespace tolvik
