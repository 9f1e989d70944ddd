#include "models/chat/messages/message_content_kind.h"
#include "models/linked_work/code_point_limit_formatter.h"
#include "models/linked_work/question_answer_draft.h"
#include "models/linked_work/question_card_preview.h"
#include "models/linked_work/wait_record.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tolvik {
namespace {

QuestionCardQuestion questionCardOne(const char* question)
{
    const auto card = QuestionCardPreview::tryParse(
        Json{{"type", "question"}, {"questions", Json::array({Json::parse(question)})}});
    EXPECT_TRUE(card) << question;
    return card ? card->questions.at(0) : QuestionCardQuestion{};
}

// Sets the process's zone for one test and puts the old one back.
class LocalZone
{
public:
    explicit LocalZone(const char* zone) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (_had)
            qputenv("TZ", _old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool _had;
    QByteArray _old;
};

} // namespace

TEST(QuestionCard, LegacyCardIsOneRequiredYesNoChoice)
{
    const auto card = QuestionCardPreview::tryParse(Json::parse(R"({"type":"question","question":"  Ship it? "})"));
    ASSERT_TRUE(card);
    ASSERT_EQ(card->questions.size(), 1);
    const QuestionCardQuestion& q = card->questions[0];
    EXPECT_EQ(q.question, QStringLiteral("Ship it?"));
    EXPECT_EQ(q.kind, QuestionKind::choice);
    EXPECT_FALSE(q.optional);
    EXPECT_FALSE(q.multiSelect);
    EXPECT_EQ(q.header, std::nullopt);
    EXPECT_EQ(q.options, (QList<QuestionCardOption>{{QStringLiteral("Yes"), std::nullopt}, {QStringLiteral("No"), std::nullopt}}));

    // "questions": null is the legacy form too; listed options replace Yes/No.
    const auto listed = QuestionCardPreview::tryParse(
        Json::parse(R"({"type":"question","questions":null,"question":"Lunch?","options":[" Soup ","Salad"],"options_x":1})"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->questions[0].options.at(0).label, QStringLiteral("Soup"));
    EXPECT_EQ(listed->questions[0].options.size(), 2);
}

TEST(QuestionCard, RefusesCardsBeyondItsLimits)
{
    const char* refused[] = {
        // A capital letter makes no kind: a choice without options.
        R"({"type":"question","questions":[{"kind":"Number","question":"How many?"}]})",
        // Seven options.
        R"({"type":"question","questions":[{"question":"Pick","options":[{"label":"a"},{"label":"b"},{"label":"c"},
            {"label":"d"},{"label":"e"},{"label":"f"},{"label":"g"}]}]})",
        // The second label is the first with spaces around it.
        R"({"type":"question","questions":[{"question":"Pick","options":[{"label":"A"},{"label":" A "}]}]})",
        R"({"type":"question","questions":[{"question":"Pick","options":[{"label":"A","description":5}]}]})",
        R"({"type":"question","questions":[{"question":"Pick","options":[{"label":7}]}]})",
        // One bad question spoils the card.
        R"({"type":"question","questions":[{"kind":"text","question":"Fine"},"nope"]})",
        R"({"type":"question","questions":{"kind":"text","question":"Not a list"}})",
        R"({"type":"question","question":"Lunch?","options":"Soup"})",
        R"({"type":"question","question":"Lunch?","options":["Soup",3]})",
        R"("question")",
    };
    for (const char* json : refused)
        EXPECT_EQ(QuestionCardPreview::tryParse(Json::parse(json)), std::nullopt) << json;
}

