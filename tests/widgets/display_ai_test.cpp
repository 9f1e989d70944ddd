#include "screens/settings/ai/ai_limit_form.h"
#include "widgets/display/ai_spend.h"
#include "widgets/display/amount_text.h"
#include "widgets/display/cycle_progress_track.h"

#include "services/backend/backend_api_exception.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace tolvik {
namespace {

TEST(AmountTextTest, FieldTextAndRupees)
{
    EXPECT_EQ(amountFieldText(std::nullopt), QString());
    EXPECT_EQ(amountFieldText(500.0), QStringLiteral("500"));
    EXPECT_EQ(amountFieldText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(amountFieldText(0.1), QStringLiteral("0.1"));

    const std::pair<double, const char*> rupees[] = {
        {0, "₹0"},          {2.5, "₹2.5"},          {1.23456, "₹1.235"}, {9.999, "₹9.999"},
        {10.4, "₹10"},      {999, "₹999"},          {1000, "₹1,000"},    {123456, "₹1,23,456"},
        {12345678, "₹1,23,45,678"}, {10, "₹10"}, {-10.4, "₹-10"}, {12.6, "₹13"}, {-0.5, "₹-0.5"},
    };
    for (const auto& [amount, text] : rupees)
        EXPECT_EQ(formatInr(amount), QString::fromUtf8(text)) << amount;
}

class AiLimitFormTest : public ::testing::Test
{
protected:
    std::unique_ptr<AiLimitForm> makeForm(std::optional<double> value, double min, std::optional<double> max,
                                          bool whole)
    {
        auto form = std::make_unique<AiLimitForm>(
            QStringLiteral("Answers per person each day"), value, QStringLiteral("No limit"),
            [this](std::optional<double> limit) -> QCoro::Task<bool> {
                saves.push_back(limit);
                if (pending) {
                    QCoro::Task<void> waiting = pending->task();
                    co_await waiting;
                }
                if (refusal)
                    throw *refusal;
                co_return true;
            },
            min, max, whole);
        form->resize(400, 120);
        form->show();
        return form;
    }

    static void type(AiLimitForm& form, const QString& text)
    {
        form.lineEdit()->clear();
        QTest::keyClicks(form.lineEdit(), text);
    }

    std::vector<std::optional<double>> saves;
    std::optional<Completer<void>> pending;
    std::optional<BackendApiException> refusal;
};

TEST_F(AiLimitFormTest, WholeNumbersFrom1To1000)
{
    auto form = makeForm(std::nullopt, 1, 1000, true);
    // The field does not even take the point.
    type(*form, QStringLiteral("."));
    EXPECT_EQ(form->fieldText(), QString());
    type(*form, QStringLiteral("2.5"));
    EXPECT_EQ(form->fieldText(), QStringLiteral("25"));

    struct Case
    {
        const char* text;
        bool valid;
    };
    for (const Case c : {Case{"0", false}, Case{"1001", false}, Case{"1", true}, Case{"1000", true}}) {
        type(*form, QString::fromLatin1(c.text));
        EXPECT_EQ(form->isValid(), c.valid) << c.text;
        EXPECT_EQ(form->canSave(), c.valid) << c.text;
        EXPECT_EQ(form->saveButton()->isInteractive(), c.valid) << c.text;
    }
    // A point set from outside the filter is still refused.
    form->input()->setText(QStringLiteral("."));
    EXPECT_FALSE(form->isValid());
    form->save();
    EXPECT_TRUE(saves.empty());
}

TEST_F(AiLimitFormTest, EmptyFieldSavesNone)
{
    auto form = makeForm(20.0, 1, 1000, true);
    EXPECT_EQ(form->fieldText(), QStringLiteral("20"));
    EXPECT_FALSE(form->canSave());
    type(*form, QString());
    EXPECT_TRUE(form->isValid());
    ASSERT_TRUE(form->canSave());
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], std::nullopt);
}

