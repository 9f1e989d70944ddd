#pragma once

#include "models/dashboard/attention_item.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// What the user gives before an answer is sent.
enum class AnswerInput { nothing, person, text, personText, time };

struct AnswerSpec
{
    QString label;
    AnswerInput input = AnswerInput::nothing;
    QString hint; // one sentence explaining the answer
    QString doneLabel;
    std::optional<QString> pickerTitle; // only for the answers that ask for a person
};

// Every answer has one.
const AnswerSpec& specOf(AnswerId answer);

// The item's answers, or only `ask` when it offers none.
QList<AnswerId> offeredAnswers(const AttentionItem& item);
// The item's picks that are offered, in the picks' order.
QList<AnswerId> shownPicks(const AttentionItem& item);
// `answers` in order, without `ask` and without those in `shown`.
QList<AnswerId> moreAnswers(const QList<AnswerId>& answers, const QList<AnswerId>& shown);

// 09:00 local time of the next day, and of the next Monday (a week on, on a Monday).
Instant tomorrowMorning(Instant now);
Instant nextMondayMorning(Instant now);

// When a put-off item comes back, as of `now`: "today", "tomorrow", "yesterday" or the date
// ("MMM d"), then ", " and the clock time, in the default locale.
QString returnsAt(Instant at, Instant now);

struct SnoozeChoice
{
    QString label;
    std::function<Instant(Instant now)> at;
};
// "Tomorrow", then "Next week".
const QList<SnoozeChoice>& snoozeChoices();

// For whom an answer ended the item.
enum class AnswerEnds { me, everyone, no };

// The backend's reply to an answer.
struct AnswerResult
{
    std::optional<QString> answerId; // what an undo names
    AnswerEnds ends = AnswerEnds::no;
    QString effect;
    std::optional<QString> threadId; // a conversation the answer opened
    bool canUndo = false;

    static AnswerResult fromJson(const Json& value);
    bool operator==(const AnswerResult&) const = default;
};

} // namespace tolvik
