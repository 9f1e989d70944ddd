#include "services/goals/goals_service.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's and Bo's goals clients over the stand-in's own goals routes (nothing scripted).
class GoalsStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        backend()->addTeamMember(acme, bo.account().userId, QStringLiteral("member"));
        devbackend::standInSetGoalGroups(
            store(), acme,
            Json::array({Json{{"id", "design"}, {"name", "Design"},
                              {"reviewer_ids", Json::array({bo.account().userId.toStdString()})}},
                         Json{{"id", "growth"}, {"name", "Growth"}}}));
    }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }
    GoalsService serviceOf(test::TestSession& who)
    {
        return GoalsService(BackendJsonClient(who.session().credentials().currentToken),
                            [&who] { return std::optional<QString>(who.account().userId); }, nullptr,
                            [] { return QStringLiteral("Europe/Berlin"); });
    }
    GoalCreation creation(const QString& title, const QString& key, QStringList groups = {}, bool draft = false)
    {
        GoalCreation out;
        out.title = title;
        out.idempotencyKey = key;
        out.teamId = acme;
        out.draft = draft;
        out.horizon = GoalHorizon::quarter;
        out.startDate = QStringLiteral("2025-04-01");
        out.dueDate = QStringLiteral("2025-06-30");
        out.groupIds = std::move(groups);
        return out;
    }
    static QStringList idsOf(const QList<Goal>& goals)
    {
        QStringList out;
        for (const Goal& goal : goals)
            out.append(goal.id());
        return out;
    }
    int changesTo(const QString& userId, const QString& taskId, const char* action)
    {
        int count = 0;
        for (const auto& [id, entry] : store().inboxAfter(userId, 0, 0, 1000)) {
            const Json data = entry.value("data", Json::object());
            if (entry.value("type", std::string()) == "tasks.changed"
                && data.value("task_id", std::string()) == taskId.toStdString()
                && data.value("action", std::string()) == action)
                ++count;
        }
        return count;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    QString acme;
};

TEST_F(GoalsStandInTest, CreatedGoalsListByPeriodAndGroupWithCountsAndAreToldToTheTeam)
{
    GoalsService goals = serviceOf(ada);
    const Json company = test::waitForTask(goals.createGoalRaw(creation(QStringLiteral("Grow"), QStringLiteral("k1"))));
    const Json again = test::waitForTask(goals.createGoalRaw(creation(QStringLiteral("Grow"), QStringLiteral("k1"))));
    EXPECT_EQ(again["id"], company["id"]) << "a repeated key gives the same goal";
    const Json design =
        test::waitForTask(goals.createGoalRaw(creation(QStringLiteral("Polish"), QStringLiteral("k2"), {QStringLiteral("design")})));
    GoalCreation later = creation(QStringLiteral("Next quarter"), QStringLiteral("k3"));
    later.startDate = QStringLiteral("2025-07-01");
    later.dueDate = QStringLiteral("2025-09-30");
    test::waitForTask(goals.createGoalRaw(later));
    const QString companyId = QString::fromStdString(company["id"].get<std::string>());
    const QString designId = QString::fromStdString(design["id"].get<std::string>());

    const GoalPeriod q2 = goalPeriod(QStringLiteral("2025-05-20"), GoalHorizon::quarter);
    const GoalPage all = test::waitForTask(goals.list(GoalListQuery::period(acme, q2)));
    EXPECT_EQ(idsOf(all.items), (QStringList{companyId, designId})) << "only goals overlapping the quarter";
    ASSERT_TRUE(all.groupCounts);
    EXPECT_EQ(all.groupCounts->value(QStringLiteral("company")), 1);
    EXPECT_EQ(all.groupCounts->value(QStringLiteral("design")), 1);
    const GoalPage onlyDesign = test::waitForTask(goals.list(GoalListQuery::period(acme, q2, QStringLiteral("design"))));
    EXPECT_EQ(idsOf(onlyDesign.items), QStringList{designId});
    EXPECT_EQ(onlyDesign.groupCounts->value(QStringLiteral("company")), 1) << "counts ignore the group filter";
    const GoalPage onlyCompany = test::waitForTask(goals.list(GoalListQuery::period(acme, q2, QStringLiteral("company"))));
    EXPECT_EQ(idsOf(onlyCompany.items), QStringList{companyId});
    ASSERT_EQ(onlyDesign.items.size(), 1);
    EXPECT_EQ(onlyDesign.items.first().groups.first().name, QStringLiteral("Design"));
    EXPECT_EQ(onlyDesign.items.first().planningRole, GoalRole::goal);

    EXPECT_EQ(changesTo(bo.account().userId, companyId, "created"), 1) << "team members hear of it once";

    // Someone outside the team is refused.
    test::TestSession cy{process, process.account(QStringLiteral("cy@example.com"), QStringLiteral("Cy"))};
    GoalsService outsider = serviceOf(cy);
    EXPECT_THROW(test::waitForTask(outsider.list(GoalListQuery::period(acme, q2))), BackendApiException);
}

