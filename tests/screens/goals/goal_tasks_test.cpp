#include "screens/goals/goal_tasks.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "models/stage_board/goal_task_rules.h"
#include "models/stage_board/board_columns.h"
#include "providers/goals/goals_notifier.h"
#include "providers/stages/stages_state.h"
#include "providers/state/state_container.h"
#include "tasks/stage_routes.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/panels/panel_route.h"
#include "widgets/common/keyed_list.h"
#include "widgets/stages/stage_board.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/app_segmented.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

StageGroup goalTasksGroup(const char* key, const char* name, QStringList stages, QStringList appliesTo = {"task"})
{
    StageGroup group;
    group.key = QString::fromLatin1(key);
    group.name = QString::fromLatin1(name);
    group.appliesTo = std::move(appliesTo);
    for (const QString& stage : stages)
        group.stages.append({stage, stage.toUpper()});
    return group;
}

GoalChild goalTasksChild(const char* id, QList<ChildStage> stages = {})
{
    GoalChild child;
    child.task.edit().id = QString::fromLatin1(id);
    child.stages = std::move(stages);
    return child;
}

TEST(GoalTaskRules, PillsNameTheStageInItsGroupElseShowTheKeys)
{
    const StageGroup delivery = goalTasksGroup("delivery", "Delivery", {"plan", "build"});
    const QHash<QString, StageGroup> byKey{{delivery.key, delivery}};
    const GoalChild child = goalTasksChild(
        "t1", {{"delivery", "build", false}, {"delivery", "gone", true}, {"docs_flow", "draft", false}});
    EXPECT_EQ(goalChildPills(child, byKey),
              (QList<GoalChildPill>{{"BUILD", "Delivery", false}, {"gone", "Delivery", true}, {"draft", "docs_flow", false}}));
}

TEST(GoalTaskRules, ProgressCountsWhatWasNotDropped)
{
    struct Case
    {
        qint64 total, done, dropped;
        std::optional<QString> text;
    };
    for (const Case& c : {Case{3, 0, 3, std::nullopt}, Case{5, 2, 1, QStringLiteral("2/4")}, Case{0, 0, 0, std::nullopt}}) {
        GoalProgress progress;
        progress.total = c.total;
        progress.done = c.done;
        progress.dropped = c.dropped;
        EXPECT_EQ(goalChildProgressText(progress), c.text) << c.total << "/" << c.dropped;
    }
    GoalProgress none;
    EXPECT_EQ(goalChildProgressShare(none), 0.0);
    none.percent = 40;
    EXPECT_DOUBLE_EQ(goalChildProgressShare(none), 0.4);
}

TEST(GoalTaskRules, OnlyPlainTasksAndTaskPipelinesCount)
{
    GoalChild strategy = goalTasksChild("s1");
    strategy.task.edit().planningRole = TaskPlanningRole::strategy;
    const QList<GoalChild> shown = goalTaskChildren({goalTasksChild("t1"), strategy, goalTasksChild("t2")});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(1).task->id, QStringLiteral("t2"));

    const QList<StageGroup> groups = goalTaskGroups(
        {goalTasksGroup("docs", "Docs", {"a"}, {"document"}), goalTasksGroup("delivery", "Delivery", {"plan"})});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().key, QStringLiteral("delivery"));
}

TEST(GoalTaskRules, FourChildrenOfWhichThreeHaveAPlaceLeaveOneOutside)
{
    const StageGroup delivery = goalTasksGroup("delivery", "Delivery", {"plan", "build"});
    const QList<GoalChild> children{goalTasksChild("t1", {{"delivery", "plan", false}}),
                                    goalTasksChild("t2", {{"delivery", "build", false}}),
                                    goalTasksChild("t3", {{"delivery", "plan", false}}),
                                    goalTasksChild("t4", {{"delivery", "nowhere", false}})};
    EXPECT_EQ(goalChildrenOutside(children, delivery), 1);
    EXPECT_EQ(goalMoveFailure(QStringLiteral("Write copy"), delivery, QStringLiteral("build")),
              QStringLiteral("Couldn't move \"Write copy\" to BUILD. It is back where it was."));
}

