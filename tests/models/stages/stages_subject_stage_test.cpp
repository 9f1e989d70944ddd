#include "models/stages/subject_stage.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

StageGroup subjectStageTestGroup(const QString& key)
{
    StageGroup group;
    group.key = key;
    group.teamId = QStringLiteral("w1");
    for (const char* stage : {"todo", "doing", "review", "done"})
        group.stages.append(StageDefinition{stage, stage});
    group.terminalStages = {QStringLiteral("done")};
    return group;
}

TEST(StagesSubjectStage, ANewPlaceGathersTheStagesReachedInPipelineOrder)
{
    const StageGroup release = subjectStageTestGroup("release");
    const StageGroup design = subjectStageTestGroup("design");
    const Instant now = Instant::fromSeconds(1'800'000'000);

    SubjectStage atTodo{release, "todo", Instant::fromSeconds(1), false, {"todo"}};
    SubjectStage other{design, "doing", std::nullopt, false, {"doing"}};
    SubjectStage stray{release, "doing", std::nullopt, false, {"doing"}}; // a second place in one pipeline

    const QList<SubjectStage> moved = withStage({atTodo, other, stray}, release, "review", now);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[0], other) << "other pipelines keep their places and order";
    EXPECT_EQ(moved[1].stage, QStringLiteral("review"));
    EXPECT_EQ(moved[1].enteredAt, now);
    EXPECT_FALSE(moved[1].isTerminal);
    EXPECT_EQ(moved[1].reachedStages, (QStringList{"todo", "review"})) << "only the first earlier place counts";

    const QList<SubjectStage> finished = withStage(moved, release, "done", now);
    EXPECT_TRUE(finished.last().isTerminal);
    EXPECT_EQ(finished.last().reachedStages, (QStringList{"todo", "review", "done"}));

    const QList<SubjectStage> fresh = withStage({}, release, "doing", now);
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh.first().reachedStages, QStringList{"doing"});
}

TEST(StagesSubjectStage, SetAnswersReadLeniently)
{
    EXPECT_EQ(StageSetResult::fromJson(Json{{"from_stage", "todo"}, {"status", "in_progress"}}),
              (StageSetResult{QStringLiteral("todo"), QStringLiteral("in_progress")}));
    EXPECT_EQ(StageSetResult::fromJson(Json{{"from_stage", nullptr}, {"status", 3}}), StageSetResult{});
    EXPECT_EQ(StageSetResult::fromJson(Json()), StageSetResult{});
}

} // namespace
} // namespace tolvik