TEST_F(GoalsStandInTest, DraftsPublishToReviewWhereTheirGroupHasReviewersAndReviewersDecide)
{
    GoalsService adaGoals = serviceOf(ada);
    GoalsService boGoals = serviceOf(bo);
    const Goal plain = Goal::fromJson(test::waitForTask(
        adaGoals.createGoalRaw(creation(QStringLiteral("Plain"), QStringLiteral("d1"), {}, true))));
    const Goal reviewed = Goal::fromJson(test::waitForTask(
        adaGoals.createGoalRaw(creation(QStringLiteral("Reviewed"), QStringLiteral("d2"), {QStringLiteral("design")}, true))));
    EXPECT_TRUE(plain.draft);

    // A draft is its author's alone.
    EXPECT_THROW(test::waitForTask(boGoals.getGoalRaw(plain.id())), BackendApiException);

    const PublishedGoal published = test::waitForTask(adaGoals.publishGoal(plain.id()));
    EXPECT_FALSE(published.proposal);
    EXPECT_FALSE(published.goal.draft);
    const PublishedGoal proposal = test::waitForTask(adaGoals.publishGoal(reviewed.id()));
    EXPECT_TRUE(proposal.proposal);

    const GoalPage mine = test::waitForTask(adaGoals.list(GoalListQuery::proposals(acme, true)));
    EXPECT_EQ(idsOf(mine.items), QStringList{reviewed.id()});
    const GoalPage toReview = test::waitForTask(boGoals.list(GoalListQuery::proposals(acme, false)));
    EXPECT_EQ(idsOf(toReview.items), QStringList{reviewed.id()});
    EXPECT_TRUE(test::waitForTask(adaGoals.list(GoalListQuery::proposals(acme, false))).items.isEmpty())
        << "the author reviews nothing of their own";
    const GoalDetail asReviewer = GoalDetail::fromJson(test::waitForTask(boGoals.getGoalRaw(reviewed.id())));
    EXPECT_TRUE(asReviewer.canReview);
    ASSERT_EQ(asReviewer.reviewers.size(), 1);

    EXPECT_THROW(test::waitForTask(adaGoals.reviewGoal(reviewed.id(), GoalReviewDecision::approve, QString())),
                 BackendApiException);
    test::waitForTask(boGoals.reviewGoal(reviewed.id(), GoalReviewDecision::approve, QStringLiteral("Good")));
    EXPECT_TRUE(test::waitForTask(boGoals.list(GoalListQuery::proposals(acme, false))).items.isEmpty());
    EXPECT_THROW(test::waitForTask(adaGoals.publishGoal(plain.id())), BackendApiException) << "published already";
}

