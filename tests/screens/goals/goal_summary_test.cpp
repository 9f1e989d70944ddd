#include "screens/goals/goal_summary.h"
#include "core/theme/theme_controller.h"

#include "core/theme/theme_controller.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "http_message.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/state_container.h"
#include "screens/goals/latest_from_wendo.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

Goal summaryGoal(Json extra)
{
    Json row{{"id", "g-1"}, {"title", "Grow revenue"}, {"status", "todo"}, {"planning_role", "goal"}};
    for (const auto& [key, value] : extra.items())
        row[key] = value;
    return Goal::fromJson(row);
}

Json summaryRows(int count)
{
    Json rows = Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back(Json{{"text", "row " + std::to_string(i)}});
    return rows;
}

Json summaryBlocker(const char* id, const char* taskId, Json extra = Json::object())
{
    Json blocker{{"id", id}, {"task_id", taskId}, {"task_title", "Ship the app"}, {"reason", "Waiting on legal"}};
    for (const auto& [key, value] : extra.items())
        blocker[key] = value;
    return blocker;
}

QStringList listKeys(const LatestFromWendo& latest)
{
    QStringList keys;
    for (const UpdateList* list : latest.lists())
        keys.append(list->objectName());
    return keys;
}

class GoalSummaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
    }

    GoalsNotifier& goals() { return window.state().read(goalsProvider); }
    Goal heldMetricGoal()
    {
        Json row{{"id", "g-metric"}, {"title", "Grow revenue"}, {"status", "todo"}, {"visibility", "team"},
                 {"team_id", acme.toStdString()}, {"created_by", me.toStdString()}, {"planning_role", "goal"},
                 {"horizon", "quarter"}, {"groups", Json::array()}, {"draft", false},
                 {"planning", {{"metric", {{"name", "Customers"}, {"start", 0}, {"current", 10}, {"target", 20}}}}}};
        devbackend::standInPutTask(process.backend()->store(), std::move(row));
        test::waitForTask(goals().loadGoal(QStringLiteral("g-metric")));
        return goals().heldGoal(QStringLiteral("g-metric")).value_or(Goal());
    }
    QList<double> recorded()
    {
        QList<double> values;
        for (const devbackend::HttpRequest& request :
             process.backend()->requestsTo(QStringLiteral("/api/v1/goals/g-metric/metric"), "POST"))
            values.append(Json::parse(request.body.toStdString()).value("current", -1.0));
        return values;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString me;
    QString acme;
};

TEST_F(GoalSummaryTest, WithoutANumberItCountsTheTasksThatStillCount)
{
    struct Case
    {
        Json progress;
        QString count;
    };
    const QList<Case> cases{
        {{{"total", 3}, {"done", 1}, {"dropped", 0}}, QStringLiteral("1 of 3 tasks done")},
        {{{"total", 4}, {"done", 1}, {"dropped", 1}}, QStringLiteral("1 of 3 tasks done")},
        {{{"total", 2}, {"done", 0}, {"dropped", 2}}, QStringLiteral("Nothing beneath it yet")},
    };
    for (const Case& c : cases) {
        GoalSummary summary(window.state(), summaryGoal({{"progress", c.progress}}), true);
        EXPECT_EQ(summary.metricValue(), nullptr);
        const QStringList texts = summary.texts();
        EXPECT_TRUE(texts.contains(QStringLiteral("No number yet"))) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(c.count)) << texts.join('|').toStdString();
        EXPECT_TRUE(summary.findChild<QWidget*>(QStringLiteral("goal-pick-number")));
    }
}