// Ada's goal "Grow revenue" in Acme with plain tasks and a strategy under it.
class GoalTasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        putTask("g-rev", "Grow revenue", {{"planning_role", "goal"}, {"horizon", "quarter"}});
        putTask("s-annual", "Annual plans", {{"planning_role", "strategy"}, {"parent_ids", Json::array({"g-rev"})}});
        for (const char* id : {"t-copy", "t-price", "t-mail", "t-faq"})
            putTask(id, id, {{"parent_ids", Json::array({"g-rev"})}});
    }

    devbackend::Store& store() { return process.backend()->store(); }
    GoalsNotifier& goals() { return window.state().read(goalsProvider); }
    void putTask(const char* id, const char* title, Json extra)
    {
        Json row{{"id", id}, {"title", title}, {"status", "todo"}, {"priority", "medium"}, {"visibility", "team"},
                 {"team_id", acme.toStdString()}, {"created_by", me.toStdString()},
                 {"created_at", "2026-01-02T09:00:00Z"}, {"updated_at", "2026-01-02T09:00:00Z"}};
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        devbackend::standInPutTask(store(), std::move(row));
    }
    GoalTasks* makeSection()
    {
        test::waitForTask(goals().loadGoal(QStringLiteral("g-rev")));
        GoalTasks::Options options;
        options.replace = [this](const QString& location) { replaced.append(location); };
        auto* section = new GoalTasks(window.state(), QStringLiteral("g-rev"), std::move(options), &snacks.window);
        section->resize(900, 560);
        section->show();
        return section;
    }
    // Three children in "delivery" and one in "release"; the places travel on the task rows.
    void withPipelines()
    {
        devbackend::standInSeedStagePipelines(store(), acme);
        const auto place = [](const char* group, const char* stage) {
            return Json{{"stages", Json::array({Json{{"group_key", group}, {"stage", stage}, {"is_terminal", false}}})},
                        {"parent_ids", Json::array({"g-rev"})}};
        };
        for (const char* id : {"t-copy", "t-price", "t-mail"})
            putTask(id, id, place("delivery", "plan"));
        putTask("t-faq", "t-faq", place("release", "draft"));
    }
    const GoalDetail* detail() { return goals().state().detail(QStringLiteral("g-rev")); }
    QString snackText() const { return snacks.snacks->currentText(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString me;
    QString acme;
    QStringList replaced;
};

TEST_F(GoalTasksTest, WithoutATaskPipelineOnlyTheListShowsItsPlainTasks)
{
    GoalTasks* section = makeSection();
    // The workspace's pipelines have been read (there are none) and the children listed.
    StagesNotifier& stages = window.state().read(stagesProvider);
    ASSERT_TRUE(test::pumpUntil([&] {
        return stages.state().groupsByTeam.contains(acme) && !stages.isLoading(acme) && section->listedIds().size() == 4;
    }));
    test::drainEvents();
    section->setView(GoalTasks::View::board);
    EXPECT_EQ(section->view(), GoalTasks::View::list) << "no pipeline, no board";
    EXPECT_EQ(section->viewSwitch(), nullptr);
    EXPECT_EQ(section->header()->countText(), QStringLiteral("4")) << "the strategy is neither counted nor listed";
    EXPECT_EQ(section->listedIds(), (QStringList{"t-copy", "t-price", "t-mail", "t-faq"}));
    EXPECT_FALSE(section->loadMoreButton()->isVisible()) << "no next page";

    auto* row = dynamic_cast<AppInteraction*>(section->list()->rowForKey(QStringLiteral("goal-child-t-price"))
                                                  ->findChild<QWidget*>(QStringLiteral("goal-child-t-price")));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    QTest::mouseClick(section->openAsTaskButton(), Qt::LeftButton);
    EXPECT_EQ(replaced, (QStringList{"/tasks/t-price", "/tasks/g-rev"}));
}

TEST_F(GoalTasksTest, TheBoardShowsTheBusiestPipelineAndAFailedMoveGoesBack)
{
    withPipelines();
    GoalTasks* section = makeSection();
    ASSERT_TRUE(test::pumpUntil([&] { return section->viewSwitch() != nullptr; })) << "the pipelines load once shown";
    section->setView(GoalTasks::View::board);
    ASSERT_EQ(section->view(), GoalTasks::View::board);
    ASSERT_TRUE(section->shownGroup());
    EXPECT_EQ(section->shownGroup()->key, QStringLiteral("delivery")) << "three children in delivery, one in release";
    EXPECT_EQ(section->stageBoard()->columnOf(QStringLiteral("t-copy")), QStringLiteral("plan"));
    EXPECT_TRUE(section->outsideLabel()->isVisible());
    EXPECT_EQ(section->outsideLabel()->text(), QStringLiteral("1 not in this pipeline"));

    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/stages"),
                                     devbackend::ScriptedAnswer::json(409, Json{{"error", "gate closed"}}));
    const Task copy = detail()->children.first().task;
    test::waitForTask(section->move(copy, QStringLiteral("plan"), QStringLiteral("build")));
    EXPECT_EQ(section->stageBoard()->columnOf(QStringLiteral("t-copy")), QStringLiteral("plan")) << "back where it was";
    EXPECT_TRUE(section->stageBoard()->inputs().highlighted.contains(QStringLiteral("t-copy")));
    EXPECT_EQ(snackText(), QStringLiteral("Couldn't move \"t-copy\" to Build. It is back where it was."));

    QCoro::Task<void> again = section->move(copy, QStringLiteral("plan"), QStringLiteral("build"));
    EXPECT_FALSE(section->failedIds().contains(QStringLiteral("t-copy"))) << "a new move clears the outline at once";
    EXPECT_EQ(section->stageBoard()->columnOf(QStringLiteral("t-copy")), QStringLiteral("build"));
    test::waitForTask(std::move(again));
    EXPECT_EQ(section->stageBoard()->columnOf(QStringLiteral("t-copy")), QStringLiteral("build"));

    section->chooseGroup(QStringLiteral("release"));
    EXPECT_EQ(section->stageBoard()->columnOf(QStringLiteral("t-faq")), QStringLiteral("draft"));
    EXPECT_EQ(section->outsideLabel()->text(), QStringLiteral("3 not in this pipeline"));
}

