#include "screens/goals/strategy_sections.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "http_message.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/state_container.h"
#include "screens/assistant/ask_wendo_button.h"
#include "screens/goals/goal_decision_sheet.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

TEST(StrategyRules, FactsReadAsTheyAreWritten)
{
    GoalPlanning planning;
    EXPECT_EQ(strategyBudgetCap(planning), std::nullopt);
    EXPECT_EQ(strategyTestPeriod(planning), std::nullopt);
    struct Cap
    {
        double cap;
        std::optional<QString> currency;
        const char* expected;
    };
    for (const Cap& c : {Cap{1200, QStringLiteral("INR"), "1200 INR"}, Cap{12.5, std::nullopt, "12.5"},
                         Cap{500, QString(), "500"}}) {
        planning.budgetCap = c.cap;
        planning.currency = c.currency;
        EXPECT_EQ(strategyBudgetCap(planning), QString::fromLatin1(c.expected));
    }
    planning.testEnd = QStringLiteral("2020-03-04");
    EXPECT_EQ(strategyTestPeriod(planning), QStringLiteral("\u2026 \u2013 Mar 4, 2020"));

    Goal blank;
    blank.task.edit().title = QStringLiteral("   ");
    EXPECT_EQ(strategyDisplayTitle(blank), QStringLiteral("this strategy"));
    blank.task.edit().title = QStringLiteral(" Annual plans ");
    EXPECT_EQ(strategyDisplayTitle(blank), QStringLiteral(" Annual plans ")) << "kept untrimmed";
}

TEST(StrategyRules, DecisionsAndResultsAsLines)
{
    StrategyDecision unknown;
    EXPECT_EQ(strategyDecisionText(unknown), QStringLiteral("Decided"));
    StrategyDecision stop;
    stop.decision = StrategyDecisionKind::stop;
    stop.reason = QStringLiteral("too costly");
    stop.nextTest = QStringLiteral("never shown");
    stop.at = QStringLiteral("2020-05-01");
    EXPECT_EQ(strategyDecisionText(stop), QStringLiteral("Stop: too costly  May 1, 2020"));

    StrategyResult result;
    result.result = QStringLiteral("3 of 40 held");
    EXPECT_EQ(strategyResultDetail(result), QString()) << "no second line";
    result.interpretation = StrategyInterpretation::supported;
    result.evidence = QStringLiteral("CRM");
    result.periodStart = QStringLiteral("2020-01-01");
    EXPECT_EQ(strategyResultDetail(result), QStringLiteral("Supports it \u00b7 CRM"));
}

