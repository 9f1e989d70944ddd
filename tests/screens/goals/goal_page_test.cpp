#include "screens/goals/goal_page.h"
#include "screens/tasks/editor/task_editor_views.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "models/sharing/access_level.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/state_container.h"
#include "screens/goals/goal_overview.h"
#include "screens/goals/goal_tasks.h"
#include "screens/goals/strategy_sections.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/feature_layout/section_page_header.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/text/app_input.h"
#include "tasks/entity_draft_routes.h"
#include "screens/history/task_history_panel.h"
#include "widgets/history/doc_history_list.h"
#include "widgets/tasks/editor/task_version_preview.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

TEST(GoalPageRules, EditRightKindLineAndPrompts)
{
    Task task;
    task.edit().createdBy = QStringLiteral("u-ada");
    EXPECT_TRUE(goal_page::canEdit(task, QStringLiteral("u-ada")));
    EXPECT_FALSE(goal_page::canEdit(task, QStringLiteral("u-bo")));
    TaskAssignment bo;
    bo.actorId = QStringLiteral("u-bo");
    task.edit().questTeam = {bo};
    EXPECT_TRUE(goal_page::canEdit(task, QStringLiteral("u-bo"))) << "on the team";
    task.edit().canEdit = false;
    EXPECT_FALSE(goal_page::canEdit(task, QStringLiteral("u-ada"))) << "the server's verdict wins";

    Goal goal;
    goal.planningRole = GoalRole::strategy;
    EXPECT_EQ(goal_page::kindLine(goal), QStringLiteral("Company \u00b7 strategy"));
    goal.planningRole = std::nullopt;
    goal.horizon = GoalHorizon::quarter;
    goal.planning.kind = GoalKind::main;
    goal.groups = {GoalGroupRef{QStringLiteral("g1"), QStringLiteral("Design"), std::nullopt}};
    EXPECT_EQ(goal_page::kindLine(goal), QStringLiteral("Design \u00b7 Quarter goal \u00b7 Main"));

    EXPECT_EQ(goal_page::shownTitle(goal), QStringLiteral("Untitled"));
    EXPECT_EQ(goal_page::askPrompt(goal), QStringLiteral("About \"this goal\": "));
    EXPECT_EQ(goal_page::planningPrompt(goal, false, QStringLiteral("strategy")),
              QStringLiteral("I want to suggest a strategy for \"this goal\"."));
    EXPECT_EQ(goal_page::accessTarget(goal).title, QStringLiteral("Untitled"));
    EXPECT_TRUE(goal_page::accessTarget(goal).offersPlan);
}

// Ada's goals in Acme, some made by Bo.
class GoalPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        installTaskEditorViews(window.state());
        me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        process.backend()->addTeamMember(acme, bo.userId, QStringLiteral("member"));
    }
    void putGoal(const char* id, const char* title, Json extra = Json::object())
    {
        Json row{{"id", id}, {"title", title}, {"status", "todo"}, {"visibility", "team"},
                 {"team_id", acme.toStdString()}, {"created_by", me.toStdString()}, {"planning_role", "goal"},
                 {"horizon", "quarter"}, {"start_date", "2026-01-01"}, {"due_date", "2026-03-31"}};
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        devbackend::standInPutTask(process.backend()->store(), std::move(row));
    }
    GoalPageScreen* makePage(const char* id)
    {
        GoalPageScreen::Options options;
        options.go = [this](const QString& location) { went.append(location); };
        options.back = [this](const QString& fallback) { backs.append(fallback); };
        auto* page = new GoalPageScreen(window.state(), QString::fromLatin1(id), std::move(options), &snacks.window);
        page->resize(900, 700);
        page->show();
        return page;
    }
    bool shown(GoalPageScreen* page) { return page->shownBody() && page->tabs() != nullptr; }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::DevBackendAccount bo = process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString me;
    QString acme;
    QStringList went;
    QStringList backs;
};