TEST_F(GoalSummaryTest, ANumberWithoutACheckNeedsEvidenceInTheWarningColour)
{
    GoalSummary summary(window.state(),
                        summaryGoal({{"planning", {{"metric", {{"name", ""}, {"current", 42}, {"target", 50}}}}}}), true);
    auto* evidence = summary.findChild<QLabel*>(QStringLiteral("goal-needs-evidence"));
    ASSERT_TRUE(evidence);
    EXPECT_EQ(evidence->text(), QStringLiteral("Needs evidence"));
    EXPECT_EQ(evidence->palette().color(QPalette::WindowText), currentTokens().colors.warning);
    EXPECT_EQ(summary.paceBar()->accessibleName(), QStringLiteral("Number progress")) << "an empty name reads Number";

    GoalSummary checked(window.state(),
                        summaryGoal({{"planning",
                                      {{"metric",
                                        {{"name", "Customers"}, {"current", 42}, {"target", 50},
                                         {"checked_at", "2026-03-07T10:00:00Z"}}}}}}),
                        true);
    EXPECT_FALSE(checked.findChild<QLabel*>(QStringLiteral("goal-needs-evidence")));
    EXPECT_TRUE(checked.findChild<QLabel*>(QStringLiteral("goal-metric-checked")));
}

TEST_F(GoalSummaryTest, TheNumberFieldRecordsOnlyAChangedFiniteDecimal)
{
    snacks.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&snacks.window));
    auto* summary = new GoalSummary(window.state(), heldMetricGoal(), true, &snacks.window);
    summary->resize(600, 300);
    summary->show();
    GoalMetricValue* value = summary->metricValue();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->valueArea()->toolTip(), QStringLiteral("Update the number"));
    struct Case
    {
        QString typed;
        std::optional<double> recorded;
    };
    const QList<Case> cases{
        {QStringLiteral("12.50"), 12.5}, {QStringLiteral(" 7 "), 7.0},      {QStringLiteral("twelve"), std::nullopt},
        {QStringLiteral("inf"), std::nullopt}, {QStringLiteral("nan"), std::nullopt}, {QStringLiteral("7"), std::nullopt},
    };
    QList<double> expected;
    for (const Case& c : cases) {
        static_cast<AppInteraction*>(value->valueArea())->activate();
        ASSERT_TRUE(value->isEditing()) << c.typed.toStdString();
        ASSERT_TRUE(test::pumpUntil([&] { return value->field()->editor()->hasFocus(); }));
        value->field()->setText(QString());
        QTest::keyClicks(value->field()->editor(), c.typed);
        QTest::keyClick(value->field()->editor(), Qt::Key_Return);
        ASSERT_TRUE(test::pumpUntil([&] { return !value->isEditing(); })) << "Enter closes: " << c.typed.toStdString();
        if (c.recorded)
            expected.append(*c.recorded);
        ASSERT_TRUE(test::pumpUntil([&] { return recorded().size() == expected.size(); }));
        test::pumpUntil([] { return false; }, 30);
        EXPECT_EQ(recorded(), expected) << c.typed.toStdString();
        if (c.recorded) {
            ASSERT_TRUE(test::pumpUntil([&] {
                const std::optional<Goal> goal = goals().heldGoal(QStringLiteral("g-metric"));
                return goal && goal->planning.metric && goal->planning.metric->current == c.recorded;
            }));
            summary->setGoal(*goals().heldGoal(QStringLiteral("g-metric")), true);
            value = summary->metricValue();
        }
    }
}

TEST_F(GoalSummaryTest, EscapeClosesTheFieldWithoutAWriteAndWithoutTheRightNothingReacts)
{
    snacks.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&snacks.window));
    auto* summary = new GoalSummary(window.state(), heldMetricGoal(), true, &snacks.window);
    summary->show();
    GoalMetricValue* value = summary->metricValue();
    value->startEditing();
    ASSERT_TRUE(test::pumpUntil([&] { return value->field() && value->field()->editor()->hasFocus(); }));
    EXPECT_EQ(value->field()->text(), QStringLiteral("10")) << "a whole reading starts without decimals";
    value->field()->setText(QStringLiteral("15"));
    QTest::keyClick(value->field()->editor(), Qt::Key_Escape);
    EXPECT_FALSE(value->isEditing());
    test::pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(recorded().isEmpty());

    GoalSummary readOnly(window.state(), heldMetricGoal(), false);
    GoalMetricValue* plain = readOnly.metricValue();
    EXPECT_EQ(dynamic_cast<AppInteraction*>(plain->valueArea()), nullptr) << "plain text, no tap";
    EXPECT_TRUE(plain->valueArea()->toolTip().isEmpty());
    plain->startEditing();
    EXPECT_FALSE(plain->isEditing());
}

