#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// The quick answers of a "Needs you" item, each with its wire name.
enum class AnswerId { notMine, redirect, add, done, notImportant, wrong, handle, more, waitingOn, task, later, ask };

QString answerWireName(AnswerId answer);
std::optional<AnswerId> answerIdFromWire(const QString& wire);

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

enum class AttentionState { open, waiting, later };

// One item of the "Needs you" list, as far as its answers need it.
struct AttentionItem
{
    QString id;
    // The private assistant thread opened about this item earlier.
    std::optional<QString> askThreadId;
    QList<AnswerId> answers;
    QList<AnswerId> picks;
    AttentionState state = AttentionState::open;
    std::optional<Instant> notBefore;
    Json raw = Json::object(); // the row as received

    // None without a non-empty "id".
    static std::optional<AttentionItem> tryParse(const Json& row);
    // The item put off until `until` ("state" and "not_before" in its row too).
    AttentionItem snoozedUntil(Instant until) const;
    bool operator==(const AttentionItem& other) const;
};

// The item's answers, or only `ask` when it offers none.
QList<AnswerId> offeredAnswers(const AttentionItem& item);
// The item's picks that are offered, in the picks' order.
QList<AnswerId> shownPicks(const AttentionItem& item);
// `answers` in order, without `ask` and without those in `shown`.
QList<AnswerId> moreAnswers(const QList<AnswerId>& answers, const QList<AnswerId>& shown);

// 09:00 local time of the next day, and of the next Monday (a week on, on a Monday).
Instant tomorrowMorning(Instant now);
Instant nextMondayMorning(Instant now);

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
