#include "models/dashboard/attention_answers.h"

#include "utils/format/locale_format.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>

#include <array>

namespace tolvik {

namespace {

struct AttentionAnswerRow
{
    AnswerId id;
    AnswerSpec spec;
};

const std::array<AttentionAnswerRow, 12>& attentionAnswerRows()
{
    static const std::array<AttentionAnswerRow, 12> rows{{
        {AnswerId::notMine,
         {QStringLiteral("Not for me"), AnswerInput::nothing,
          QStringLiteral("Takes this off your list. Nothing is posted."), QStringLiteral("Not for me"), std::nullopt}},
        {AnswerId::redirect,
         {QStringLiteral("It's for\u2026"), AnswerInput::person,
          QStringLiteral("Hands it to the person you pick, and takes it off your list."), QStringLiteral("Handed over"),
          QStringLiteral("Hand to")}},
        {AnswerId::add,
         {QStringLiteral("Bring in\u2026"), AnswerInput::person,
          QStringLiteral("Brings the person you pick in, and keeps you on it."), QStringLiteral("Brought in"),
          QStringLiteral("Bring in")}},
        {AnswerId::done,
         {QStringLiteral("Already done"), AnswerInput::nothing, QStringLiteral("Marks it handled already."),
          QStringLiteral("Already done"), std::nullopt}},
        {AnswerId::notImportant,
         {QStringLiteral("Not important"), AnswerInput::nothing,
          QStringLiteral("Takes this off your list as not worth raising. Nothing is posted."),
          QStringLiteral("Not important"), std::nullopt}},
        {AnswerId::wrong,
         {QStringLiteral("That's wrong"), AnswerInput::text,
          QStringLiteral("Tell your Wendo what is wrong, privately. The summary is rewritten."),
          QStringLiteral("Correction sent"), std::nullopt}},
        {AnswerId::handle,
         {QStringLiteral("Let Wendo handle it"), AnswerInput::nothing,
          QStringLiteral("Your Wendo does it, and asks you first where approval is needed."),
          QStringLiteral("Wendo is on it"), std::nullopt}},
        {AnswerId::more,
         {QStringLiteral("Tell me more"), AnswerInput::nothing,
          QStringLiteral("Your Wendo finds out what the card does not say, privately."), QStringLiteral("Wendo is looking"),
          std::nullopt}},
        {AnswerId::waitingOn,
         {QStringLiteral("I'm waiting on\u2026"), AnswerInput::personText,
          QStringLiteral("Says you are waiting on the person you pick, and passes the wait to them."),
          QStringLiteral("Waiting on them"), QStringLiteral("Waiting on")}},
        {AnswerId::task,
         {QStringLiteral("Make it a task"), AnswerInput::nothing,
          QStringLiteral("Makes it a task of yours and takes it off this list."), QStringLiteral("Made a task"),
          std::nullopt}},
        {AnswerId::later,
         {QStringLiteral("Later"), AnswerInput::time, QStringLiteral("Puts it off on your own list until the time you pick."),
          QStringLiteral("Later"), std::nullopt}},
        {AnswerId::ask,
         {QStringLiteral("Ask your Wendo"), AnswerInput::nothing,
          QStringLiteral("Opens a private conversation with your Wendo about this."), QStringLiteral("Asked"),
          std::nullopt}},
    }};
    return rows;
}

const AttentionAnswerRow& attentionAnswerRow(AnswerId answer)
{
    return attentionAnswerRows()[static_cast<std::size_t>(answer)];
}

std::optional<QString> attentionNonEmptyText(const Json& value, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(value, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

Instant attentionMorningAfter(Instant now, int days)
{
    const QDateTime local = toDateTime(now, localTimeZone());
    const QDateTime morning(local.date().addDays(days), QTime(9, 0), localTimeZone());
    return instantFromDateTime(morning).value_or(now);
}

} // namespace

const AnswerSpec& specOf(AnswerId answer)
{
    return attentionAnswerRow(answer).spec;
}

QList<AnswerId> offeredAnswers(const AttentionItem& item)
{
    if (item.answers.isEmpty())
        return {AnswerId::ask};
    return item.answers;
}

QList<AnswerId> shownPicks(const AttentionItem& item)
{
    const QList<AnswerId> offered = offeredAnswers(item);
    QList<AnswerId> shown;
    for (AnswerId pick : item.picks) {
        if (offered.contains(pick))
            shown.append(pick);
    }
    return shown;
}

QList<AnswerId> moreAnswers(const QList<AnswerId>& answers, const QList<AnswerId>& shown)
{
    QList<AnswerId> more;
    for (AnswerId answer : answers) {
        if (answer != AnswerId::ask && !shown.contains(answer))
            more.append(answer);
    }
    return more;
}

Instant tomorrowMorning(Instant now)
{
    return attentionMorningAfter(now, 1);
}

Instant nextMondayMorning(Instant now)
{
    const int weekday = toDateTime(now, localTimeZone()).date().dayOfWeek(); // 1 Monday .. 7 Sunday
    return attentionMorningAfter(now, 8 - weekday);
}

QString returnsAt(Instant at, Instant now)
{
    const QDate day = toDateTime(at, localTimeZone()).date();
    const QDate today = toDateTime(now, localTimeZone()).date();
    const qint64 days = today.daysTo(day);
    const QString dayPart = days == 0    ? QStringLiteral("today")
                            : days == 1  ? QStringLiteral("tomorrow")
                            : days == -1 ? QStringLiteral("yesterday")
                                         : formatDate(at, QStringLiteral("MMMd"));
    return dayPart + QStringLiteral(", ") + formatDate(at, QStringLiteral("hmma"));
}

const QList<SnoozeChoice>& snoozeChoices()
{
    static const QList<SnoozeChoice> choices{{QStringLiteral("Tomorrow"), &tomorrowMorning},
                                             {QStringLiteral("Next week"), &nextMondayMorning}};
    return choices;
}

AnswerResult AnswerResult::fromJson(const Json& value)
{
    AnswerResult result;
    if (!value.is_object())
        return result;
    result.answerId = attentionNonEmptyText(value, "answer_id");
    const QString ends = JsonRead::text(value, "ends").value_or(QString());
    result.ends = ends == QLatin1String("me") ? AnswerEnds::me
                  : ends == QLatin1String("everyone") ? AnswerEnds::everyone
                                                      : AnswerEnds::no;
    result.effect = JsonRead::text(value, "effect").value_or(QString());
    result.threadId = attentionNonEmptyText(value, "thread_id");
    result.canUndo = JsonRead::boolean(value, "can_undo").value_or(false);
    return result;
}

} // namespace tolvik
