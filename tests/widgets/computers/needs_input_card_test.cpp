#include "widgets/computers/needs_input_card.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/computers/fake_computer_commands.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

class NeedsInputCardTest : public ::testing::Test
{
protected:
    NeedsInputCard* show(const Json& request)
    {
        card = new NeedsInputCard(request, commands, &window.window);
        card->resize(500, 240);
        card->show();
        return card;
    }
    QWidget* part(const char* name) const
    {
        QCoreApplication::processEvents(); // children added to a shown widget show on the next turn
        for (QWidget* widget : card->findChildren<QWidget*>(QString::fromLatin1(name))) {
            if (widget->isVisibleTo(card))
                return widget;
        }
        return nullptr;
    }
    static void tap(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    }
    QString snack() const { return window.snacks->currentText(); }

    test::FakeComputerCommands commands; // outlives the widgets in the window
    test::SnackWindow window;
    NeedsInputCard* card = nullptr;
};

TEST_F(NeedsInputCardTest, ARequestWithoutTitleOrPromptStillReads)
{
    show(Json{{"id", "r1"}, {"action_taken", true}});
    EXPECT_EQ(static_cast<QLabel*>(part("needsInput.title"))->text(), QStringLiteral("Wendo needs you"));
    EXPECT_EQ(static_cast<QLabel*>(part("needsInput.prompt"))->text(), QString());
    EXPECT_EQ(part("needsInput.reason"), nullptr);
    EXPECT_NE(part("needsInput.warning"), nullptr);
    EXPECT_NE(part("needsInput.answer"), nullptr);
    EXPECT_EQ(part("needsInput.approve"), nullptr);

    show(Json{{"id", "r2"}, {"action_taken", "yes"}, {"wendo_reason", "It deletes files"}});
    EXPECT_EQ(part("needsInput.warning"), nullptr) << "only JSON true warns";
    EXPECT_NE(part("needsInput.reason"), nullptr);
}

TEST_F(NeedsInputCardTest, ADecisionIsApprovedOrDeclined)
{
    show(Json{{"id", "r1"}, {"kind", "permission_required"}, {"prompt", "Push to main?"}});
    EXPECT_EQ(part("needsInput.answer"), nullptr);
    tap(part("needsInput.decline"));
    ASSERT_TRUE(test::pumpUntil([&] { return !card->isBusy(); }));
    ASSERT_EQ(commands.calls.size(), 1);
    EXPECT_EQ(commands.calls.last().args, QStringList{QStringLiteral("r1")});
    EXPECT_EQ(commands.calls.last().body, (Json{{"approved", false}}));
    EXPECT_TRUE(commands.calls.last().rejected);
    EXPECT_EQ(snack(), QStringLiteral("Answered. Wendo is picking it back up."));

    commands.answer = [](const test::FakeComputerCommands::Call&) -> QCoro::Task<Json> { co_return Json("already_answered"); };
    tap(part("needsInput.approve"));
    ASSERT_TRUE(test::pumpUntil([&] { return snack() == QStringLiteral("Someone already answered this one."); }));
    EXPECT_EQ(commands.calls.last().body, (Json{{"approved", true}}));
    EXPECT_FALSE(commands.calls.last().rejected);
}

TEST_F(NeedsInputCardTest, AnAnswerIsSentTrimmedOnceAndKeptWhenItFails)
{
    show(Json{{"id", "r1"}, {"prompt", "Which branch?"}});
    auto* field = static_cast<AppInput*>(part("needsInput.answer"));
    field->setText(QStringLiteral("   "));
    tap(part("needsInput.send"));
    EXPECT_TRUE(commands.calls.isEmpty()) << "a blank answer sends nothing";

    Completer<Json> gate;
    commands.answer = [&](const test::FakeComputerCommands::Call&) { return gate.task(); };
    static_cast<AppInput*>(part("needsInput.answer"))->setText(QStringLiteral("  main "));
    tap(part("needsInput.send"));
    ASSERT_EQ(commands.calls.size(), 1);
    EXPECT_EQ(commands.calls.last().body, (Json{{"answer", "main"}}));
    EXPECT_TRUE(card->isBusy());
    EXPECT_NE(part("needsInput.spinner"), nullptr);
    EXPECT_EQ(part("needsInput.send"), nullptr);
    card->sendAnswer();
    EXPECT_EQ(commands.calls.size(), 1) << "no second answer while one is out";

    gate.fail(std::runtime_error("Exception: The session ended"));
    ASSERT_TRUE(test::pumpUntil([&] { return !card->isBusy(); }));
    EXPECT_EQ(snack(), QStringLiteral("The session ended"));
    EXPECT_EQ(static_cast<AppInput*>(part("needsInput.answer"))->text(), QStringLiteral("  main "));
    EXPECT_NE(part("needsInput.send"), nullptr);
}

} // namespace
} // namespace tolvik