TEST_F(GoalsStandInTest, DetailsPageTheirChildrenAndStrategiesKeepTheirHistory)
{
    GoalsService goals = serviceOf(ada);
    const QString me = ada.account().userId;
    const auto put = [&](const std::string& id, Json extra) {
        Json row{{"id", id}, {"title", id}, {"team_id", acme.toStdString()}, {"created_by", me.toStdString()},
                 {"visibility", "team"}};
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        devbackend::standInPutTask(store(), std::move(row));
    };
    put("g", Json{{"planning_role", "goal"},
                  {"planning", Json{{"metric", Json{{"name", "Revenue"}, {"target", 10}, {"current", 2}}}}}});
    put("s", Json{{"planning_role", "strategy"}, {"parent_ids", Json::array({"g"})}});
    for (int i = 0; i < 120; ++i)
        put("t" + std::to_string(i), Json{{"parent_ids", Json::array({"g"})}, {"status", i < 30 ? "done" : "todo"}});

    const GoalDetail first = GoalDetail::fromJson(test::waitForTask(goals.getGoalRaw(QStringLiteral("g"))));
    EXPECT_EQ(first.children.size(), 100);
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(idsOf(first.strategies), QStringList{QStringLiteral("s")});
    EXPECT_EQ(first.goal.progress.total, 120);
    EXPECT_EQ(first.goal.progress.percent, 25);
    const GoalDetail second = GoalDetail::fromJson(test::waitForTask(goals.getGoalRaw(QStringLiteral("g"), first.nextCursor)));
    EXPECT_EQ(second.children.size(), 20);
    EXPECT_EQ(second.nextCursor, std::nullopt);

    test::waitForTask(goals.recordMetric(QStringLiteral("g"), 7));
    const GoalDetail measured = GoalDetail::fromJson(test::waitForTask(goals.getGoalRaw(QStringLiteral("g"))));
    ASSERT_TRUE(measured.goal.planning.metric);
    EXPECT_EQ(measured.goal.planning.metric->current, 7.0);

    test::waitForTask(goals.recordStrategyResult(QStringLiteral("s"), QStringLiteral("Sign-ups"),
                                                 StrategyInterpretation::supported, QStringLiteral("+12%")));
    test::waitForTask(goals.decideStrategy(QStringLiteral("s"), StrategyDecisionKind::continue_, QStringLiteral("Works")));
    const StrategyHistoryPage history = test::waitForTask(goals.strategyHistory(QStringLiteral("s")));
    ASSERT_EQ(history.items.size(), 2);
    ASSERT_TRUE(history.items.first().decision);
    EXPECT_EQ(history.items.first().decision->decision, StrategyDecisionKind::continue_) << "newest first";
    ASSERT_TRUE(history.items.last().result);
    EXPECT_EQ(history.items.last().result->result, QStringLiteral("+12%"));

    // A goal in the trash is gone; a metric-less goal refuses a reading.
    GoalUpdate update;
    update.clearDueDate = true;
    test::waitForTask(goals.updateGoal(QStringLiteral("s"), update));
    EXPECT_THROW(test::waitForTask(goals.recordMetric(QStringLiteral("s"), 1)), BackendApiException);
    Json trashed = *devbackend::standInTaskRow(store(), QStringLiteral("g"));
    trashed["deleted_at"] = "2026-01-01T00:00:00Z";
    devbackend::standInPutTask(store(), trashed);
    try {
        test::waitForTask(goals.getGoalRaw(QStringLiteral("g")));
        ADD_FAILURE() << "a deleted goal answers 404";
    } catch (const BackendApiException& gone) {
        EXPECT_EQ(gone.status(), 404);
    }
}

// Ada's draft under her team's goal, shared with Bo by a grant: his client lists it under the goal
// and counts it while the grant lives, Cy of the same team never does, and a revoke takes it away.
TEST_F(GoalsStandInTest, ASharedDraftIsAChildOfItsGoalForItsGranteeAloneWhileTheGrantLives)
{
    test::TestSession cy{process, process.account(QStringLiteral("cy@example.com"), QStringLiteral("Cy"))};
    backend()->addTeamMember(acme, cy.account().userId, QStringLiteral("member"));
    const std::string me = ada.account().userId.toStdString();
    devbackend::standInPutTask(store(), Json{{"id", "g"}, {"title", "Launch"}, {"team_id", acme.toStdString()},
                                             {"created_by", me}, {"visibility", "team"}, {"planning_role", "goal"}});
    devbackend::standInPutTask(store(), Json{{"id", "d"}, {"title", "Draft plan"}, {"team_id", acme.toStdString()},
                                             {"created_by", me}, {"visibility", "private"},
                                             {"parent_ids", Json::array({"g"})}});
    const auto childrenFor = [&](test::TestSession& who) {
        GoalsService goals = serviceOf(who);
        const GoalDetail detail = GoalDetail::fromJson(test::waitForTask(goals.getGoalRaw(QStringLiteral("g"))));
        QStringList ids;
        for (const GoalChild& child : detail.children)
            ids.append(child.task->id);
        return std::pair<QStringList, qint64>(ids, detail.goal.progress.total);
    };
    const std::pair<QStringList, qint64> shown(QStringList{QStringLiteral("d")}, 1);
    const std::pair<QStringList, qint64> hidden(QStringList{}, 0);
    EXPECT_EQ(childrenFor(ada), shown);
    EXPECT_EQ(childrenFor(bo), hidden) << "not shared yet";

    store().putShareGrant(Json{{"id", "grant-bo"}, {"resource_type", "task"}, {"resource_id", "d"}, {"target_type", "user"},
                               {"target_id", bo.account().userId.toStdString()}, {"target_scope", "members"},
                               {"permission", "view"}, {"expires_at", nullptr}});
    EXPECT_EQ(childrenFor(bo), shown) << "the grantee's client keeps the row the server let him have";
    EXPECT_EQ(childrenFor(cy), hidden) << "a teammate outside the share";

    ASSERT_TRUE(store().removeShareGrant(QStringLiteral("grant-bo")));
    EXPECT_EQ(childrenFor(bo), hidden) << "a revoke takes it away";
}

} // namespace
} // namespace tolvik
