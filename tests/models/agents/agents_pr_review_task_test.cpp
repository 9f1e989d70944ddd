#include "models/agents/pr_review_task.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

QStringList stepStatuses(const PrReviewTask& task)
{
    QStringList statuses;
    for (const PrReviewStep& step : task.steps())
        statuses.append(step.status);
    return statuses;
}

} // namespace

TEST(PrReviewTask, WithoutExecutionsAllNineStepsAreQueuedInOrder)
{
    for (const Json& executions : {Json(), Json::array()}) {
        Json row{{"id", "t1"}, {"status", "running"}};
        if (!executions.is_null())
            row["tool_executions"] = executions;
        const std::optional<PrReviewTask> task = PrReviewTask::fromRow(row);
        ASSERT_TRUE(task);
        const QList<PrReviewStep> steps = task->steps();
        ASSERT_EQ(steps.size(), 9);
        EXPECT_EQ(steps.first().label, QStringLiteral("Fetching PR"));
        EXPECT_EQ(steps.last().label, QStringLiteral("Composing summary"));
        EXPECT_EQ(stepStatuses(*task), QStringList(9, QStringLiteral("queued")));
        EXPECT_FALSE(task->isCompleted());
        EXPECT_FALSE(task->isFailed());
    }
}

TEST(PrReviewTask, TheLaterExecutionOfAStepWinsAndUnknownStepsAreNotListed)
{
    const Json row{{"id", "t1"},
                   {"status", "completed"},
                   {"result_text", "**ok**"},
                   {"error_message", nullptr},
                   {"tool_executions",
                    Json::array({{{"stage", "run_tests"}, {"status", "failed"}, {"summary", "2 failed"}},
                                 {{"stage", "lint_everything"}, {"status", "completed"}},
                                 {{"stage", "run_tests"}, {"status", "completed"}, {"summary", "all green"}},
                                 {{"stage", "fetch_pr"}, {"status", "running"}, {"summary", nullptr}}})}};
    const std::optional<PrReviewTask> task = PrReviewTask::fromRow(row);
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->isCompleted());
    EXPECT_EQ(task->resultText, QStringLiteral("**ok**"));
    EXPECT_FALSE(task->errorMessage);
    const QList<PrReviewStep> steps = task->steps();
    ASSERT_EQ(steps.size(), 9);
    EXPECT_EQ(steps[0].status, QStringLiteral("running"));
    EXPECT_FALSE(steps[0].summary);
    EXPECT_EQ(steps[6].key, QStringLiteral("run_tests"));
    EXPECT_EQ(steps[6].status, QStringLiteral("completed"));
    EXPECT_EQ(steps[6].summary, QStringLiteral("all green"));
}

TEST(PrReviewTask, MissingOrMistypedRequiredFieldsMakeTheSummaryUnreadable)
{
    const QList<std::pair<const char*, Json>> cases{
        {"no id", Json{{"status", "running"}}},
        {"numeric status", Json{{"id", "t1"}, {"status", 3}}},
        {"executions not a list", Json{{"id", "t1"}, {"status", "running"}, {"tool_executions", "fetch_pr"}}},
        {"entry not a map", Json{{"id", "t1"}, {"status", "running"}, {"tool_executions", Json::array({"fetch_pr"})}}},
        {"entry without status",
         Json{{"id", "t1"}, {"status", "running"}, {"tool_executions", Json::array({{{"stage", "fetch_pr"}}})}}},
        {"empty map", Json::object()},
    };
    for (const auto& [name, row] : cases)
        EXPECT_FALSE(PrReviewTask::fromRow(row)) << name;
}

} // namespace tolvik
