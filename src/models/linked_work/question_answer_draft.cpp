#include "models/linked_work/question_answer_draft.h"

#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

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

// A whole number goes out as a JSON integer: exactly the digits typed when
// they fit 64 bits, else the nearest double.
Json questionDraftNumberJson(const QString& text)
{
    const double number = text.toDouble();
    if (std::floor(number) != number)
        return number;
    QString digits = text;
    if (const qsizetype point = digits.indexOf(QLatin1Char('.')); point >= 0)
        digits.truncate(point);
    bool fits = false;
    const qint64 whole = digits.toLongLong(&fits);
    if (fits)
        return whole;
    return number;
}

// A text answer as sent: one line with single spaces, or lines without
// trailing blanks.
QString questionDraftNormalText(const QString& value, bool multiline)
{
    if (!multiline)
        return value.simplified();
    QStringList lines = QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        line.truncate(end);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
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

QString questionNumberText(double value)
{
    if (std::floor(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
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
    if (isBlankFor(question))
        return std::nullopt;
    const QString text = value.trimmed();
    switch (question.kind) {
    case QuestionKind::scale: {
        static const QRegularExpression whole(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
        const double low = question.min.value_or(1);
        const double high = question.max.value_or(5);
        // "3.0" is no point on the scale: only whole numbers are offered.
        const double number = whole.match(text).hasMatch() ? text.toDouble() : std::nan("");
        if (!(number >= low && number <= high))
            return QStringLiteral("Pick one of the numbers");
        return std::nullopt;
    }
    case QuestionKind::datetime:
        if (!questionDraftValidDateTime(text))
            return QStringLiteral("Enter a date and time");
        return std::nullopt;
    case QuestionKind::date:
        if (!parseIsoDate(text))
            return QStringLiteral("Enter a date");
        if ((question.minDay && text < *question.minDay) || (question.maxDay && text > *question.maxDay))
            return QStringLiteral("Outside the dates allowed");
        return std::nullopt;
    case QuestionKind::choice: return std::nullopt;
    case QuestionKind::text:
        if (codePointCount(questionDraftNormalText(value, question.multiline)) > kQuestionValueMaxCodePoints)
            return QStringLiteral("At most 2000 characters");
        return std::nullopt;
    case QuestionKind::number: {
        const std::optional<double> number = questionDraftNumber(value);
        if (!number)
            return QStringLiteral("Enter a number");
        if (question.integer && std::floor(*number) != *number)
            return QStringLiteral("Enter a whole number");
        if ((question.min && *number < *question.min) || (question.max && *number > *question.max))
            return questionRangeHint(question).value_or(QStringLiteral("Enter a number"));
        return std::nullopt;
    }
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
        // Labels the card no longer offers are not sent.
        QStringList kept;
        for (const QuestionCardOption& option : question.options) {
            if (selected.contains(option.label))
                kept.append(option.label);
        }
        const QString own = other.trimmed();
        Json labels = Json::array();
        for (const QString& label : kept)
            labels.push_back(label);
        if (!question.multiSelect) {
            if (kept.size() == 1) {
                answer["selected"] = std::move(labels);
                return answer;
            }
            if (kept.isEmpty() && !own.isEmpty()) {
                answer["selected"] = std::move(labels);
                answer["other"] = own;
                return answer;
            }
            return std::nullopt;
        }
        if (kept.isEmpty() && own.isEmpty())
            return std::nullopt;
        answer["selected"] = std::move(labels);
        if (!own.isEmpty())
            answer["other"] = own;
        return answer;
    }
    if (isBlankFor(question) || problemFor(question))
        return std::nullopt;
    const QString text = value.trimmed();
    switch (question.kind) {
    case QuestionKind::text: answer["value"] = questionDraftNormalText(value, question.multiline); break;
    case QuestionKind::number:
    case QuestionKind::scale: answer["value"] = questionDraftNumberJson(text); break;
    case QuestionKind::datetime: answer["value"] = withLocalOffset(text); break;
    case QuestionKind::date:
    case QuestionKind::choice: answer["value"] = text; break;
    }
    return answer;
}

QString withLocalOffset(const QString& localDateTime)
{
    const QDateTime at = QDateTime::fromString(localDateTime, QStringLiteral("yyyy-MM-ddTHH:mm"));
    if (!at.isValid())
        return localDateTime + QStringLiteral(":00");
    const int offset = at.offsetFromUtc() / 60;
    const int magnitude = std::abs(offset);
    return localDateTime + QStringLiteral(":00") + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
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
