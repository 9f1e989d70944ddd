#include "models/goals/goal_child.h"
#include "models/stage_board/board_columns.h"
#include "models/stages/stage_progress.h"
#include "models/stages/subject_stage.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using P = StageProgress;

StageGroup boardRulesGroup(const QString& key, QStringList stages, QStringList terminal)
{
    StageGroup group;
    group.key = key;
    for (const QString& stage : stages)
        group.stages.append({stage, stage.toUpper()});
    group.terminalStages = std::move(terminal);
    return group;
}

Task boardRulesTask(const QString& id)
{
    TaskData data;
    data.id = id;
    data.status = TaskStatus::todo;
    return Task(std::move(data));
}

QStringList boardRulesIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

TEST(StageProgressRule, EachStageStandsByWhereTheSubjectIsAndHasBeen)
{
    const StageGroup five = boardRulesGroup("p", {"plan", "build", "review", "shipped", "dropped"}, {"shipped", "dropped"});
    const StageGroup open = boardRulesGroup("o", {"a", "b", "c"}, {});
    struct Case
    {
        const StageGroup* group;
        const char* stage;
        QStringList reached;
        QList<P> expected;
    } const cases[] = {
        {&five, "build", {"plan", "build"}, {P::done, P::current, P::waiting, P::waiting, P::notReached}},
        {&five, "review", {"plan", "review"}, {P::done, P::notReached, P::current, P::waiting, P::notReached}},
        {&five, "shipped", {"plan", "shipped"}, {P::done, P::notReached, P::notReached, P::done, P::notReached}},
        {&five, "elsewhere", {"plan"}, {P::done, P::waiting, P::waiting, P::waiting, P::notReached}},
        {&open, "a", {"a"}, {P::current, P::waiting, P::waiting}},
        {&open, "b", {}, {P::notReached, P::current, P::waiting}},
    };
    for (const Case& c : cases) {
        const SubjectStage subject{*c.group, c.stage, std::nullopt, false, c.reached};
        EXPECT_EQ(stageProgress(subject), c.expected) << c.stage;
    }
    EXPECT_TRUE(stageProgress(SubjectStage{}).isEmpty());
    EXPECT_EQ(stageProgressText(P::notReached), QStringLiteral("StageProgress.notReached"));
}

TEST(StageForKeyRule, OnlyAltArrowsMoveAndNeverPastAnEnd)
{
    const StageGroup group = boardRulesGroup("p", {"a", "b", "c"}, {"c"});
    struct Case
    {
        const char* stage;
        Qt::Key key;
        bool alt;
        std::optional<QString> expected;
    } const cases[] = {
        {"a", Qt::Key_Right, true, QStringLiteral("b")},
        {"b", Qt::Key_Left, true, QStringLiteral("a")},
        {"c", Qt::Key_Right, true, std::nullopt},
        {"a", Qt::Key_Left, true, std::nullopt},
        {"b", Qt::Key_Right, false, std::nullopt},
        {"b", Qt::Key_Left, false, std::nullopt},
        {"b", Qt::Key_Up, true, std::nullopt},
        {"zz", Qt::Key_Right, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stageForKey(group, c.stage, c.key, c.alt), c.expected) << c.stage << " " << c.key << " " << c.alt;
}

TEST(BoardColumnsRule, MovingACardPutsItFirstAndLeavesEverythingElse)
{
    const StageGroup group = boardRulesGroup("p", {"a", "b", "a", "c"}, {});
    TaskColumns columns = emptyColumns(group);
    ASSERT_EQ(columns.size(), 3) << "a repeated key keeps its first place";
    EXPECT_EQ(columns[0].stage, QStringLiteral("a"));
    columns[0].cards = {boardRulesTask("t1"), boardRulesTask("t2")};
    columns[1].cards = {boardRulesTask("t3")};

    const TaskColumns moved = moveCard(columns, "t2", "a", "b");
    EXPECT_EQ(boardRulesIds(moved[0].cards), QStringList{"t1"});
    EXPECT_EQ(boardRulesIds(moved[1].cards), (QStringList{"t2", "t3"}));
    EXPECT_TRUE(moved[2].cards.isSharedWith(columns[2].cards)) << "other columns are the same lists";
    EXPECT_EQ(boardRulesIds(columns[0].cards), (QStringList{"t1", "t2"})) << "the input is left as it was";

    const TaskColumns added = moveCard(columns, "t3", "b", "new");
    ASSERT_EQ(added.size(), 4);
    EXPECT_EQ(added.last().stage, QStringLiteral("new"));
    EXPECT_EQ(boardRulesIds(added.last().cards), QStringList{"t3"});

    for (const TaskColumns& same : {moveCard(columns, "t1", "a", "a"), moveCard(columns, "t9", "a", "b"),
                                    moveCard(columns, "t1", "missing", "b")})
        EXPECT_TRUE(same.isSharedWith(columns));
}

TEST(BoardColumnsRule, StatusesAndOrderFollowTheIds)
{
    TaskColumns columns{{"a", {boardRulesTask("t1")}}, {"b", {boardRulesTask("t2"), boardRulesTask("t1")}}};
    const TaskColumns done = withCardStatus(columns, "t1", TaskStatus::done);
    EXPECT_EQ(done[0].cards[0]->status, TaskStatus::done);
    EXPECT_EQ(done[1].cards[1]->status, TaskStatus::done);
    EXPECT_EQ(done[1].cards[0]->status, TaskStatus::todo);
    EXPECT_EQ(columns[0].cards[0]->status, TaskStatus::todo) << "the input's tasks are not written";
    EXPECT_EQ(withCardStatus(columns, "t9", TaskStatus::done), columns);

    const QHash<QString, Task> byId{{"a", boardRulesTask("a")}, {"c", boardRulesTask("c")}};
    EXPECT_EQ(boardRulesIds(inBoardOrder({"c", "b", "a"}, byId)), (QStringList{"c", "a"}));
}

TEST(GoalBoardRule, ChildrenFallIntoTheirFirstPlaceAndTheBusiestGroupWins)
{
    const StageGroup release = boardRulesGroup("release", {"plan", "ship"}, {"ship"});
    const StageGroup ops = boardRulesGroup("ops", {"x"}, {});
    const StageGroup other = boardRulesGroup("other", {"y"}, {});
    const QList<GoalChild> children{
        {boardRulesTask("c1"), {}, {{"ops", "x", false}, {"release", "ship", true}, {"release", "plan", false}}},
        {boardRulesTask("c2"), {}, {{"release", "gone", false}, {"release", "plan", false}}},
        {boardRulesTask("c3"), {}, {{"release", "plan", false}}},
        {boardRulesTask("c4"), {}, {}},
    };
    const TaskColumns columns = goalChildColumns(children, release);
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(boardRulesIds(columns[0].cards), QStringList{"c3"}) << "c2's first place names no stage of the group";
    EXPECT_EQ(boardRulesIds(columns[1].cards), QStringList{"c1"});

    EXPECT_EQ(busiestGroup(children, {ops, release, other}).key, QStringLiteral("release"));
    EXPECT_EQ(busiestGroup({}, {other, ops}).key, QStringLiteral("other"));
    const QList<GoalChild> tied{{boardRulesTask("a"), {}, {{"ops", "x", false}, {"other", "y", false}}}};
    EXPECT_EQ(busiestGroup(tied, {release, ops, other}).key, QStringLiteral("ops")) << "a tie keeps the earlier group";
}

} // namespace
} // namespace tolvik
