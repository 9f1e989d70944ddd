#include "widgets/chat/agents/question_fields.h"

#include "utils/json/json.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

QuestionCardQuestion questionFieldsParse(const Json& question)
{
    const auto card = QuestionCardPreview::tryParse(Json{{"type", "question"}, {"questions", Json::array({question})}});
    EXPECT_TRUE(card);
    return card ? card->questions.at(0) : QuestionCardQuestion{};
}

// A card's part in miniature: every edit goes into the draft and back into the page.
struct QuestionFieldsHarness
{
    explicit QuestionFieldsHarness(QuestionCardQuestion q, QuestionAnswerDraft start = {}, bool enabled = true)
        : question(std::move(q)), draft(std::move(start))
    {
        page = std::make_unique<QuestionPageBody>(question, draft, enabled, true);
        QObject::connect(page.get(), &QuestionPageBody::choiceChosen, page.get(),
                         [this](const QString& label) { apply(draft.choosing(question, label)); });
        QObject::connect(page.get(), &QuestionPageBody::otherTextChanged, page.get(),
                         [this](const QString& text) { apply(draft.withOther(question, text)); });
        QObject::connect(page.get(), &QuestionPageBody::valueChanged, page.get(), [this](const QString& text) {
            values.append(text);
            apply(draft.withValue(text));
        });
        QObject::connect(page.get(), &QuestionPageBody::submitRequested, page.get(), [this] { ++submits; });
    }
    void apply(const QuestionAnswerDraft& next)
    {
        draft = next;
        page->setDraft(draft);
    }

    QuestionCardQuestion question;
    QuestionAnswerDraft draft;
    QStringList values;
    int submits = 0;
    std::unique_ptr<QuestionPageBody> page;
};

} // namespace

TEST(QuestionPageBody, ChoicesAlwaysOfferOtherAndOtherTextReplacesASingleChoice)
{
    QuestionFieldsHarness h(questionFieldsParse(
        {{"question", "Which?"},
         {"options", Json::array({{{"label", "A"}}, {{"label", "B"}, {"description", "the second"}}, {{"label", "C"}}})}}));
    ASSERT_EQ(h.page->choiceRows().size(), 3);
    EXPECT_EQ(h.page->choiceRows().at(1)->inputs().detail, QStringLiteral("the second"));
    h.page->choiceRows().at(0)->activate();
    EXPECT_TRUE(h.page->choiceRows().at(0)->inputs().selected);

    auto* other = qobject_cast<QPlainTextEdit*>(h.page->textEditor());
    ASSERT_TRUE(other);
    other->setPlainText(QStringLiteral("Mine"));
    EXPECT_TRUE(h.page->otherSelected());
    for (ChoiceRow* row : h.page->choiceRows())
        EXPECT_FALSE(row->inputs().selected);

    h.page->choiceRows().at(2)->activate();
    EXPECT_TRUE(h.page->choiceRows().at(2)->inputs().selected);
    EXPECT_FALSE(h.page->otherSelected());
    EXPECT_EQ(other->toPlainText(), QString());
}

