#pragma once

#include "models/linked_work/code_point_limit_formatter.h"
#include "models/linked_work/question_card_preview.h"
#include "utils/json/json_fwd.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Typed text is kept to these many code points.
inline constexpr qsizetype kQuestionValueMaxCodePoints = 2000;
inline constexpr qsizetype kQuestionOtherMaxCodePoints = 1000;

// The user's unsent answer to one question of a question card.
struct QuestionAnswerDraft
{
    QStringList selected; // option labels
    QString other;
    QString value;

    bool includesOther() const { return !other.trimmed().isEmpty(); }
    // What is wrong with a typed answer; none while it is blank.
    std::optional<QString> problemFor(const QuestionCardQuestion& question) const;

    // The edits a card makes: choosing an option, the "other" text, a value.
    QuestionAnswerDraft choosing(const QuestionCardQuestion& question, const QString& label) const;
    QuestionAnswerDraft withOther(const QuestionCardQuestion& question, const QString& text) const;
    QuestionAnswerDraft withValue(const QString& text) const;

    // Nothing chosen or typed for this question.
    bool isBlankFor(const QuestionCardQuestion& question) const;
    // The answer map to send, or none while the question is not answered
    // (an optional question left blank answers with the empty map).
    std::optional<Json> answerFor(const QuestionCardQuestion& question) const;

    bool operator==(const QuestionAnswerDraft&) const = default;
};

// "Between 1 and 10", "At least 1", "At most 10", "Whole number", or none.
std::optional<QString> questionRangeHint(const QuestionCardQuestion& question);
// A bound as the user reads it: 3, not 3.0; 2.5 as the shortest text that reads back the same.
QString questionNumberText(double value);

// "YYYY-MM-DDTHH:MM" + ":00" and the local zone's offset at that moment
// ("+02:00"; "+00:00" at UTC), the form a date-time answer is sent in.
QString withLocalOffset(const QString& localDateTime);

// A date-time value "YYYY-MM-DDTHH:MM" (extra time parts ignored, a part that
// is no whole number read as 0; no time at all is midnight) in local time.
std::optional<QDateTime> questionPickerDateTime(const QString& value);

// The one-line text of a sent answer: empty without one, "Skipped" for an
// empty answer, the chosen labels and the other text joined by ", ", a
// date-time in the local medium date and time, else the value and its unit.
QString describeAnswer(const QuestionCardQuestion& question, const Json* answer);

} // namespace tolvik
