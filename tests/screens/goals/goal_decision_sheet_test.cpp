#include "screens/goals/goal_decision_sheet.h"

#include "models/goals/goal_enums.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QList>

namespace tolvik {
namespace {

struct DecisionCall
{
    StrategyInterpretation value;
    DecisionTexts texts;
};

// A handler whose answer the test gives, one call at a time.
struct ScriptedHandler
{
    QList<DecisionCall> calls;
    std::optional<Completer<bool>> pending;

    std::function<QCoro::Task<bool>(StrategyInterpretation, DecisionTexts)> handler()
    {
        return [this](StrategyInterpretation value, DecisionTexts texts) {
            calls.append(DecisionCall{value, texts});
            pending.emplace();
            return pending->task();
        };
    }
};

class GoalDecisionSheetTest : public ::testing::Test
{
protected:
    // Opens "Record a result" over the window; answers the sheet once shown.
    GoalDecisionSheet* open()
    {
        QList<DecisionChoice<StrategyInterpretation>> choices{
            {StrategyInterpretation::supported, QStringLiteral("Supports it")},
            {StrategyInterpretation::contradicted, QStringLiteral("Contradicts it")},
            {StrategyInterpretation::inconclusive, QStringLiteral("Inconclusive")}};
        QList<DecisionField> fields{
            {QStringLiteral("result"), QStringLiteral("What happened"), QStringLiteral("3 of 40 conversations held")},
            {QStringLiteral("evidence"), QStringLiteral("Evidence"), QStringLiteral("Where it can be checked")}};
        spawn([](QWidget* context, QList<DecisionChoice<StrategyInterpretation>> offered, QList<DecisionField> asked,
                 std::function<QCoro::Task<bool>(StrategyInterpretation, DecisionTexts)> submit, bool* closed)
                  -> QCoro::Task<void> {
            co_await showGoalDecision<StrategyInterpretation>(context, QStringLiteral("Record a result"), offered, asked,
                                                              StrategyInterpretation::inconclusive, submit,
                                                              QStringLiteral("Record"));
            *closed = true;
        }(&window.window, choices, fields, handler.handler(), &closed),
              "decision sheet test");
        return window.window.findChild<GoalDecisionSheet*>();
    }
    static void type(GoalDecisionSheet* sheet, const char* key, const QString& text)
    {
        sheet->field(QString::fromLatin1(key))->setText(text);
    }

    test::SnackWindow window;
    ScriptedHandler handler;
    bool closed = false;
};

TEST_F(GoalDecisionSheetTest, TheActionWaitsForEveryTextAndHandsThemOverTrimmedWithTheInitialChoice)
{
    GoalDecisionSheet* sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->choiceButton(QStringLiteral("Inconclusive"))->variant(), AppButtonVariant::secondary);
    EXPECT_EQ(sheet->choiceButton(QStringLiteral("Supports it"))->variant(), AppButtonVariant::outline);
    AppButton* submit = sheet->submitButton();
    EXPECT_FALSE(submit->interactionEnabled());

    type(sheet, "result", QStringLiteral("   "));
    type(sheet, "evidence", QStringLiteral("the call notes"));
    EXPECT_FALSE(submit->interactionEnabled()) << "a text of spaces is not written";
    type(sheet, "result", QStringLiteral("  3 of 40 held "));
    EXPECT_TRUE(submit->interactionEnabled());
    type(sheet, "evidence", QString());
    EXPECT_FALSE(submit->interactionEnabled()) << "clearing a text turns the action off again at once";
    type(sheet, "evidence", QStringLiteral("the call notes"));

    submit->activate();
    submit->activate();
    ASSERT_EQ(handler.calls.size(), 1) << "a double press submits once";
    EXPECT_EQ(handler.calls.first().value, StrategyInterpretation::inconclusive) << "the untouched choice";
    EXPECT_EQ(handler.calls.first().texts.value(QStringLiteral("result")), QStringLiteral("3 of 40 held"));
    EXPECT_EQ(handler.calls.first().texts.value(QStringLiteral("evidence")), QStringLiteral("the call notes"));
    EXPECT_TRUE(sheet->isSubmitting());
    EXPECT_FALSE(sheet->cancelButton()->interactionEnabled());
    EXPECT_FALSE(PanelRoute::of(sheet)->isDismissible()) << "no dismissal while submitting";

    handler.pending->complete(true);
    ASSERT_TRUE(test::pumpUntil([&] { return closed; })) << "a true answer closes the sheet";
}

TEST_F(GoalDecisionSheetTest, AFalseAnswerKeepsTheSheetOpenWithTheUsersChoiceAndTexts)
{
    GoalDecisionSheet* sheet = open();
    ASSERT_TRUE(sheet);
    QPointer<GoalDecisionSheet> guard(sheet);
    sheet->choiceButton(QStringLiteral("Contradicts it"))->activate();
    type(sheet, "result", QStringLiteral("no one came"));
    type(sheet, "evidence", QStringLiteral("the sign-up sheet"));
    sheet->submitButton()->activate();
    ASSERT_EQ(handler.calls.size(), 1);
    EXPECT_EQ(handler.calls.first().value, StrategyInterpretation::contradicted);

    handler.pending->complete(false);
    ASSERT_TRUE(test::pumpUntil([&] { return guard && !guard->isSubmitting(); }));
    EXPECT_FALSE(closed);
    EXPECT_EQ(sheet->choice(), 1);
    EXPECT_EQ(sheet->field(QStringLiteral("result"))->text(), QStringLiteral("no one came"));
    EXPECT_TRUE(sheet->field(QStringLiteral("result"))->isEditable());
    EXPECT_TRUE(sheet->submitButton()->interactionEnabled()) << "it may be sent again";

    sheet->cancelButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return closed; }));
    EXPECT_EQ(handler.calls.size(), 1) << "cancel sends nothing";
}

TEST_F(GoalDecisionSheetTest, ASingleChoiceShowsNoButtonsAndSubmitsThatChoice)
{
    std::optional<int> chosen;
    GoalDecisionSheet sheet(QStringLiteral("Decide"), {QStringLiteral("Stop")}, 0, {}, QStringLiteral("Decide"),
                            [&chosen](int choice, DecisionTexts) -> QCoro::Task<bool> {
                                chosen = choice;
                                co_return true;
                            });
    EXPECT_EQ(sheet.choiceButton(QStringLiteral("Stop")), nullptr);
    EXPECT_TRUE(sheet.isComplete()) << "a sheet without fields is complete";
    test::waitForTask(sheet.submit());
    EXPECT_EQ(chosen, 0);
}

} // namespace
} // namespace tolvik
