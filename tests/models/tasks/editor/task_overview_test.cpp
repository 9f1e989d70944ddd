#include "models/tasks/editor/task_overview.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

StageGroup taskOverviewGroup(const char* key, const char* name, QStringList stageKeys, QString teamId = "w1")
{
    StageGroup group;
    group.key = QString::fromLatin1(key);
    group.name = QString::fromLatin1(name);
    group.teamId = teamId;
    for (const QString& stage : stageKeys)
        group.stages.append(StageDefinition{stage, stage.toUpper()});
    return group;
}

SubjectStage taskOverviewPlace(const StageGroup& group, const char* stage, bool terminal = false)
{
    SubjectStage place;
    place.group = group;
    place.stage = QString::fromLatin1(stage);
    place.isTerminal = terminal;
    return place;
}

Task taskOverviewTask(TaskStatus status, std::optional<QString> due = std::nullopt, int blockers = 0)
{
    TaskData data;
    data.id = QStringLiteral("t1");
    data.status = status;
    if (due)
        data.dueDate = parseIsoLenient(*due);
    QList<Blocker> list;
    for (int i = 0; i < blockers; ++i) {
        Blocker blocker;
        blocker.id = QString::number(i);
        blocker.taskId = data.id;
        blocker.reason = QStringLiteral("Reason %1").arg(i);
        list.append(blocker);
    }
    data.blockers = list;
    return Task(std::move(data));
}

TEST(TaskOverviewPlan, WithoutStagesTheStatusAndDueDateSpeak)
{
    struct Case
    {
        TaskStatus status;
        std::optional<QString> due;
        const char* latest;
        const char* next;
    } const cases[] = {
        {TaskStatus::inProgress, std::nullopt, "Status: In Progress", "Continue this task"},
        {TaskStatus::done, std::nullopt, "Completed", "Nothing \u2014 closed"},
        {TaskStatus::todo, QStringLiteral("2026-03-05T12:00:00Z"), "Status: To Do", "Due Mar 5, 2026"},
    };
    for (const Case& c : cases) {
        const TaskOverviewPlan plan = taskOverviewPlan({.task = taskOverviewTask(c.status, c.due)});
        EXPECT_EQ(plan.latestUpdate, QString::fromUtf8(c.latest));
        EXPECT_EQ(plan.nextStep, QString::fromUtf8(c.next));
        EXPECT_FALSE(plan.stage);
        EXPECT_FALSE(plan.blocker);
    }
}

TEST(TaskOverviewPlan, TheReleasePipelinesPlaceNamesTheStageAndTheNextOne)
{
    const StageGroup design = taskOverviewGroup("design", "Design", {"sketch", "final"});
    const StageGroup release = taskOverviewGroup("release", "Release", {"plan", "build", "test", "ship"});
    const Task task = taskOverviewTask(TaskStatus::inProgress, QStringLiteral("2026-03-05T12:00:00Z"));
    struct Case
    {
        QList<SubjectStage> stages;
        const char* latest;
        const char* next;
    } const cases[] = {
        {{taskOverviewPlace(design, "sketch"), taskOverviewPlace(release, "build")}, "Release: BUILD", "Move to TEST"},
        {{taskOverviewPlace(design, "sketch")}, "Design: SKETCH", "Move to FINAL"},
        {{taskOverviewPlace(release, "ship")}, "Release: SHIP", "Due Mar 5, 2026"},
        {{taskOverviewPlace(release, "build", true)}, "Release: BUILD", "Due Mar 5, 2026"},
        {{taskOverviewPlace(release, "odd")}, "Release: odd", "Move to PLAN"},
    };
    for (const Case& c : cases) {
        const TaskOverviewPlan plan = taskOverviewPlan({.task = task, .stages = c.stages});
        EXPECT_EQ(plan.latestUpdate, QString::fromUtf8(c.latest));
        EXPECT_EQ(plan.nextStep, QString::fromUtf8(c.next));
        ASSERT_TRUE(plan.stage);
    }

    TaskOverviewFacts card{.task = task, .stages = {taskOverviewPlace(release, "build")}, .hasCard = true,
                           .cardNow = "Shipping Friday"};
    EXPECT_EQ(taskOverviewPlan(card).latestUpdate, QStringLiteral("Shipping Friday"));
    EXPECT_EQ(taskOverviewPlan(card).nextStep, QStringLiteral("Move to TEST")) << "an empty next does not replace";
    card.cardNow.clear();
    card.cardNext = QStringLiteral("QA sign-off");
    EXPECT_EQ(taskOverviewPlan(card).latestUpdate, QStringLiteral("Release: BUILD"));
    EXPECT_EQ(taskOverviewPlan(card).nextStep, QStringLiteral("QA sign-off"));
}

TEST(TaskOverviewPlan, TheBlockerLineTakesTheGateThenBlockersThenDependencies)
{
    const StageGroup release = taskOverviewGroup("release", "Release", {"plan", "ship"});
    const StageGroup teamless = taskOverviewGroup("release", "Release", {"plan", "ship"}, QString());
    const GateState waiting{QStringLiteral("waiting"), {"Ann", "Bo"}, {}};
    const GateState held{QStringLiteral("held"), {"Legal"}, {}};
    const Task three = taskOverviewTask(TaskStatus::todo, std::nullopt, 3);

    EXPECT_EQ(taskOverviewPlan({.task = three}).blocker, QStringLiteral("Reason 0 +2"));
    EXPECT_EQ(taskOverviewPlan({.task = taskOverviewTask(TaskStatus::todo, std::nullopt, 1)}).blocker,
              QStringLiteral("Reason 0"));
    EXPECT_EQ(taskOverviewPlan({.task = taskOverviewTask(TaskStatus::todo), .dependsOnOpenTask = true}).blocker,
              QStringLiteral("Blocked by a task it depends on"));
    // Without a card the gate is not consulted.
    EXPECT_EQ(taskOverviewPlan({.task = three, .releaseGate = waiting}).blocker, QStringLiteral("Reason 0 +2"));

    const TaskOverviewFacts gated{.task = three, .stages = {taskOverviewPlace(release, "plan")}, .hasCard = true,
                                  .releaseGate = waiting, .canApprove = true};
    const TaskOverviewPlan plan = taskOverviewPlan(gated);
    EXPECT_EQ(plan.blocker, QStringLiteral("Waiting on Ann, Bo"));
    EXPECT_TRUE(plan.offersApproval);
    TaskOverviewFacts reader = gated;
    reader.canApprove = false;
    EXPECT_FALSE(taskOverviewPlan(reader).offersApproval);
    TaskOverviewFacts noTeam = gated;
    noTeam.stages = {taskOverviewPlace(teamless, "plan")};
    EXPECT_FALSE(taskOverviewPlan(noTeam).offersApproval);
    TaskOverviewFacts holding = gated;
    holding.releaseGate = held;
    EXPECT_EQ(taskOverviewPlan(holding).blocker, QStringLiteral("Held · Legal"));
    EXPECT_FALSE(taskOverviewPlan(holding).offersApproval);
}

} // namespace
} // namespace tolvik