TEST_F(GoalTasksTest, UnlinkingInThePickerDropsTheRowAtOnceAndARefusalPutsItBack)
{
    GoalTasks* section = makeSection();
    spawn(section->openAddTask(), "test add task");
    TaskLinkPickerBody* picker = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (PanelRoute* route : PanelRoute::openRoutes(&snacks.window))
            picker = dynamic_cast<TaskLinkPickerBody*>(route->findChild<QWidget*>(QStringLiteral("taskLinkPicker")));
        return picker != nullptr;
    }));
    EXPECT_EQ(picker->titleText(), QStringLiteral("Add task"));
    EXPECT_TRUE(picker->isLinked(QStringLiteral("t-price")));

    // The refusal waits for the fake clock: answered at once, it could put the row back within
    // the same turn of the loop that dropped it, before any check saw it gone.
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json{{"error", "boom"}});
    refused.delayMs = 200;
    process.backend()->overrideRoute("PATCH", QStringLiteral("/api/v1/tasks/t-price/hierarchy"), refused);
    picker->pick(QStringLiteral("t-price"));
    EXPECT_EQ(section->listedIds(), (QStringList{"t-copy", "t-price", "t-mail", "t-faq"})) << "the render is a turn away";
    ASSERT_TRUE(test::pumpUntil([&] { return section->listedIds().size() == 3; })) << "gone at once";
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(50);
        return section->listedIds().size() == 4;
    }));
    EXPECT_EQ(section->listedIds(), (QStringList{"t-copy", "t-price", "t-mail", "t-faq"})) << "back in its place";
    EXPECT_EQ(snackText(), QStringLiteral("Couldn't remove \"t-price\" from this goal."));
}

} // namespace
} // namespace tolvik