TEST_F(AiLimitFormTest, FiveHundredPointZeroSavesFiveHundred)
{
    auto form = makeForm(500.0, 0, std::nullopt, false);
    EXPECT_EQ(form->fieldText(), QStringLiteral("500"));
    type(*form, QStringLiteral("500.0"));
    EXPECT_TRUE(form->isDirty());
    EXPECT_TRUE(form->isValid());
    // Return saves.
    QTest::keyClick(form->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], std::optional<double>(500));
    // Saved: the field shows the stored value again and follows later changes.
    EXPECT_EQ(form->fieldText(), QStringLiteral("500"));
    EXPECT_FALSE(form->isEditing());
    form->setValue(750);
    EXPECT_EQ(form->fieldText(), QStringLiteral("750"));
}

TEST_F(AiLimitFormTest, TypedTextSurvivesAChangeFromElsewhere)
{
    auto form = makeForm(100.0, 0, std::nullopt, false);
    type(*form, QStringLiteral("12.5"));
    form->setValue(300);
    EXPECT_EQ(form->fieldText(), QStringLiteral("12.5"));
    EXPECT_TRUE(form->isDirty());
}

TEST_F(AiLimitFormTest, BusyWhileSavingAndARefusalKeepsTheText)
{
    pending.emplace();
    refusal = BackendApiException(400, QStringLiteral("over_ceiling"), QStringLiteral("Above the server's ceiling."));
    auto form = makeForm(std::nullopt, 0, std::nullopt, false);
    type(*form, QStringLiteral("9000"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(form->isSaving());
    EXPECT_FALSE(form->input()->isEditable());
    EXPECT_TRUE(form->saveButton()->isLoading());
    EXPECT_FALSE(form->canSave());

    pending->complete();
    QApplication::processEvents();
    EXPECT_FALSE(form->isSaving());
    EXPECT_EQ(form->error(), std::optional<QString>(QStringLiteral("Above the server's ceiling.")));
    EXPECT_TRUE(form->input()->isInvalid());
    EXPECT_EQ(form->fieldText(), QStringLiteral("9000"));
    EXPECT_TRUE(form->input()->isEditable());
}

TEST(AiSpendTest, RowTextsAndBar)
{
    AiSpendRow open(1234.4, std::nullopt);
    EXPECT_EQ(open.leadingText(), QStringLiteral("₹1,234 spent this month"));
    EXPECT_EQ(open.trailingText(), QStringLiteral("No limit"));
    EXPECT_EQ(open.track(), nullptr);

    AiSpendRow capped(250, 1000.0);
    EXPECT_EQ(capped.leadingText(), QStringLiteral("₹250 spent"));
    EXPECT_EQ(capped.trailingText(), QStringLiteral("of ₹1,000 this month"));
    ASSERT_NE(capped.track(), nullptr);
    EXPECT_DOUBLE_EQ(capped.track()->fraction(), 0.25);
    EXPECT_EQ(capped.track()->accessibleName(), QStringLiteral("AI spend this month"));

    // A cap of 0 and spending twice the cap both draw a full bar.
    EXPECT_DOUBLE_EQ(AiSpendRow::percentage(5, 0), 100);
    EXPECT_DOUBLE_EQ(AiSpendRow::percentage(200, 100), 100);
    EXPECT_DOUBLE_EQ(AiSpendRow::percentage(-5, 100), 0);
}

TEST(AiSpendTest, ListNamesEmptyNoteAndEveryoneElse)
{
    AiSpendList empty(QStringLiteral("By people"), {}, 0);
    EXPECT_TRUE(empty.showsEmptyNote());
    EXPECT_TRUE(empty.shownNames().isEmpty());

    AiSpendList list(QStringLiteral("By people"),
                     {{QStringLiteral("u1"), QStringLiteral("Asha"), 120}, {QStringLiteral("u2"), std::nullopt, 3.5}},
                     40);
    EXPECT_FALSE(list.showsEmptyNote());
    EXPECT_EQ(list.shownNames(),
              (QStringList{QStringLiteral("Asha"), QStringLiteral("Unnamed"), QStringLiteral("Everyone else")}));
}

} // namespace
} // namespace tolvik