TEST_F(GoalPageTest, EachRoleHasItsBody)
{
    putGoal("g-rev", "Grow revenue");
    putGoal("s-annual", "Annual plans", {{"planning_role", "strategy"}, {"parent_ids", Json::array({"g-rev"})}});
    putGoal("m-launch", "Launch", {{"planning_role", "milestone"}, {"parent_ids", Json::array({"g-rev"})}});

    GoalPageScreen* page = makePage("g-rev");
    EXPECT_EQ(page->shownBody(), page->skeleton()) << "loading";
    ASSERT_TRUE(test::pumpUntil([&] { return page->tabs() != nullptr; }));
    EXPECT_NE(page->summary(), nullptr);
    QStringList labels;
    for (AppTabTrigger* trigger : page->tabs()->triggers())
        labels.append(trigger->label());
    EXPECT_EQ(labels, (QStringList{"Overview", "Strategies 1", "Work 0"})) << "zero counts are shown too";
    EXPECT_EQ(page->header()->plainTitle(), QStringLiteral("Company goals / Grow revenue"));
    EXPECT_EQ(page->kindLineLabel()->text(), QStringLiteral("Company \u00b7 Quarter goal"));

    page->setTab(GoalPageScreen::Tab::work);
    EXPECT_EQ(page->bodyOrder(), (QStringList{"goal-tabs", "goal-projects", "goal-tasks"}));

    page->setGoalId(QStringLiteral("s-annual"));
    EXPECT_EQ(page->tab(), GoalPageScreen::Tab::overview) << "another goal starts on Overview";
    ASSERT_TRUE(test::pumpUntil([&] { return page->strategySections() != nullptr; }));
    EXPECT_EQ(page->tabs(), nullptr);
    EXPECT_EQ(page->summary(), nullptr);
    EXPECT_EQ(page->bodyOrder(), (QStringList{"strategy-sections", "goal-tasks"}));

    page->setGoalId(QStringLiteral("m-launch"));
    ASSERT_TRUE(test::pumpUntil([&] { return page->teamSection() != nullptr; }));
    EXPECT_EQ(page->tabs(), nullptr);
    EXPECT_EQ(page->summary(), nullptr);
    EXPECT_EQ(page->bodyOrder(), (QStringList{"goal-tasks", "goal-team"}));
}

TEST_F(GoalPageTest, SomeoneElsesGoalIsSuggestedToAndReadOnly)
{
    putGoal("g-bo", "", {{"created_by", bo.userId.toStdString()}});
    GoalPageScreen* page = makePage("g-bo");
    ASSERT_TRUE(test::pumpUntil([&] { return page->tabs() != nullptr; }));
    EXPECT_FALSE(page->canEdit());
    EXPECT_FALSE(page->titleField()->input()->isEditable());
    EXPECT_EQ(page->header()->title(), QStringLiteral("Untitled"));
    EXPECT_EQ(page->askPromptShown(), QStringLiteral("About \"this goal\": "));
    page->setTab(GoalPageScreen::Tab::strategies);
    bool suggests = false;
    for (QLabel* label : page->content()->findChildren<QLabel*>())
        suggests = suggests || label->text() == QLatin1String("Suggest a strategy");
    for (AppButton* button : page->content()->findChildren<AppButton*>())
        suggests = suggests || button->label() == QLatin1String("Suggest a strategy");
    EXPECT_TRUE(suggests);
}

TEST_F(GoalPageTest, AFailedReadOffersRetryAndAGoneGoalIsNotFound)
{
    putGoal("g-rev", "Grow revenue");
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/goals/g-rev"),
                                     devbackend::ScriptedAnswer::json(409, Json{{"error", "busy"}}));
    GoalPageScreen* page = makePage("g-rev");
    ASSERT_TRUE(test::pumpUntil([&] { return page->shownBody() == page->loadError(); }));
    EXPECT_TRUE(page->loadError()->titleLabel()->text().startsWith(QStringLiteral("Couldn't load the goal: ")));
    auto* retry = page->loadError()->findChild<AppButton*>(QStringLiteral("goal-retry"));
    ASSERT_TRUE(retry);
    retry->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return page->tabs() != nullptr && page->shownBody() != page->loadError(); }));

    GoalPageScreen* gone = makePage("g-none");
    ASSERT_TRUE(test::pumpUntil([&] { return gone->shownBody() == gone->notFound(); }));
    EXPECT_EQ(gone->header()->title(), QStringLiteral("Goal"));
    auto* back = gone->notFound()->findChild<AppButton*>(QStringLiteral("goal-back-to-goals"));
    ASSERT_TRUE(back);
    back->activate();
    EXPECT_EQ(backs, QStringList{QStringLiteral("/goals")});
}

