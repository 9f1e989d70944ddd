#include "models/linked_work/question_answer_draft.h"

#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

QuestionCardQuestion questionAnswerParse(const Json& question)
{
    const auto card = QuestionCardPreview::tryParse(Json{{"type", "question"}, {"questions", Json::array({question})}});
    EXPECT_TRUE(card);
    return card ? card->questions.at(0) : QuestionCardQuestion{};
}

} // namespace

TEST(QuestionAnswer, DescribesEachShapeOfAnswer)
{
    QuestionCardQuestion weight = questionAnswerParse({{"question", "Weight?"}, {"kind", "number"}, {"unit", "kg"}});
    QuestionCardQuestion choice = questionAnswerParse(
        {{"question", "Which?"}, {"options", Json::array({{{"label", "A"}}, {{"label", "B"}}})}});
    QuestionCardQuestion day = questionAnswerParse({{"question", "When?"}, {"kind", "date"}});
    EXPECT_EQ(describeAnswer(choice, nullptr), QString());
    const Json empty = Json::object();
    EXPECT_EQ(describeAnswer(choice, &empty), QStringLiteral("Skipped"));
    const Json picked{{"selected", Json::array({"A", "B"})}, {"other", "Mine"}};
    EXPECT_EQ(describeAnswer(choice, &picked), QStringLiteral("A, B, Mine"));
    const Json whole{{"value", 5}};
    EXPECT_EQ(describeAnswer(weight, &whole), QStringLiteral("5 kg"));
    const Json fraction{{"value", 2.5}};
    EXPECT_EQ(describeAnswer(weight, &fraction), QStringLiteral("2.5 kg"));
    const Json date{{"value", "2025-03-04"}};
    EXPECT_EQ(describeAnswer(day, &date), QStringLiteral("2025-03-04"));

    // A date-time with an offset is shown in local time, medium date then time.
    QuestionCardQuestion moment = questionAnswerParse({{"question", "At?"}, {"kind", "datetime"}});
    const Json at{{"value", "2025-03-04T09:05:00+02:00"}};
    const Instant instant = *parseIsoStrict(u"2025-03-04T07:05:00Z");
    EXPECT_EQ(describeAnswer(moment, &at),
              formatDate(instant, QStringLiteral("yMMMd")) + QStringLiteral(", ") + formatDate(instant, QStringLiteral("jm")));
    const Json garbled{{"value", "soon"}};
    EXPECT_EQ(describeAnswer(moment, &garbled), QStringLiteral("soon"));
}

