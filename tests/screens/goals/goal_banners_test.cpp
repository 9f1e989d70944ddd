#include "screens/goals/goal_banners.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "http_message.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/state_container.h"
#include "screens/goals/goal_decision_sheet.h"
#include "services/goals/goals_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/tasks/row/task_follow_button.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task goalBannersTask(const QString& createdBy, QList<TaskAssignment> team)
{
    TaskData data;
    data.id = QStringLiteral("g-1");
    data.title = QStringLiteral("Grow revenue");
    data.createdBy = createdBy;
    data.questTeam = std::move(team);
    return Task(std::move(data));
}

TaskAssignment goalBannersAssignment(const QString& actorId, std::optional<QString> userName)
{
    TaskAssignment assignment;
    assignment.actorId = actorId;
    assignment.userName = std::move(userName);
    return assignment;
}

TEST(GoalBannerRules, TheProposerIsTheCreatorsAssignmentElseTheOwnerElseSomeone)
{
    struct Case
    {
        const char* what;
        QList<TaskAssignment> team;
        QList<GoalNamedRef> reviewers;
        QString expected;
    };
    const QList<Case> cases{
        {"creator named", {goalBannersAssignment("u-bo", "Bo"), goalBannersAssignment("u-ada", "Ada")}, {},
         QStringLiteral("Proposed by Ada")},
        {"creator unnamed: the owner", {goalBannersAssignment("u-ada", std::nullopt), goalBannersAssignment("u-bo", "Bo")},
         {}, QStringLiteral("Proposed by Bo")},
        {"nobody named", {goalBannersAssignment("u-bo", QString())}, {}, QStringLiteral("Proposed by someone")},
        {"two reviewers, one blank", {},
         {GoalNamedRef{"r1", "Cy"}, GoalNamedRef{"r2", ""}, GoalNamedRef{"r3", "Di"}},
         QStringLiteral("Proposed by someone · goes to Cy, Di")},
    };
    for (const Case& c : cases) {
        GoalDetail detail;
        detail.goal.task = goalBannersTask(QStringLiteral("u-ada"), c.team);
        detail.reviewers = c.reviewers;
        EXPECT_EQ(goalProposalMessage(detail), c.expected) << c.what;
    }
}

TEST(GoalBannerRules, OnlyMilestonesAndProjectsStayOffThePlanningChain)
{
    EXPECT_TRUE(sharesPlanningChain(std::nullopt));
    EXPECT_TRUE(sharesPlanningChain(GoalRole::goal));
    EXPECT_TRUE(sharesPlanningChain(GoalRole::strategy));
    EXPECT_FALSE(sharesPlanningChain(GoalRole::milestone));
    EXPECT_FALSE(sharesPlanningChain(GoalRole::project));
}

// Ada's window over the stand-in, with Bo reviewing the "design" group.
class GoalBannersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        process.backend()->addTeamMember(acme, bo.userId, QStringLiteral("member"));
        devbackend::standInSetGoalGroups(
            store(), acme,
            Json::array({Json{{"id", "design"}, {"name", "Design"}, {"reviewer_ids", Json::array({bo.userId.toStdString()})}}}));
    }

    devbackend::Store& store() { return process.backend()->store(); }
    GoalsNotifier& goals() { return window.state().read(goalsProvider); }

    void putGoal(const char* id, const char* title, Json extra = Json::object())
    {
        Json row{{"id", id}, {"title", title}, {"status", "todo"}, {"visibility", "team"},
                 {"team_id", acme.toStdString()}, {"created_by", me.toStdString()}, {"planning_role", "goal"},
                 {"horizon", "quarter"}, {"start_date", "2026-01-01"}, {"due_date", "2026-03-31"},
                 {"groups", Json::array()}, {"draft", false}};
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        devbackend::standInPutTask(store(), std::move(row));
    }
    Goal held(const char* id)
    {
        test::waitForTask(goals().loadGoal(QString::fromLatin1(id)));
        const std::optional<Goal> goal = goals().heldGoal(QString::fromLatin1(id));
        EXPECT_TRUE(goal.has_value());
        return goal.value_or(Goal());
    }
    QString snackText() const { return snacks.snacks->currentText(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::DevBackendAccount bo = process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString me;
    QString acme;
};

TEST_F(GoalBannersTest, ADraftWithoutATitleCannotBePublished)
{
    putGoal("g-blank", "   ", {{"draft", true}});
    auto* banner = new GoalDraftBanner(window.state(), held("g-blank"), &snacks.window);
    EXPECT_EQ(banner->message(), QStringLiteral("Draft · only you can see it. Give it a title to publish it."));
    EXPECT_FALSE(banner->publishButton()->interactionEnabled());
    test::waitForTask(banner->publish());
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/goals/g-blank/publish")).isEmpty())
        << "publishing is the button's; a blank title is never sent";
}

TEST_F(GoalBannersTest, PublishingTellsWhetherTheDraftWentForReview)
{
    struct Case
    {
        const char* id;
        Json groups;
        QString told;
    };
    const QList<Case> cases{
        {"g-reviewed", Json::array({Json{{"id", "design"}, {"name", "Design"}}}), QStringLiteral("Sent for review")},
        {"g-open", Json::array(), QStringLiteral("Published")},
    };
    for (const Case& c : cases) {
        putGoal(c.id, "Grow revenue", {{"draft", true}, {"groups", c.groups}});
        auto* banner = new GoalDraftBanner(window.state(), held(c.id), &snacks.window);
        EXPECT_EQ(banner->message(), QStringLiteral("Draft · only you can see it."));
        ASSERT_TRUE(banner->publishButton()->interactionEnabled());
        banner->publishButton()->activate();
        banner->publishButton()->activate();
        EXPECT_TRUE(banner->isBusy());
        ASSERT_TRUE(test::pumpUntil([&] { return snackText() == c.told; })) << c.id << ": " << snackText().toStdString();
        EXPECT_FALSE(banner->isBusy());
        EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/goals/") + QString::fromLatin1(c.id)
                                                    + QStringLiteral("/publish"))
                      .size(),
                  1)
            << c.id;
        EXPECT_FALSE(goals().heldGoal(QString::fromLatin1(c.id))->draft) << "the held goal is published";
        snacks.snacks->clear();
        delete banner;
    }
}