// Ada's strategy "Annual plans" serving her goal "Grow revenue".
class StrategySectionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        putGoal("g-rev", "Grow revenue", {{"planning_role", "goal"}});
    }
    void putGoal(const char* id, const char* title, Json extra)
    {
        Json row{{"id", id}, {"title", title}, {"status", "todo"}, {"visibility", "team"},
                 {"team_id", acme.toStdString()}, {"created_by", me.toStdString()}, {"horizon", "quarter"}};
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        devbackend::standInPutTask(process.backend()->store(), std::move(row));
    }
    GoalDetail detailOf(const char* id)
    {
        GoalsNotifier& goals = window.state().read(goalsProvider);
        test::waitForTask(goals.loadGoal(QString::fromLatin1(id)));
        const GoalDetail* detail = goals.state().detail(QString::fromLatin1(id));
        EXPECT_TRUE(detail);
        return detail ? *detail : GoalDetail();
    }
    StrategySections* make(const GoalDetail& detail, bool canEdit)
    {
        auto* sections = new StrategySections(window.state(), detail, canEdit, &snacks.window);
        sections->resize(700, 900);
        sections->show();
        return sections;
    }
    QString snackText() const { return snacks.snacks->currentText(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString me;
    QString acme;
};

TEST_F(StrategySectionsTest, AnEmptyStrategyOffersTheAssistantAndAReaderSeesNoActions)
{
    putGoal("s-1", "", {{"planning_role", "strategy"}, {"parent_ids", Json::array({"g-rev"})},
                        {"planning", {{"test_end", "2026-03-31"}, {"budget_cap", 1200}, {"currency", "INR"}}}});
    GoalDetail detail = detailOf("s-1");
    StrategySections* reader = make(detail, false);
    EXPECT_EQ(reader->recordResultButton(), nullptr);
    EXPECT_EQ(reader->decideButton(), nullptr);
    ASSERT_TRUE(reader->draftHypothesisButton());
    ASSERT_TRUE(reader->planTestButton()) << "a period and a cap do not plan the test";
    const QStringList texts = reader->texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Not written yet.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Budget cap  1200 INR")));
    EXPECT_TRUE(texts.contains(QStringLiteral("No result recorded yet.")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Latest decision  ")));

    detail.goal.planning.test = QStringLiteral("Offer annual plans at checkout");
    detail.goal.planning.hypothesis = QStringLiteral("Yearly buyers churn less");
    detail.goal.planning.latestDecision = StrategyDecision::tryParse(Json{{"decision", "pivot"}});
    StrategySections* editor = make(detail, true);
    EXPECT_EQ(editor->planTestButton(), nullptr) << "a written test hides the offer";
    EXPECT_EQ(editor->draftHypothesisButton(), nullptr);
    ASSERT_TRUE(editor->decideButton());
    EXPECT_TRUE(editor->texts().contains(QStringLiteral("Decided"))) << "an unknown kind";
}

TEST_F(StrategySectionsTest, ARefusedDecisionKeepsTheSheetOpenWithItsTexts)
{
    putGoal("s-1", "Annual plans", {{"planning_role", "strategy"}});
    StrategySections* sections = make(detailOf("s-1"), true);
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/strategies/s-1/decisions"),
                                     devbackend::ScriptedAnswer::json(409, Json{{"error", "locked"}}));
    spawn(sections->decide(), "test decide");
    GoalDecisionSheet* sheet = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (sheet = snacks.window.findChild<GoalDecisionSheet*>()) != nullptr; }));
    EXPECT_EQ(sheet->title(), QStringLiteral("Decide on this strategy"));
    EXPECT_EQ(sheet->choice(), 0) << "Keep testing first";
    sheet->setChoice(2);
    sheet->field(QStringLiteral("reason"))->setText(QStringLiteral(" too slow "));
    sheet->submitButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !snackText().isEmpty() && !sheet->isSubmitting(); }));
    const QList<devbackend::HttpRequest> sent =
        process.backend()->requestsTo(QStringLiteral("/api/v1/strategies/s-1/decisions"), "POST");
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent.first().body.toStdString());
    EXPECT_EQ(body.value("decision", ""), "stop");
    EXPECT_EQ(body.value("reason", ""), "too slow");
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Couldn't record the decision on \"Annual plans\"")))
        << snackText().toStdString();
    EXPECT_FALSE(PanelRoute::of(sheet)->isFinished());
    EXPECT_EQ(sheet->choice(), 2);
    EXPECT_EQ(sheet->texts().value(QStringLiteral("reason")), QStringLiteral("too slow"));
}

TEST_F(StrategySectionsTest, AFailedSecondHistoryPageKeepsTheFirstAndRetryReadsItAgain)
{
    putGoal("s-1", "Annual plans", {{"planning_role", "strategy"}});
    StrategySections* sections = make(detailOf("s-1"), true);
    const Json first{{"items", Json::array({Json{{"id", "h1"}, {"kind", "decision"}, {"decision", "continue"}, {"reason", "early"}}})},
                     {"next_cursor", "c2"}};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/strategies/s-1/history"),
                                     devbackend::ScriptedAnswer::json(200, first));
    EXPECT_EQ(sections->historyList(), nullptr) << "closed at first, nothing read";
    sections->history()->setOpen(true);
    StrategyHistoryList* history = sections->historyList();
    ASSERT_TRUE(history);
    ASSERT_TRUE(test::pumpUntil([&] { return !history->isLoading(); }));
    ASSERT_TRUE(history->pagerButton());
    EXPECT_EQ(history->pagerButton()->label(), QStringLiteral("Load more"));

    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/strategies/s-1/history"),
                                     devbackend::ScriptedAnswer::json(409, Json{{"error", "busy"}}));
    test::waitForTask(history->load(history->nextCursor()));
    EXPECT_EQ(history->entries().size(), 1) << "the first page stays";
    ASSERT_TRUE(history->errorLabel());
    EXPECT_TRUE(history->errorLabel()->text().startsWith(QStringLiteral("Couldn't read the history: ")));
    ASSERT_TRUE(history->pagerButton());
    EXPECT_EQ(history->pagerButton()->label(), QStringLiteral("Retry"));

    const Json again{{"items", Json::array({Json{{"id", "h9"}, {"kind", "result"}, {"result", "3 of 40"}}})}};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/strategies/s-1/history"),
                                     devbackend::ScriptedAnswer::json(200, again));
    history->pagerButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !history->isLoading() && history->entries().size() == 1
                                             && history->entries().first().id == QLatin1String("h9"); }));
    EXPECT_EQ(history->pagerButton(), nullptr) << "the last page";
    const QString cursor = process.backend()
                               ->requestsTo(QStringLiteral("/api/v1/strategies/s-1/history"))
                               .last()
                               .queryValue(QStringLiteral("cursor"));
    EXPECT_TRUE(cursor.isEmpty()) << "a retry reads the first page";
}

} // namespace
} // namespace tolvik