TEST(QuestionAnswer, ProblemsByKind)
{
    const QuestionCardQuestion number = questionAnswerParse(
        {{"question", "How many?"}, {"kind", "number"}, {"integer", true}, {"min", 1}, {"max", 10}});
    const QuestionCardQuestion open = questionAnswerParse({{"question", "How much?"}, {"kind", "number"}, {"max", 3}});
    const QuestionCardQuestion day = questionAnswerParse(
        {{"question", "Day?"}, {"kind", "date"}, {"min", "2025-01-01"}, {"max", "2025-12-31"}});
    const QuestionCardQuestion moment = questionAnswerParse({{"question", "At?"}, {"kind", "datetime"}});
    const QuestionCardQuestion scale = questionAnswerParse({{"question", "Rate"}, {"kind", "scale"}, {"min", 3}, {"max", 7}});
    const QuestionCardQuestion text = questionAnswerParse({{"question", "Why?"}, {"kind", "text"}});
    const struct
    {
        const QuestionCardQuestion* question;
        QString value;
        std::optional<QString> problem;
    } cases[] = {
        {&number, QStringLiteral("  "), std::nullopt},
        {&number, QStringLiteral("abc"), QStringLiteral("Enter a number")},
        {&number, QStringLiteral("1e3"), QStringLiteral("Enter a number")},
        {&number, QStringLiteral("2.5"), QStringLiteral("Enter a whole number")},
        {&number, QStringLiteral("11"), QStringLiteral("Between 1 and 10")},
        {&number, QStringLiteral("+4"), std::nullopt},
        {&open, QStringLiteral(".5"), std::nullopt},
        {&open, QStringLiteral("4"), QStringLiteral("At most 3")},
        {&day, QStringLiteral("2025-02-30"), QStringLiteral("Enter a date")},
        {&day, QStringLiteral("2026-01-01"), QStringLiteral("Outside the dates allowed")},
        {&day, QStringLiteral("2025-06-01"), std::nullopt},
        {&moment, QStringLiteral("2025-03-04"), QStringLiteral("Enter a date and time")},
        {&moment, QStringLiteral("2025-03-04T24:00"), QStringLiteral("Enter a date and time")},
        {&moment, QStringLiteral("2025-03-04T23:59"), std::nullopt},
        {&scale, QStringLiteral("8"), QStringLiteral("Pick one of the numbers")},
        {&scale, QStringLiteral("5"), std::nullopt},
        {&text, QString(2001, QLatin1Char('x')), QStringLiteral("At most 2000 characters")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuestionAnswerDraft({{}, {}, c.value}).problemFor(*c.question), c.problem) << c.value.left(20).toStdString();
}

TEST(QuestionAnswer, BoundsAreReadByKind)
{
    const QuestionCardQuestion scale = questionAnswerParse({{"question", "Rate"}, {"kind", "scale"}, {"min", 3}, {"max", 7}});
    EXPECT_EQ(scale.min, 3.0);
    EXPECT_EQ(scale.max, 7.0);
    // Scales wider than 11 steps fall back to 1 to 5.
    const QuestionCardQuestion wide = questionAnswerParse({{"question", "Rate"}, {"kind", "scale"}, {"min", 0}, {"max", 20}});
    EXPECT_EQ(wide.min, 1.0);
    EXPECT_EQ(wide.max, 5.0);
    const QuestionCardQuestion day = questionAnswerParse(
        {{"question", "Day?"}, {"kind", "date"}, {"min", "2025-02-30"}, {"max", "2025-12-31"}});
    EXPECT_EQ(day.minDay, std::nullopt);
    EXPECT_EQ(day.maxDay, QStringLiteral("2025-12-31"));
    EXPECT_EQ(questionRangeHint(questionAnswerParse({{"question", "N"}, {"kind", "number"}, {"integer", true}})),
              QStringLiteral("Whole number"));
}

TEST(QuestionAnswer, EditsFollowTheQuestionsSelectionRules)
{
    const QuestionCardQuestion single = questionAnswerParse(
        {{"question", "Which?"}, {"options", Json::array({{{"label", "A"}}, {{"label", "B"}}})}});
    QuestionAnswerDraft draft = QuestionAnswerDraft().choosing(single, QStringLiteral("A"));
    draft = draft.withOther(single, QStringLiteral("Mine"));
    EXPECT_TRUE(draft.selected.isEmpty());
    EXPECT_TRUE(draft.includesOther());
    draft = draft.choosing(single, QStringLiteral("B"));
    EXPECT_EQ(draft.selected, QStringList{"B"});
    EXPECT_FALSE(draft.includesOther());

    // Values keep 2000 code points, counted as characters people see.
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    const QString long2001 = QString(emoji).repeated(2001);
    const QuestionAnswerDraft typed = QuestionAnswerDraft().withValue(long2001);
    EXPECT_EQ(codePointCount(typed.value), 2000);
    EXPECT_EQ(typed.value.size(), 4000);
}

TEST(QuestionAnswer, PickerValuesReadDayAndTime)
{
    EXPECT_EQ(questionPickerDateTime(QStringLiteral("2025-03-04")), QDateTime(QDate(2025, 3, 4), QTime(0, 0)));
    EXPECT_EQ(questionPickerDateTime(QStringLiteral("2025-03-04T9")), QDateTime(QDate(2025, 3, 4), QTime(0, 0)));
    EXPECT_EQ(questionPickerDateTime(QStringLiteral("2025-03-04T09:05")), QDateTime(QDate(2025, 3, 4), QTime(9, 5)));
    EXPECT_EQ(questionPickerDateTime(QStringLiteral("2025-03-04Tx:05")), QDateTime(QDate(2025, 3, 4), QTime(0, 5)));
    EXPECT_EQ(questionPickerDateTime(QStringLiteral("nope")), std::nullopt);
}

} // namespace tolvik
