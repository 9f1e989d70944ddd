// Question cards and wait records of an agent message's AI context, and the
// answers typed into a card. Nothing throws; a card holds one to four
// questions, a choice one to six distinct labels, a scale whole ends 1 to 10
// apart; a cut text keeps whole code points; an answer that reads has no problem.
#include "support/fuzz_support.h"

#include "models/chat/messages/message_content_kind.h"
#include "models/linked_work/code_point_limit_formatter.h"
#include "models/linked_work/question_answer_draft.h"
#include "models/linked_work/question_card_preview.h"
#include "models/linked_work/wait_record.h"

#include <QSet>

#include <cmath>

namespace {

void checkQuestionCard(const tolvik::QuestionCardPreview& card)
{
    using tolvik::QuestionKind;
    if (card.questions.isEmpty() || card.questions.size() > 4)
        tolvik::fuzz::fail("a card with a question count outside 1 to 4", QString::number(card.questions.size()));
    for (const tolvik::QuestionCardQuestion& q : card.questions) {
        if (q.question.isEmpty() || q.question != q.question.trimmed())
            tolvik::fuzz::fail("a question text empty or untrimmed", q.question);
        if (q.kind == QuestionKind::choice) {
            QSet<QString> labels;
            for (const tolvik::QuestionCardOption& option : q.options) {
                if (option.label.isEmpty() || option.label != option.label.trimmed() || labels.contains(option.label))
                    tolvik::fuzz::fail("an option label empty, untrimmed or repeated", option.label);
                labels.insert(option.label);
            }
            if (q.options.isEmpty() || q.options.size() > 6)
                tolvik::fuzz::fail("a choice with an option count outside 1 to 6", QString::number(q.options.size()));
        } else if (!q.options.isEmpty() || q.multiSelect) {
            tolvik::fuzz::fail("options on a question that is no choice", q.question);
        }
        if (q.kind == QuestionKind::scale) {
            if (!q.min || !q.max || std::floor(*q.min) != *q.min || *q.max - *q.min < 1 || *q.max - *q.min > 10)
                tolvik::fuzz::fail("a scale without whole ends 1 to 10 apart", q.question);
        }
        if ((q.minDay && !tolvik::parseIsoDate(*q.minDay)) || (q.maxDay && !tolvik::parseIsoDate(*q.maxDay)))
            tolvik::fuzz::fail("a date bound that is no date", q.question);
    }
}

// Every typed value against every question: validation and the answer agree.
void checkAnswers(const tolvik::QuestionCardPreview& card, const QString& typed)
{
    for (const tolvik::QuestionCardQuestion& q : card.questions) {
        const tolvik::QuestionAnswerDraft value{{}, {}, typed};
        const std::optional<tolvik::Json> answer = value.answerFor(q);
        if (q.kind != tolvik::QuestionKind::choice && answer && !answer->empty() && value.problemFor(q))
            tolvik::fuzz::fail("an answer sent although the value has a problem", typed);
        QStringList labels;
        for (const tolvik::QuestionCardOption& option : q.options)
            labels.append(option.label);
        const tolvik::QuestionAnswerDraft chosen{labels + QStringList{typed}, typed, {}};
        (void)chosen.answerFor(q);
        (void)tolvik::questionRangeHint(q);
        (void)tolvik::describeAnswer(q, answer ? &*answer : nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    const tolvik::CodePointLimitFormatter formatter(7);
    const tolvik::TextEditValue cut = formatter.formatEditUpdate({}, tolvik::TextEditValue{text, text.size()});
    if (tolvik::codePointCount(cut.text) > 7 || !text.startsWith(cut.text) || cut.cursor > cut.text.size())
        tolvik::fuzz::fail("a cut longer than its limit or not a prefix", cut.text);
    if (cut.text.size() < text.size() && cut.text.size() > 0 && cut.text.back().isHighSurrogate()
        && text.at(cut.text.size()).isLowSurrogate())
        tolvik::fuzz::fail("a cut inside a code point", cut.text);
    (void)tolvik::parseIsoDate(text);

    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    if (const auto card = tolvik::QuestionCardPreview::tryParse(*json)) {
        checkQuestionCard(*card);
        checkAnswers(*card, text);
    }
    for (const auto& [id, card] : tolvik::questionCardPreviews(&*json)) {
        if (card) {
            checkQuestionCard(*card);
            checkAnswers(*card, id);
        }
    }
    if (const auto record = tolvik::WaitRecord::of(&*json)) {
        if (record->text.isEmpty())
            tolvik::fuzz::fail("a wait record without text", record->text);
        for (const auto& [id, pairs] : record->answers) {
            if (pairs.isEmpty())
                tolvik::fuzz::fail("an approval id with no answered pair", id);
        }
        const QString content = QStringLiteral("Hello\n\n") + record->text;
        const QString shown = tolvik::contentWithoutWaitRecord(content, *json);
        if (shown != content && shown != QStringLiteral("Hello"))
            tolvik::fuzz::fail("the content cut anywhere but at the record", shown);
    }
    (void)tolvik::contentWithoutWaitRecord(text, *json);
    return 0;
}
