#include "models/linked_work/question_answer_draft.h"

#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QRegularExpression>

#include <cmath>

namespace tolvik {

namespace {

// A decimal the way people type one: optional sign, digits with an optional
// fraction, or a point and digits.
std::optional<double> questionDraftNumber(const QString& text)
{
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)")));
    const QString trimmed = text.trimmed();
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

bool questionDraftValidDateTime(const QString& value)
{
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4}-[0-9]{2}-[0-9]{2})T([0-9]{2}):([0-9]{2})")));
    const QRegularExpressionMatch match = shape.match(value.trimmed());
    if (!match.hasMatch() || !parseIsoDate(match.captured(1)))
        return false;
    return match.captured(2).toInt() <= 23 && match.captured(3).toInt() <= 59;
}

} // namespace

qsizetype codePointCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString cutToCodePoints(const QString& text, qsizetype limit)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (count == limit)
            return text.left(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return text;
}

QString questionNumberText(double value)
{
    if (std::floor(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

std::optional<QString> questionRangeHint(const QuestionCardQuestion& question)
{
    if (question.min && question.max)
        return QStringLiteral("Between ") + questionNumberText(*question.min) + QStringLiteral(" and ")
            + questionNumberText(*question.max);
    if (question.min)
        return QStringLiteral("At least ") + questionNumberText(*question.min);
    if (question.max)
        return QStringLiteral("At most ") + questionNumberText(*question.max);
    if (question.integer)
        return QStringLiteral("Whole number");
    return std::nullopt;
}

std::optional<QString> QuestionAnswerDraft::problemFor(const QuestionCardQuestion& question) const
{
    if (question.kind == QuestionKind::choice)
        return std::nullopt;
    if (value.trimmed().isEmpty())
        return std::nullopt;
    switch (question.kind) {
    case QuestionKind::text:
        if (codePointCount(value) > kQuestionValueMaxCodePoints)
            return QStringLiteral("At most 2000 characters");
        return std::nullopt;
    case QuestionKind::number: {
        const std::optional<double> number = questionDraftNumber(value);
        if (!number)
            return QStringLiteral("Enter a number");
        if (question.integer && std::floor(*number) != *number)
            return QStringLiteral("Enter a whole number");
        if ((question.min && *number < *question.min) || (question.max && *number > *question.max))
            return questionRangeHint(question).value_or(QStringLiteral("Out of range"));
        return std::nullopt;
    }
    case QuestionKind::date: {
        const QString day = value.trimmed();
        if (!parseIsoDate(day))
            return QStringLiteral("Enter a date");
        if ((question.minDay && day < *question.minDay) || (question.maxDay && day > *question.maxDay))
            return QStringLiteral("Outside the dates allowed");
        return std::nullopt;
    }
    case QuestionKind::datetime:
        if (!questionDraftValidDateTime(value))
            return QStringLiteral("Enter a date and time");
        return std::nullopt;
    case QuestionKind::scale: {
        const std::optional<double> number = questionDraftNumber(value);
        const double low = question.min.value_or(1);
        const double high = question.max.value_or(5);
        if (!number || std::floor(*number) != *number || *number < low || *number > high)
            return QStringLiteral("Pick one of the numbers");
        return std::nullopt;
    }
    case QuestionKind::choice: break;
    }
    return std::nullopt;
}

QuestionAnswerDraft QuestionAnswerDraft::choosing(const QuestionCardQuestion& question, const QString& label) const
{
    QuestionAnswerDraft next = *this;
    if (question.multiSelect) {
        if (next.selected.contains(label))
            next.selected.removeAll(label);
        else
            next.selected.append(label);
    } else {
        next.selected = {label};
        next.other.clear();
    }
    next.value.clear();
    return next;
}

QuestionAnswerDraft QuestionAnswerDraft::withOther(const QuestionCardQuestion& question, const QString& text) const
{
    QuestionAnswerDraft next = *this;
    next.other = cutToCodePoints(text, kQuestionOtherMaxCodePoints);
    if (!question.multiSelect && next.includesOther())
        next.selected.clear();
    return next;
}

bool QuestionAnswerDraft::isBlankFor(const QuestionCardQuestion& question) const
{
    if (question.kind == QuestionKind::choice)
        return selected.isEmpty() && !includesOther();
    return value.trimmed().isEmpty();
}

std::optional<Json> QuestionAnswerDraft::answerFor(const QuestionCardQuestion& question) const
{
    if (question.optional && isBlankFor(question))
        return Json::object();
    Json answer = Json::object();
    if (question.kind == QuestionKind::choice) {
        Json labels = Json::array();
        if (!question.multiSelect) {
            if (selected.size() == 1) {
                labels.push_back(selected.first());
                answer["selected"] = std::move(labels);
                return answer;
            }
            if (selected.isEmpty() && includesOther()) {
                answer["selected"] = std::move(labels);
                answer["other"] = other;
                return answer;
            }
            return std::nullopt;
        }
        if (selected.isEmpty() && !includesOther())
            return std::nullopt;
        for (const QString& label : selected)
            labels.push_back(label);
        answer["selected"] = std::move(labels);
        if (includesOther())
            answer["other"] = other;
        return answer;
    }
    if (value.trimmed().isEmpty() || problemFor(question))
        return std::nullopt;
    answer["value"] = value;
    return answer;
}

QuestionAnswerDraft QuestionAnswerDraft::withValue(const QString& text) const
{
    return QuestionAnswerDraft{{}, {}, cutToCodePoints(text, kQuestionValueMaxCodePoints)};
}

std::optional<QDateTime> questionPickerDateTime(const QString& value)
{
    const qsizetype firstT = value.indexOf(QLatin1Char('T'));
    const std::optional<QDate> day = parseIsoDate(firstT < 0 ? value : value.left(firstT));
    if (!day)
        return std::nullopt;
    QTime time(0, 0);
    if (firstT >= 0) {
        const QStringList parts = value.mid(value.lastIndexOf(QLatin1Char('T')) + 1).split(QLatin1Char(':'));
        if (parts.size() >= 2) {
            bool hourOk = false;
            bool minuteOk = false;
            const int hour = parts[0].toInt(&hourOk);
            const int minute = parts[1].toInt(&minuteOk);
            const QTime picked(hourOk ? hour : 0, minuteOk ? minute : 0);
            time = picked.isValid() ? picked : QTime(0, 0);
        }
    }
    return QDateTime(*day, time);
}

QString describeAnswer(const QuestionCardQuestion& question, const Json* answer)
{
    if (!answer || answer->is_null())
        return {};
    if (answer->is_object() && answer->empty())
        return QStringLiteral("Skipped");
    if (!answer->is_object())
        return {};
    const Json* value = JsonRead::field(*answer, "value");
    if (!value) {
        QStringList parts;
        if (const Json* selected = JsonRead::field(*answer, "selected"); selected && selected->is_array()) {
            for (const Json& label : *selected) {
                if (const auto text = JsonRead::text(label))
                    parts.append(*text);
            }
        }
        if (const auto other = JsonRead::text(*answer, "other"))
            parts.append(*other);
        return parts.join(QStringLiteral(", "));
    }
    if (question.kind == QuestionKind::datetime) {
        if (const auto text = JsonRead::text(*value)) {
            if (const auto at = parseIsoLenient(*text, ZonelessAs::Local))
                return formatDate(*at, QStringLiteral("yMMMd")) + QStringLiteral(", ") + formatDate(*at, QStringLiteral("jm"));
        }
    }
    QString text;
    if (value->is_string())
        text = *JsonRead::text(*value);
    else if (value->is_number())
        text = questionNumberText(value->get<double>());
    else
        text = displayText(*value);
    if (question.unit)
        text += QLatin1Char(' ') + *question.unit;
    return text;
}

} // namespace tolvik
