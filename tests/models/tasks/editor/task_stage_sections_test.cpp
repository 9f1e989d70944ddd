#include "models/tasks/editor/task_stage_sections.h"

#include "models/stages/subject_stage.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

StageGroup pipeline(int stages)
{
    StageGroup group;
    group.key = QStringLiteral("delivery");
    for (int i = 1; i <= stages; ++i)
        group.stages.append({QStringLiteral("s%1").arg(i), QStringLiteral("Stage %1").arg(i)});
    return group;
}

Task child(const QString& id, QList<TaskParentLink> links)
{
    TaskData data;
    data.id = id;
    data.parentLinks = std::move(links);
    return Task(std::move(data));
}

TaskParentLink under(const QString& stage, const QString& parent = QStringLiteral("p"),
                     const QString& group = QStringLiteral("delivery"))
{
    TaskParentLink link;
    link.parentId = parent;
    link.stageGroup = group;
    link.stage = stage;
    return link;
}

QStringList idsOf(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

TEST(TaskStageSections, GroupsByStageAroundTheCurrentOneWithOtherLast)
{
    SubjectStage stage;
    stage.group = pipeline(4);
    stage.stage = QStringLiteral("s2");
    TaskParentLink plain;
    plain.parentId = QStringLiteral("p");
    const QList<Task> children{child(QStringLiteral("a"), {under(QStringLiteral("s1"))}),
                               child(QStringLiteral("b"), {under(QStringLiteral("s4"))}),
                               child(QStringLiteral("c"), {plain}),
                               child(QStringLiteral("d"), {under(QStringLiteral("s1"))})};

    const QList<StageSectionData> sections = taskStageSections(children, QStringLiteral("p"), stage);

    ASSERT_EQ(sections.size(), 4) << "the third stage, empty and not current, is left out";
    EXPECT_EQ(sections[0].key, QStringLiteral("s1"));
    EXPECT_EQ(sections[0].title, QStringLiteral("Stage 1"));
    EXPECT_EQ(sections[0].when, StageSectionWhen::done);
    EXPECT_EQ(idsOf(sections[0].tasks), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    EXPECT_EQ(sections[1].key, QStringLiteral("s2"));
    EXPECT_EQ(sections[1].when, StageSectionWhen::now);
    EXPECT_TRUE(sections[1].tasks.isEmpty());
    EXPECT_EQ(sections[1].stageKey, QStringLiteral("s2"));
    EXPECT_EQ(sections[2].key, QStringLiteral("s4"));
    EXPECT_EQ(sections[2].when, StageSectionWhen::later);
    EXPECT_EQ(sections[3].key, QStringLiteral("other"));
    EXPECT_EQ(sections[3].title, QStringLiteral("Other"));
    EXPECT_EQ(sections[3].when, StageSectionWhen::now);
    EXPECT_FALSE(sections[3].stageKey);
    EXPECT_EQ(idsOf(sections[3].tasks), QStringList{QStringLiteral("c")});
}

TEST(TaskStageSections, OnlyLinksToThisParentAndPipelineCountAndManyStagesListATaskInEach)
{
    SubjectStage stage;
    stage.group = pipeline(3);
    stage.stage = QStringLiteral("nowhere"); // not among the stages: every shown stage is later
    const QList<Task> children{
        child(QStringLiteral("other-parent"), {under(QStringLiteral("s1"), QStringLiteral("q"))}),
        child(QStringLiteral("other-pipeline"), {under(QStringLiteral("s1"), QStringLiteral("p"), QStringLiteral("x"))}),
        child(QStringLiteral("unknown-stage"), {under(QStringLiteral("s9"))}),
        child(QStringLiteral("both"), {under(QStringLiteral("s1")), under(QStringLiteral("s3"))})};

    const QList<StageSectionData> sections = taskStageSections(children, QStringLiteral("p"), stage);

    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].key, QStringLiteral("s1"));
    EXPECT_EQ(sections[0].when, StageSectionWhen::later);
    EXPECT_EQ(idsOf(sections[0].tasks), QStringList{QStringLiteral("both")});
    EXPECT_EQ(sections[1].key, QStringLiteral("s3"));
    EXPECT_EQ(sections[1].when, StageSectionWhen::later);
    EXPECT_EQ(idsOf(sections[1].tasks), QStringList{QStringLiteral("both")});
    EXPECT_EQ(idsOf(sections[2].tasks),
              (QStringList{QStringLiteral("other-parent"), QStringLiteral("other-pipeline"), QStringLiteral("unknown-stage")}));
}

TEST(TaskStageSections, NoChildrenLeavesTheCurrentStageAlone)
{
    SubjectStage stage;
    stage.group = pipeline(3);
    stage.stage = QStringLiteral("s3");
    const QList<StageSectionData> sections = taskStageSections({}, QStringLiteral("p"), stage);
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].key, QStringLiteral("s3"));
    EXPECT_EQ(sections[0].when, StageSectionWhen::now);
}

TEST(TaskStageSections, HoursAndPercentTexts)
{
    EXPECT_EQ(subtaskHoursText(4.0), QStringLiteral("4"));
    EXPECT_EQ(subtaskHoursText(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(subtaskHoursText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(roundedPercent(1, 3), 33);
    EXPECT_EQ(roundedPercent(2, 3), 67);
    EXPECT_EQ(roundedPercent(1, 8), 13) << "12.5 rounds away from zero";
    EXPECT_EQ(roundedPercent(0, 0), 0);
}

} // namespace
} // namespace tolvik
