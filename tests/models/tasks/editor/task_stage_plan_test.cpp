#include "models/tasks/editor/task_stage_plan.h"

#include "models/stages/subject_stage.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

StageGroup groupOf(const QString& key, int stageCount, QStringList appliesTo = {QStringLiteral("task")})
{
    StageGroup group;
    group.key = key;
    group.name = key.toUpper();
    group.appliesTo = std::move(appliesTo);
    for (int i = 0; i < stageCount; ++i)
        group.stages.append({QStringLiteral("s%1").arg(i), QStringLiteral("Stage %1").arg(i)});
    return group;
}

SubjectStage placeIn(const StageGroup& group, const QString& stage)
{
    SubjectStage place;
    place.group = group;
    place.stage = stage;
    return place;
}

Task subtask(const QString& id, QList<TaskStageRef> own = {}, QString title = {})
{
    TaskData data;
    data.id = id;
    data.title = std::move(title);
    if (!own.isEmpty())
        data.stages = std::move(own);
    return Task(std::move(data));
}

TEST(TaskStagePlan, PlacesTaskPipelinesAndOffersTheRest)
{
    const StageGroup review = groupOf(QStringLiteral("review"), 3);
    const StageGroup docs = groupOf(QStringLiteral("docs"), 2, {QStringLiteral("document")});
    const StageGroup release = groupOf(QStringLiteral("release"), 6);
    const TaskStagePlan plan = taskStagePlan(
        {review, docs, release}, {placeIn(review, QStringLiteral("s0")), placeIn(review, QStringLiteral("s2")),
                                  placeIn(docs, QStringLiteral("s1"))});
    ASSERT_EQ(plan.placed.size(), 1);
    EXPECT_EQ(plan.placed[0].group.key, QStringLiteral("review"));
    EXPECT_EQ(plan.placed[0].stage, QStringLiteral("s2")); // the later place wins
    ASSERT_EQ(plan.unplaced.size(), 1);
    EXPECT_EQ(plan.unplaced[0].key, QStringLiteral("release"));

    EXPECT_EQ(stageAddOptionDetail(release),
              QStringLiteral("Stage 0 \u2192 Stage 1 \u2192 Stage 2 \u2192 Stage 3"));
    EXPECT_EQ(stageAddOptionDetail(groupOf(QStringLiteral("empty"), 0)), QString());
    EXPECT_EQ(stageRetryLabel(review, QStringLiteral("s1"), QStringLiteral("Gate closed")),
              QStringLiteral("Moving to Stage 1 failed: Gate closed. Retry"));

    const TaskStagePlan none = taskStagePlan({docs}, {});
    EXPECT_TRUE(none.placed.isEmpty());
    EXPECT_TRUE(none.unplaced.isEmpty());
}

TEST(TaskPipelineRows, CountsPerStageAndTheSingleSubtask)
{
    const StageGroup build = groupOf(QStringLiteral("build"), 4);
    const StageGroup ship = groupOf(QStringLiteral("ship"), 2);
    const StageGroup idle = groupOf(QStringLiteral("idle"), 2);
    QHash<QString, QList<SubjectStage>> stages;
    stages.insert(QStringLiteral("a"), {placeIn(build, QStringLiteral("s1"))});
    stages.insert(QStringLiteral("b"), {placeIn(build, QStringLiteral("s1"))});
    stages.insert(QStringLiteral("c"), {placeIn(build, QStringLiteral("s3")), placeIn(ship, QStringLiteral("gone"))});
    // "d" is not in the stages state: its own reference counts.
    const QList<Task> tasks{subtask(QStringLiteral("a")), subtask(QStringLiteral("b")),
                            subtask(QStringLiteral("c"), {}, QStringLiteral("Only one")),
                            subtask(QStringLiteral("d"), {{QStringLiteral("build"), QStringLiteral("s0"), false}})};

    const QList<TaskPipelineRow> rows = taskPipelineRows(tasks, {build, ship, idle}, stages);
    ASSERT_EQ(rows.size(), 2); // nobody stands in "idle"
    EXPECT_EQ(rows[0].group.key, QStringLiteral("build"));
    EXPECT_EQ(rows[0].counts, (QList<int>{1, 2, 0, 1}));
    EXPECT_EQ(rows[0].total(), 4);
    EXPECT_FALSE(rows[0].singleTask);
    EXPECT_EQ(taskPipelineBadgeLabel(rows[0], 1), QStringLiteral("Stage 1 2"));
    EXPECT_EQ(taskPipelineBadgeLabel(rows[0], 2), QStringLiteral("Stage 2"));

    // A stage that is not the pipeline's shows the pipeline, counts nowhere, keeps the single task.
    EXPECT_EQ(rows[1].counts, (QList<int>{0, 0}));
    ASSERT_TRUE(rows[1].singleTask);
    EXPECT_EQ((*rows[1].singleTask)->id, QStringLiteral("c"));

    EXPECT_TRUE(taskPipelineRows({}, {build}, stages).isEmpty());
}

TEST(TaskPipelineRows, ASingleSubtaskBadgeHasNoNumber)
{
    const StageGroup build = groupOf(QStringLiteral("build"), 2);
    QHash<QString, QList<SubjectStage>> stages;
    stages.insert(QStringLiteral("a"), {placeIn(build, QStringLiteral("s1"))});
    const QList<TaskPipelineRow> rows = taskPipelineRows({subtask(QStringLiteral("a"))}, {build}, stages);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].counts, (QList<int>{0, 1}));
    EXPECT_EQ(taskPipelineBadgeLabel(rows[0], 1), QStringLiteral("Stage 1"));
}

} // namespace
} // namespace tolvik