TEST_F(GoalPageTest, TheHistoryDocksWhenWideAVersionReplacesTheContentAndAnotherGoalClosesIt)
{
    putGoal("g-rev", "Grow revenue");
    putGoal("g-two", "Hire");
    devbackend::standInRecordEntityVersion(process.backend()->store(), QStringLiteral("TASK_g-rev"),
                                           Json{{"id", "v1"}, {"type", "version"}, {"version_number", 1},
                                                {"snapshot", {{"title", "Grow"}, {"description", "Old why"}}},
                                                {"timestamp", "2025-03-04T10:00:00Z"}});
    snacks.window.resize(1500, 800);
    GoalPageScreen* page = makePage("g-rev");
    page->resize(1500, 800);
    ASSERT_TRUE(test::pumpUntil([&] { return page->tabs() != nullptr; }));
    auto* toggle = page->header()->findChild<AppIconButton*>(QStringLiteral("goal-history"));
    ASSERT_NE(toggle, nullptr);
    toggle->activate();
    ASSERT_NE(page->historyPanel(), nullptr);
    EXPECT_TRUE(page->historyPanel()->docked());
    DocHistoryList* list = page->historyPanel()->history()->list();
    ASSERT_TRUE(test::pumpUntil([&] { return list->rows().size() == 1; }));
    EXPECT_EQ(page->historyPanel()->history()->entityKey(), QStringLiteral("TASK_g-rev"));

    Q_EMIT list->previewRequested(list->inputs().entries[0]);
    ASSERT_NE(page->versionPreview(), nullptr);
    EXPECT_EQ(page->versionPreview()->objectName(), QStringLiteral("goal-preview-v1"));
    EXPECT_EQ(page->versionPreviewBar()->text(), QStringLiteral("Viewing version 1"));
    EXPECT_EQ(page->shownBody()->objectName(), QStringLiteral("goal-preview")) << "banners, title and body step aside";
    page->versionPreviewBar()->exitButton()->activate();
    EXPECT_EQ(page->shownBody(), page->pageBody());

    Q_EMIT list->previewRequested(list->inputs().entries[0]);
    page->setTab(GoalPageScreen::Tab::work);
    page->setGoalId(QStringLiteral("g-two"));
    EXPECT_EQ(page->tab(), GoalPageScreen::Tab::overview);
    EXPECT_FALSE(page->historyOpen());
    EXPECT_FALSE(page->previewEntry().has_value());
    EXPECT_EQ(page->historyPanel(), nullptr);
}

TEST_F(GoalPageTest, NarrowTheHistoryIsInTheMenuAndTakesThePageUntilClosed)
{
    putGoal("g-rev", "Grow revenue");
    devbackend::standInRecordEntityVersion(process.backend()->store(), QStringLiteral("TASK_g-rev"),
                                           Json{{"id", "v1"}, {"type", "version"}, {"version_number", 1},
                                                {"snapshot", {{"title", "Grow"}, {"description", "Old why"}}},
                                                {"timestamp", "2025-03-04T10:00:00Z"}});
    snacks.window.resize(600, 800);
    GoalPageScreen* page = makePage("g-rev");
    page->resize(600, 800);
    ASSERT_TRUE(test::pumpUntil([&] { return page->tabs() != nullptr; }));
    EXPECT_EQ(page->header()->findChild<AppIconButton*>(QStringLiteral("goal-history")), nullptr) << "in the menu";
    EXPECT_NE(page->header()->findChild<AppIconButton*>(QStringLiteral("goal-actions")), nullptr);

    page->toggleHistory();
    ASSERT_NE(page->historyPanel(), nullptr);
    EXPECT_FALSE(page->historyPanel()->docked());
    DocHistoryList* list = page->historyPanel()->history()->list();
    ASSERT_TRUE(test::pumpUntil([&] { return list->rows().size() == 1; }));
    Q_EMIT list->previewRequested(list->inputs().entries[0]);
    EXPECT_TRUE(page->historyPanel()->isVisible());
    EXPECT_FALSE(page->pageBody()->isVisible()) << "only the panel shows";

    page->historyPanel()->closeButton()->activate();
    test::drainEvents();
    EXPECT_FALSE(page->historyOpen());
    EXPECT_FALSE(page->previewEntry().has_value());
    EXPECT_EQ(page->shownBody(), page->pageBody());
    EXPECT_TRUE(page->pageBody()->isVisible());
}

} // namespace
} // namespace tolvik