TEST(QuestionCard, BoundsFollowTheKind)
{
    const QuestionCardQuestion wide = questionCardOne(R"({"kind":"scale","question":"Rate","min":0,"max":20})");
    EXPECT_EQ(wide.min, 1.0);
    EXPECT_EQ(wide.max, 5.0);
    const QuestionCardQuestion narrow = questionCardOne(R"({"kind":"scale","question":"Rate","min":1.0,"max":3})");
    EXPECT_EQ(narrow.min, 1.0);
    EXPECT_EQ(narrow.max, 3.0);
    const QuestionCardQuestion fraction = questionCardOne(R"({"kind":"scale","question":"Rate","min":1.5,"max":3})");
    EXPECT_EQ(fraction.min, 1.0);
    EXPECT_EQ(fraction.max, 5.0);

    const QuestionCardQuestion number = questionCardOne(R"({"kind":"number","question":"N","min":2.0,"max":"10"})");
    EXPECT_EQ(number.min, 2.0);
    EXPECT_EQ(number.max, std::nullopt);

    const QuestionCardQuestion day = questionCardOne(R"({"kind":"date","question":"D","min":" 2025-01-01","max":"2025-02-29"})");
    EXPECT_EQ(day.minDay, std::nullopt);
    EXPECT_EQ(day.maxDay, std::nullopt);
    // A date and time takes no bounds, and a date no placeholder.
    const QuestionCardQuestion moment =
        questionCardOne(R"({"kind":"datetime","question":"At","min":"2025-01-01","max":"2025-12-31","placeholder":"x"})");
    EXPECT_EQ(moment.minDay, std::nullopt);
    EXPECT_EQ(moment.maxDay, std::nullopt);
    EXPECT_EQ(moment.placeholder, std::nullopt);
}

TEST(QuestionCard, ParseIsoDateTakesOnlyRealDays)
{
    EXPECT_EQ(parseIsoDate(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));
    for (const char* text : {"2025-02-29", "2025-02-30", "2025-13-01", "2025-00-10", "2025-1-01", " 2025-01-01",
                             "2025-01-01T00:00", "２０２５-01-01", ""})
        EXPECT_EQ(parseIsoDate(QString::fromUtf8(text)), std::nullopt) << text;
}

// The wait record's text is hidden only once something was answered.
TEST(QuestionCard, WaitRecordTextLeavesTheContentOnceAnswered)
{
    const QString content = QStringLiteral("Hello\n\nWaiting on your answers");
    const Json unanswered = Json::parse(R"({"wait_record":{"text":"Waiting on your answers","answers":{"a1":[]}}})");
    const auto open = WaitRecord::of(&unanswered);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->answers.isEmpty());
    EXPECT_TRUE(open->answersFor(QStringLiteral("a1")).isEmpty());
    EXPECT_EQ(contentWithoutWaitRecord(content, unanswered), content);

    const Json answered = Json::parse(R"({"wait_record":{"text":"Waiting on your answers","answers":{
        "a1":[{"question":"When?","answer":"Friday"},{"question":"Skipped","answer":null}],"a2":"x"}}})");
    const auto done = WaitRecord::of(&answered);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->answersFor(QStringLiteral("a1")), (QList<WaitAnswer>{{QStringLiteral("When?"), QStringLiteral("Friday")}}));
    EXPECT_EQ(done->answers.size(), 1);
    EXPECT_EQ(contentWithoutWaitRecord(content, answered), QStringLiteral("Hello"));
    EXPECT_EQ(contentWithoutWaitRecord(QStringLiteral("Waiting on your answers"), answered), QString());
    EXPECT_EQ(contentWithoutWaitRecord(QStringLiteral("Hello\nWaiting on your answers"), answered),
              QStringLiteral("Hello\nWaiting on your answers"));

    for (const char* json : {R"({"wait_record":{"text":""}})", R"({"wait_record":{"text":3}})", R"({"wait_record":[]})", "{}"}) {
        const Json context = Json::parse(json);
        EXPECT_EQ(WaitRecord::of(&context), std::nullopt) << json;
    }
    EXPECT_EQ(WaitRecord::of(nullptr), std::nullopt);
}

