#include "models/linked_work/question_card_preview.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace tolvik {
namespace {

constexpr qsizetype kQuestionCardMaxQuestions = 4;
constexpr qsizetype kQuestionCardMaxOptions = 6;

// A trimmed text, none when the value is no string or nothing is left.
std::optional<QString> questionCardTrimmed(const Json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = qStringFromUtf8(value->get_ref<const std::string&>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Absent, null or a string; another type is a malformed card.
bool questionCardOptionalTextOk(const Json& object, std::string_view key, std::optional<QString>* out)
{
    const Json* value = JsonRead::field(object, key);
    if (value && !value->is_string())
        return false;
    *out = questionCardTrimmed(value);
    return true;
}

std::optional<QList<QuestionCardOption>> questionCardOptions(const Json* value)
{
    if (!value || !value->is_array() || value->empty() || value->size() > kQuestionCardMaxOptions)
        return std::nullopt;
    QList<QuestionCardOption> options;
    QStringList labels;
    for (const Json& item : *value) {
        if (!item.is_object())
            return std::nullopt;
        const auto label = questionCardTrimmed(JsonRead::field(item, "label"));
        if (!label || labels.contains(*label))
            return std::nullopt;
        QuestionCardOption option;
        option.label = *label;
        if (!questionCardOptionalTextOk(item, "description", &option.description))
            return std::nullopt;
        labels.append(*label);
        options.append(option);
    }
    return options;
}

std::optional<double> questionCardFinite(const Json* value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    const double number = value->get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// The text as given: a bound with spaces around it is no date.
std::optional<QString> questionCardDay(const Json* value)
{
    const auto text = value ? JsonRead::text(*value) : std::nullopt;
    return text && parseIsoDate(*text) ? text : std::nullopt;
}

// What the other kinds read beside their text; wrong types read as absent.
void questionCardBounds(const Json& value, QuestionCardQuestion& question)
{
    switch (question.kind) {
    case QuestionKind::text:
        question.multiline = JsonRead::boolean(value, "multiline") == true;
        question.placeholder = questionCardTrimmed(JsonRead::field(value, "placeholder"));
        break;
    case QuestionKind::number:
        question.placeholder = questionCardTrimmed(JsonRead::field(value, "placeholder"));
        question.unit = questionCardTrimmed(JsonRead::field(value, "unit"));
        question.integer = JsonRead::boolean(value, "integer") == true;
        question.min = questionCardFinite(JsonRead::field(value, "min"));
        question.max = questionCardFinite(JsonRead::field(value, "max"));
        break;
    case QuestionKind::date:
        question.minDay = questionCardDay(JsonRead::field(value, "min"));
        question.maxDay = questionCardDay(JsonRead::field(value, "max"));
        break;
    case QuestionKind::scale: {
        const auto low = questionCardFinite(JsonRead::field(value, "min"));
        const auto high = questionCardFinite(JsonRead::field(value, "max"));
        const bool whole = low && high && std::floor(*low) == *low && std::floor(*high) == *high;
        const bool fits = whole && *high - *low >= 1 && *high - *low <= 10;
        question.min = fits ? *low : 1.0;
        question.max = fits ? *high : 5.0;
        question.minLabel = questionCardTrimmed(JsonRead::field(value, "min_label"));
        question.maxLabel = questionCardTrimmed(JsonRead::field(value, "max_label"));
        break;
    }
    case QuestionKind::datetime:
    case QuestionKind::choice: break;
    }
}

std::optional<QuestionCardQuestion> questionCardQuestion(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    QuestionCardQuestion question;
    const Json* kind = JsonRead::field(value, "kind");
    question.kind = kind ? questionKindFrom(*kind) : QuestionKind::choice;
    const auto text = questionCardTrimmed(JsonRead::field(value, "question"));
    if (!text)
        return std::nullopt;
    question.question = *text;
    if (!questionCardOptionalTextOk(value, "header", &question.header))
        return std::nullopt;
    question.optional = JsonRead::boolean(value, "optional") == true;
    if (question.kind == QuestionKind::choice) {
        if (const Json* multi = JsonRead::field(value, "multi_select")) {
            if (!multi->is_boolean())
                return std::nullopt;
            question.multiSelect = multi->get<bool>();
        }
        auto options = questionCardOptions(JsonRead::field(value, "options"));
        if (!options)
            return std::nullopt;
        question.options = *options;
    } else {
        questionCardBounds(value, question);
    }
    return question;
}

std::optional<QuestionCardPreview> questionCardLegacy(const Json& value)
{
    const auto text = questionCardTrimmed(JsonRead::field(value, "question"));
    if (!text)
        return std::nullopt;
    QStringList labels;
    if (const Json* options = JsonRead::field(value, "options")) {
        if (!options->is_array() || options->size() > kQuestionCardMaxOptions)
            return std::nullopt;
        for (const Json& item : *options) {
            const auto label = questionCardTrimmed(&item);
            if (!label || labels.contains(*label))
                return std::nullopt;
            labels.append(*label);
        }
    }
    if (labels.isEmpty())
        labels = {QStringLiteral("Yes"), QStringLiteral("No")};
    QuestionCardQuestion question;
    question.question = *text;
    for (const QString& label : labels)
        question.options.append(QuestionCardOption{label, std::nullopt});
    return QuestionCardPreview{{question}};
}

} // namespace

std::optional<QDate> parseIsoDate(const QString& text)
{
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})")));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

QuestionKind questionKindFrom(const Json& value)
{
    const auto name = JsonRead::text(value);
    if (name == QLatin1String("text"))
        return QuestionKind::text;
    if (name == QLatin1String("number"))
        return QuestionKind::number;
    if (name == QLatin1String("date"))
        return QuestionKind::date;
    if (name == QLatin1String("datetime"))
        return QuestionKind::datetime;
    if (name == QLatin1String("scale"))
        return QuestionKind::scale;
    return QuestionKind::choice;
}

std::optional<QuestionCardPreview> QuestionCardPreview::tryParse(const Json& value)
{
    if (!value.is_object() || JsonRead::text(value, "type") != QLatin1String("question"))
        return std::nullopt;
    const Json* questions = JsonRead::field(value, "questions");
    if (!questions)
        return questionCardLegacy(value);
    if (!questions->is_array() || questions->empty() || questions->size() > kQuestionCardMaxQuestions)
        return std::nullopt;
    QuestionCardPreview card;
    for (const Json& item : *questions) {
        auto question = questionCardQuestion(item);
        if (!question)
            return std::nullopt;
        card.questions.append(*question);
    }
    return card;
}

QuestionCardPreviews questionCardPreviews(const Json* metadata)
{
    QuestionCardPreviews cards;
    const Json* previews = metadata ? JsonRead::object(*metadata, "approval_previews") : nullptr;
    if (!previews)
        return cards;
    for (const auto& [key, value] : previews->items()) {
        if (!value.is_object() || JsonRead::text(value, "type") != QLatin1String("question"))
            continue;
        cards.append({qStringFromUtf8(key), QuestionCardPreview::tryParse(value)});
    }
    return cards;
}

} // namespace tolvik