TEST(QuestionPageBody, TheOtherFieldGrowsToFourLinesWithoutAScrollBarThenScrolls)
{
    QuestionFieldsHarness h(questionFieldsParse({{"question", "Which?"}, {"options", Json::array({{{"label", "A"}}})}}));
    h.page->resize(420, 400);
    h.page->show();
    QApplication::processEvents();
    auto* other = qobject_cast<QPlainTextEdit*>(h.page->textEditor());
    ASSERT_TRUE(other);
    // Empty, one line and four lines: the field is as tall as its text and shows no bar.
    for (const char* text : {"", "Mine", "one\ntwo\nthree\nfour"}) {
        other->setPlainText(QString::fromUtf8(text));
        QApplication::processEvents();
        EXPECT_FALSE(other->verticalScrollBar()->isVisible()) << text;
    }
    // Its text starts on the choices' label edge.
    other->setPlainText(QStringLiteral("Mine"));
    QApplication::processEvents();
    const int textX = other->viewport()->mapTo(h.page.get(), other->cursorRect(QTextCursor(other->document())).topLeft()).x();
    ChoiceRow* first = h.page->choiceRows().at(0);
    EXPECT_NEAR(textX, first->mapTo(h.page.get(), QPoint()).x() + 12, 1);
    other->setPlainText(QStringLiteral("one\ntwo\nthree\nfour"));
    QApplication::processEvents();
    const int fourLines = other->height();
    other->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    QApplication::processEvents();
    EXPECT_EQ(other->height(), fourLines) << "it stops growing at four lines";
    EXPECT_EQ(other->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_GT(other->verticalScrollBar()->maximum(), 0);
}

TEST(QuestionPageBody, ADisabledPageTakesNoAnswers)
{
    QuestionFieldsHarness h(questionFieldsParse({{"question", "Which?"}, {"options", Json::array({{{"label", "A"}}})}}),
                            {}, false);
    ChoiceRow* row = h.page->choiceRows().at(0);
    EXPECT_FALSE(row->inputs().tapOffered);
    EXPECT_DOUBLE_EQ(row->opacity(), 0.6);
    row->activate();
    EXPECT_TRUE(h.draft.selected.isEmpty());
    EXPECT_FALSE(h.page->textEditor()->isEnabled());
}

TEST(QuestionPageBody, ScaleStepsRunFromMinToMaxAndMatchTheStoredTextExactly)
{
    const QuestionCardQuestion scale = questionFieldsParse({{"question", "Rate"}, {"kind", "scale"}, {"min", 3}, {"max", 7}});
    QuestionFieldsHarness h(scale, {{}, {}, QStringLiteral("05")});
    EXPECT_EQ(h.page->scaleSteps(), (QList<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(h.page->selectedScaleStep(), std::nullopt);
    h.page->tapScaleStep(5);
    EXPECT_EQ(h.values, QStringList{"5"});
    EXPECT_EQ(h.page->selectedScaleStep(), 5);
}

TEST(QuestionPageBody, TextAnswersCountFrom1600AndStopAt2000)
{
    QuestionFieldsHarness h(questionFieldsParse({{"question", "Why?"}, {"kind", "text"}}));
    AppInput* input = h.page->valueInput();
    ASSERT_TRUE(input);
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    input->setText(emoji.repeated(1599));
    EXPECT_EQ(h.page->counterText(), QString());
    input->setText(emoji.repeated(1600));
    EXPECT_EQ(h.page->counterText(), QStringLiteral("1600/2000"));
    input->setText(emoji.repeated(2005));
    EXPECT_EQ(codePointCount(input->text()), 2000);
    EXPECT_EQ(codePointCount(h.draft.value), 2000);

    // Enter in a one-line field is the card's next step.
    auto* line = qobject_cast<QLineEdit*>(input->editor());
    ASSERT_TRUE(line);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(h.submits, 1);
}

TEST(QuestionPageBody, OwnAnswerStopsAt1000WholeCodePoints)
{
    QuestionFieldsHarness h(questionFieldsParse(
        {{"question", "Which?"}, {"options", Json::array({{{"label", "A"}}, {{"label", "B"}}})}}));
    QPlainTextEdit* other = nullptr;
    for (QPlainTextEdit* edit : h.page->findChildren<QPlainTextEdit*>())
        other = edit;
    ASSERT_TRUE(other);
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    other->setPlainText(emoji.repeated(1001));
    EXPECT_EQ(other->toPlainText(), emoji.repeated(1000));
    EXPECT_EQ(other->textCursor().position(), 2000) << "the caret rests at the end of the cut text";
    EXPECT_EQ(h.draft.other, emoji.repeated(1000));
}

TEST(QuestionPageBody, NumbersShowTheirRangeAndUnitAndPickersTheirBounds)
{
    QuestionFieldsHarness number(questionFieldsParse(
        {{"question", "How many?"}, {"kind", "number"}, {"min", 1}, {"max", 10}, {"unit", "kg"}}));
    number.page->valueInput()->setText(QStringLiteral("12"));
    EXPECT_EQ(number.page->findChild<QLabel*>(QStringLiteral("questionCounter"))->text(),
              QStringLiteral("Between 1 and 10"));
    EXPECT_EQ(number.page->findChild<QLabel*>(QStringLiteral("questionUnit"))->text(), QStringLiteral("kg"));
    EXPECT_TRUE(number.page->valueInput()->isInvalid());

    QuestionFieldsHarness open(questionFieldsParse({{"question", "When?"}, {"kind", "date"}}));
    EXPECT_EQ(open.page->pickerText(), QStringLiteral("Pick a date"));
    EXPECT_EQ(open.page->pickerRange().first, QDate(1900, 1, 1));
    EXPECT_EQ(open.page->pickerRange().last, QDate(2100, 12, 31));

    QuestionFieldsHarness late(questionFieldsParse({{"question", "When?"}, {"kind", "date"}, {"max", "2025-06-30"}}),
                               {{}, {}, QStringLiteral("2025-08-01")});
    EXPECT_EQ(late.page->pickerRange().initial.date(), QDate(2025, 6, 30));
}

TEST(CardControls, PagerButtonsAreDisabledWithoutAnActionAndHeaderTagsShowTheirText)
{
    CardPagerButton none(0xE06E, QStringLiteral("Previous question"), {});
    EXPECT_FALSE(none.isInteractive());
    int presses = 0;
    CardPagerButton next(0xE06F, QStringLiteral("Next question"), [&] { ++presses; });
    next.activate();
    EXPECT_EQ(presses, 1);
    EXPECT_GE(next.sizeHint().width(), 44);
    CardHeaderTag tag(QStringLiteral("Budget"));
    EXPECT_EQ(tag.text(), QStringLiteral("Budget"));
}

} // namespace tolvik