TEST(GoalPaceBar, TheMarkIsCentredOnTheExpectedPlaceAndTheBarReadsTheUnclampedPercent)
{
    PaceBar bar(1.4, 0.5, QStringLiteral("Tasks done"));
    bar.resize(300, PaceBar::kHeight);
    bar.show();
    ASSERT_TRUE(bar.mark());
    EXPECT_EQ(bar.mark()->geometry(), QRect(149, 0, 2, 12));
    EXPECT_EQ(bar.mark()->toolTip(), QStringLiteral("Expected by today"));
    EXPECT_EQ(bar.valueText(), QStringLiteral("140%"));
    bar.setValues(0.25, std::nullopt, QStringLiteral("Tasks done"));
    EXPECT_EQ(bar.mark(), nullptr) << "no expected progress, no mark";
}

TEST(GoalMetricText, ReadingsStartTheFieldInTheirShortestForm)
{
    EXPECT_EQ(goalMetricEditText(42.0), QStringLiteral("42"));
    EXPECT_EQ(goalMetricEditText(42.5), QStringLiteral("42.5"));
    EXPECT_EQ(goalMetricEditText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(goalMetricEditText(std::nullopt), QString());
}

// ---- the latest update ----

TEST_F(GoalSummaryTest, BlockingFollowsMovedOrLeads)
{
    const Json blockers = Json::array({summaryBlocker("b-1", "t-1")});
    const Json withMoved{{"text", "On track"},
                         {"sections", Json::array({Json{{"label", "Moved"}, {"rows", summaryRows(1)}},
                                                   Json{{"label", "Next"}, {"rows", summaryRows(1)}},
                                                   Json{{"label", "Risks"}, {"rows", summaryRows(1)}}})}};
    LatestFromWendo moved(window.state(), summaryGoal({{"latest_update", withMoved}, {"blockers", blockers}}));
    EXPECT_EQ(listKeys(moved), (QStringList{"goal-section-0-moved", "goal-blocking", "goal-section-1-next",
                                            "goal-section-2-risks"}));

    const Json withoutMoved{{"text", "On track"},
                            {"sections", Json::array({Json{{"label", " next "}, {"rows", summaryRows(2)}}})}};
    LatestFromWendo next(window.state(), summaryGoal({{"latest_update", withoutMoved}, {"blockers", blockers}}));
    EXPECT_EQ(listKeys(next), (QStringList{"goal-blocking", "goal-section-0- next "}));
    EXPECT_TRUE(next.lists().at(1)->findChild<QWidget*>(QStringLiteral("goal-do-it")))
        << "a padded Next label still gets its first-step action";

    LatestFromWendo invitation(window.state(), summaryGoal({{"blockers", blockers}}));
    EXPECT_TRUE(invitation.bodyText().startsWith(QStringLiteral("Wendo posts an update here")));
    EXPECT_TRUE(invitation.findChild<QWidget*>(QStringLiteral("goal-what-would-help")));
    EXPECT_EQ(listKeys(invitation), QStringList{"goal-blocking"});

    LatestFromWendo empty(window.state(), summaryGoal({}));
    EXPECT_TRUE(empty.lists().isEmpty());
}

TEST_F(GoalSummaryTest, ListsShowThreeRowsThenTheirHiddenCount)
{
    const Json update{{"text", "Busy week"}, {"sections", Json::array({Json{{"label", "Moved"}, {"rows", summaryRows(5)}}})}};
    const Json blockers = Json::array({summaryBlocker("b-1", "t-1"), summaryBlocker("b-2", "t-2")});
    LatestFromWendo latest(window.state(),
                           summaryGoal({{"latest_update", update}, {"blockers", blockers}, {"blockers_total", 7}}));
    ASSERT_EQ(latest.lists().size(), 2);
    UpdateList* moved = latest.lists().at(0);
    EXPECT_EQ(moved->shownRows(), 3);
    ASSERT_TRUE(moved->moreLink());
    EXPECT_EQ(moved->moreLink()->objectName(), QStringLiteral("goal-moved-more"));
    EXPECT_EQ(moved->moreText(), QStringLiteral("+2 more"));
    static_cast<AppInteraction*>(moved->moreLink())->activate();
    EXPECT_EQ(moved->shownRows(), 5);
    EXPECT_EQ(moved->moreLink(), nullptr);
    EXPECT_TRUE(moved->moreText().isEmpty());

    UpdateList* blocking = latest.lists().at(1);
    EXPECT_EQ(blocking->shownRows(), 2);
    EXPECT_EQ(blocking->moreText(), QStringLiteral("+5 more"));
    blocking->expand();
    EXPECT_EQ(blocking->shownRows(), 2);
    EXPECT_EQ(blocking->moreText(), QStringLiteral("5 more not shown"));
    EXPECT_EQ(blocking->moreLink(), nullptr) << "the server's rows cannot be fetched from here";
}

TEST_F(GoalSummaryTest, ListsGoThreeToARowFrom576)
{
    const Json update{{"text", "x"},
                      {"sections", Json::array({Json{{"label", "Moved"}, {"rows", summaryRows(1)}},
                                                Json{{"label", "Next"}, {"rows", summaryRows(1)}}})}};
    LatestFromWendo latest(window.state(), summaryGoal({{"latest_update", update}}));
    latest.show();
    latest.resize(575, 300);
    EXPECT_FALSE(latest.listsInColumns());
    latest.resize(576, 300);
    EXPECT_TRUE(latest.listsInColumns());
}

TEST_F(GoalSummaryTest, ABlockerOnTheGoalsOwnTaskHasNoLinkAndNoOpenButton)
{
    const Json blockers = Json::array({summaryBlocker("b-own", "g-1", {{"can_edit", false}, {"reason", "Budget"}}),
                                       summaryBlocker("b-other", "t-2", {{"can_edit", false}})});
    LatestFromWendo latest(window.state(), summaryGoal({{"blockers", blockers}}));
    auto* own = latest.findChild<BlockingRow*>(QStringLiteral("goal-blocking-b-own"));
    auto* other = latest.findChild<BlockingRow*>(QStringLiteral("goal-blocking-b-other"));
    ASSERT_TRUE(own && other);
    EXPECT_EQ(own->headline(), QStringLiteral("Budget"));
    EXPECT_EQ(own->taskLink(), nullptr);
    EXPECT_EQ(own->actionButton()->action().kind, goal_blockers::BlockerActionKind::openBlocked);
    EXPECT_TRUE(own->actionButton()->isHidden());
    ASSERT_TRUE(other->taskLink());
    EXPECT_FALSE(other->actionButton()->isHidden());
    EXPECT_EQ(other->actionButton()->button()->label(), QStringLiteral("Open"));
}

TEST_F(GoalSummaryTest, MakeItATaskPressedTwiceAsksOnce)
{
    int calls = 0;
    Completer<std::optional<QString>> answer;
    LatestFromWendoCalls hooks;
    hooks.makeTask = [&calls, answer](Blocker) {
        ++calls;
        return answer.task();
    };
    const Json blockers = Json::array({summaryBlocker("b-1", "t-1", {{"can_edit", true}})});
    LatestFromWendo latest(window.state(), summaryGoal({{"blockers", blockers}}), hooks);
    auto* action = latest.findChild<BlockerActionButton*>(QStringLiteral("blocker-action-b-1"));
    ASSERT_TRUE(action && action->button());
    EXPECT_EQ(action->button()->label(), QStringLiteral("Make it a task"));
    action->button()->activate();
    action->button()->activate();
    test::waitForTask(action->makeTask());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(action->isBusy());
    EXPECT_TRUE(action->button()->isLoading());
    answer.complete(QStringLiteral("t-new"));
    ASSERT_TRUE(test::pumpUntil([&] { return !action->isBusy(); }));
    EXPECT_TRUE(action->button()->interactionEnabled());
}

} // namespace
} // namespace tolvik