TEST_F(GoalBannersTest, TheReviewButtonsNeedTheRightAndOpenTheSheetWithTheirDecision)
{
    GoalDetail detail;
    detail.goal.task = goalBannersTask(me, {});
    auto* without = new GoalProposalBanner(window.state(), detail, &snacks.window);
    EXPECT_EQ(without->reviewButton(GoalReviewDecision::approve), nullptr);
    EXPECT_EQ(without->reviewButton(GoalReviewDecision::decline), nullptr);

    detail.canReview = true;
    auto* banner = new GoalProposalBanner(window.state(), detail, &snacks.window);
    ASSERT_TRUE(banner->reviewButton(GoalReviewDecision::approve));
    EXPECT_EQ(banner->reviewButton(GoalReviewDecision::approve)->variant(), AppButtonVariant::primary);
    EXPECT_EQ(banner->reviewButton(GoalReviewDecision::changes)->label(), QStringLiteral("Ask for changes"));
    banner->reviewButton(GoalReviewDecision::decline)->activate();
    GoalDecisionSheet* sheet = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (sheet = snacks.window.findChild<GoalDecisionSheet*>()) != nullptr; }));
    EXPECT_EQ(sheet->title(), QStringLiteral("Review \"Grow revenue\""));
    EXPECT_EQ(sheet->choice(), 2) << "Decline is chosen";
    EXPECT_FALSE(sheet->submitButton()->interactionEnabled()) << "a reason is asked for";
    QPointer<PanelRoute> route(PanelRoute::of(sheet));
    sheet->cancelButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !route || route->isFinished(); }));
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/goals/g-1/review")).isEmpty());
}

TEST_F(GoalBannersTest, ARefusedReviewKeepsTheSheetOpenAndSaysWhy)
{
    putGoal("g-mine", "Grow revenue");
    GoalDetail detail;
    detail.goal = held("g-mine");
    detail.canReview = true;
    auto* banner = new GoalProposalBanner(window.state(), detail, &snacks.window);
    banner->reviewButton(GoalReviewDecision::approve)->activate();
    GoalDecisionSheet* sheet = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (sheet = snacks.window.findChild<GoalDecisionSheet*>()) != nullptr; }));
    sheet->field(QStringLiteral("reason"))->setText(QStringLiteral("  ship it "));
    sheet->submitButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet->isSubmitting(); }));
    const QList<devbackend::HttpRequest> sent = process.backend()->requestsTo(QStringLiteral("/api/v1/goals/g-mine/review"), "POST");
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent.first().body.toStdString());
    EXPECT_EQ(body.value("decision", ""), "approve");
    EXPECT_EQ(body.value("reason", ""), "ship it");
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Couldn't send your review of"))) << snackText().toStdString();
    EXPECT_FALSE(PanelRoute::of(sheet)->isFinished()) << "not a proposal: refused, the sheet stays";
}

TEST_F(GoalBannersTest, AnOwnerLockedGoalShowsItsReasonAndCannotBeToggled)
{
    putGoal("g-owned", "Grow revenue", {{"follow_locked_by", "owner"}, {"following", true}});
    auto* follow = new GoalFollowButton(window.state(), held("g-owned"), me, &snacks.window);
    EXPECT_EQ(follow->button()->objectName(), QStringLiteral("goal-follow"));
    EXPECT_TRUE(follow->button()->isLocked());
    EXPECT_EQ(follow->button()->label(), QStringLiteral("Following: You own this, so you follow it"));
    QSignalSpy asked(follow->button(), &TaskFollowButton::toggleRequested);
    QTest::mouseClick(follow->button(), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 0);
}

TEST_F(GoalBannersTest, TwoQuickFollowPressesSendOneRequestAndShowTheNewStateAtOnce)
{
    // Bo's goal: Ada neither owns nor is assigned to it, so she may follow it.
    putGoal("g-follow", "Grow revenue", {{"created_by", bo.userId.toStdString()}});
    const Goal goal = held("g-follow");
    ASSERT_FALSE(goal.following);
    ASSERT_FALSE(goal.roomId.has_value());
    auto* follow = new GoalFollowButton(window.state(), goal, me, &snacks.window);
    EXPECT_FALSE(follow->shownFollowing());
    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/tasks/g-follow"));
    spawn(follow->toggle(false), "test follow");
    spawn(follow->toggle(false), "test follow again");
    EXPECT_TRUE(follow->isBusy());
    EXPECT_TRUE(follow->shownFollowing()) << "the pending value shows at once";
    EXPECT_TRUE(follow->button()->isBusy());
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() >= 1; }));
    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return !follow->isBusy(); }));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/g-follow/follow"), "POST").size(), 1);
    EXPECT_FALSE(follow->pending().has_value()) << "back to the watched state";
    const std::optional<Goal> followed = goals().heldGoal(QStringLiteral("g-follow"));
    ASSERT_TRUE(followed);
    EXPECT_TRUE(followed->following);
    EXPECT_TRUE(followed->roomId.has_value()) << "a goal without a room takes the followed room's id";
}

} // namespace
} // namespace tolvik