TEST(QuestionCard, CodePointLimitNeverCutsInsideACodePoint)
{
    const QString astral = QString::fromUtf16(u"\U0001F600");
    const QString typed = astral.repeated(1001);
    const CodePointLimitFormatter formatter(kQuestionOtherMaxCodePoints);
    const TextEditValue shown = formatter.formatEditUpdate({}, TextEditValue{typed, typed.size()});
    EXPECT_EQ(shown.text, astral.repeated(1000));
    EXPECT_EQ(shown.cursor, 2000);
    EXPECT_EQ(codePointCount(shown.text), 1000);

    // An edit within the limit passes untouched, caret and all.
    const TextEditValue fits{astral.repeated(3) + QStringLiteral("ab"), 2};
    EXPECT_EQ(formatter.formatEditUpdate({}, fits), fits);
    EXPECT_EQ(cutToCodePoints(QStringLiteral("abc"), 0), QString());
    // A lone surrogate counts as one code point and is kept whole.
    const QString lone = QString(QChar(0xD83D)) + QStringLiteral("x");
    EXPECT_EQ(cutToCodePoints(lone, 1), QString(QChar(0xD83D)));
}

TEST(QuestionCard, AnswersAreSentInTheirNormalForm)
{
    const QuestionCardQuestion line = questionCardOne(R"({"kind":"text","question":"Name"})");
    const QuestionCardQuestion lines = questionCardOne(R"({"kind":"text","question":"Notes","multiline":true})");
    const QuestionCardQuestion count = questionCardOne(R"({"kind":"number","question":"N","min":1,"max":10})");
    const QuestionCardQuestion amount = questionCardOne(R"({"kind":"number","question":"N"})");
    const QuestionCardQuestion scale = questionCardOne(R"({"kind":"scale","question":"Rate","min":1,"max":5})");
    const QuestionCardQuestion day = questionCardOne(R"({"kind":"date","question":"D"})");
    struct Case
    {
        const QuestionCardQuestion* question;
        QString value;
        std::optional<Json> answer;
    };
    const Case cases[] = {
        {&line, QStringLiteral("  two \n words  "), Json{{"value", "two words"}}},
        {&lines, QStringLiteral("  first  \r\nsecond\t\n\n"), Json{{"value", "first\nsecond"}}},
        {&count, QStringLiteral("4.0"), Json{{"value", 4}}},
        {&count, QStringLiteral(" +7 "), Json{{"value", 7}}},
        {&count, QStringLiteral("11"), std::nullopt},
        {&amount, QStringLiteral("2.50"), Json{{"value", 2.5}}},
        {&amount, QStringLiteral("1."), Json{{"value", 1}}},
        {&amount, QStringLiteral("-.5"), Json{{"value", -0.5}}},
        {&amount, QStringLiteral("12345678901234567"), Json{{"value", 12345678901234567}}},
        {&scale, QStringLiteral("3"), Json{{"value", 3}}},
        {&scale, QStringLiteral("3.0"), std::nullopt},
        {&day, QStringLiteral(" 2025-03-04 "), Json{{"value", "2025-03-04"}}},
        {&day, QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Json> answer = QuestionAnswerDraft{{}, {}, c.value}.answerFor(*c.question);
        EXPECT_EQ(answer, c.answer) << c.value.toStdString() << " -> " << (answer ? answer->dump() : "none");
        if (answer && c.answer)
            EXPECT_EQ((*answer)["value"].is_number_integer(), (*c.answer)["value"].is_number_integer()) << c.value.toStdString();
    }
    EXPECT_EQ(QuestionAnswerDraft({{}, {}, QStringLiteral("3.0")}).problemFor(scale), QStringLiteral("Pick one of the numbers"));
    // Blanks: an optional question is skipped with {}, a required one is not answered.
    const QuestionCardQuestion skippable = questionCardOne(R"({"kind":"text","question":"Why?","optional":true})");
    EXPECT_EQ(QuestionAnswerDraft({{}, {}, QStringLiteral("   ")}).answerFor(skippable), Json::object());
    EXPECT_EQ(QuestionAnswerDraft({{}, {}, QStringLiteral("   ")}).answerFor(line), std::nullopt);
    // Text is measured as it is sent: blanks that collapse do not count.
    EXPECT_EQ(QuestionAnswerDraft({{}, {}, QStringLiteral("a") + QString(2500, QLatin1Char(' ')) + QStringLiteral("b")})
                  .problemFor(line),
              std::nullopt);
}

TEST(QuestionCard, ChoiceAnswersKeepOnlyOfferedLabels)
{
    const QuestionCardQuestion single =
        questionCardOne(R"({"question":"Which?","options":[{"label":"A"},{"label":"B"}]})");
    const QuestionCardQuestion multi =
        questionCardOne(R"({"question":"Which?","multi_select":true,"options":[{"label":"A"},{"label":"B"}]})");
    struct Case
    {
        const QuestionCardQuestion* question;
        QuestionAnswerDraft draft;
        std::optional<Json> answer;
    };
    const Case cases[] = {
        {&single, {{QStringLiteral("B")}, {}, {}}, Json{{"selected", {"B"}}}},
        {&single, {{QStringLiteral("C")}, {}, {}}, std::nullopt},
        {&single, {{}, QStringLiteral("  mine  "), {}}, Json{{"selected", Json::array()}, {"other", "mine"}}},
        {&single, {{QStringLiteral("A"), QStringLiteral("B")}, {}, {}}, std::nullopt},
        {&multi, {{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}, QStringLiteral(" "), {}},
         Json{{"selected", {"A", "B"}}}},
        {&multi, {{QStringLiteral("C")}, QStringLiteral(" x "), {}}, Json{{"selected", Json::array()}, {"other", "x"}}},
        {&multi, {{QStringLiteral("C")}, {}, {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Json> answer = c.draft.answerFor(*c.question);
        EXPECT_EQ(answer, c.answer) << c.draft.selected.join(',').toStdString() << " -> " << (answer ? answer->dump() : "none");
    }
}

TEST(QuestionCard, DateTimeAnswersCarryTheLocalOffsetOfThatMoment)
{
    const LocalZone berlin("Europe/Berlin");
    const QuestionCardQuestion moment = questionCardOne(R"({"kind":"datetime","question":"At"})");
    EXPECT_EQ(QuestionAnswerDraft({{}, {}, QStringLiteral("2025-03-30T09:15")}).answerFor(moment),
              (Json{{"value", "2025-03-30T09:15:00+02:00"}}));
    EXPECT_EQ(QuestionAnswerDraft({{}, {}, QStringLiteral("2025-03-29T09:15")}).answerFor(moment),
              (Json{{"value", "2025-03-29T09:15:00+01:00"}}));
    EXPECT_EQ(QuestionAnswerDraft({{}, {}, QStringLiteral("2025-06-01T24:00")}).answerFor(moment), std::nullopt);
    const LocalZone newYork("America/New_York");
    EXPECT_EQ(withLocalOffset(QStringLiteral("2025-01-10T08:00")), QStringLiteral("2025-01-10T08:00:00-05:00"));
    const LocalZone utc("UTC");
    EXPECT_EQ(withLocalOffset(QStringLiteral("2025-01-10T08:00")), QStringLiteral("2025-01-10T08:00:00+00:00"));
}

TEST(QuestionCard, RangeHintWritesNumbersShortest)
{
    const struct
    {
        const char* question;
        std::optional<QString> hint;
    } cases[] = {
        {R"({"kind":"number","question":"N","min":1,"max":10})", QStringLiteral("Between 1 and 10")},
        {R"({"kind":"number","question":"N","min":2.5})", QStringLiteral("At least 2.5")},
        {R"({"kind":"number","question":"N","max":0.1})", QStringLiteral("At most 0.1")},
        {R"({"kind":"number","question":"N","integer":true})", QStringLiteral("Whole number")},
        {R"({"kind":"number","question":"N"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(questionRangeHint(questionCardOne(c.question)), c.hint) << c.question;
}

} // namespace tolvik
