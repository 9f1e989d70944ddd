#include "models/time_tracking/my_week_days.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace tolvik {
namespace {

QDate myWeekLocalDate(Instant at)
{
    return toLocalDateTime(at).date();
}

bool myWeekRunListed(const TimeRun& run, Instant now)
{
    const std::vector<TimeEntry>& entries = run.entries();
    if (entries.front().fromTracker())
        return true;
    if (!entries.back().endedAt)
        return true;
    for (const TimeEntry& agent : run.agents())
        if (!agent.endedAt)
            return true;
    return run.isFinished(now);
}

Instant myWeekFirstStart(const TimeRun& run)
{
    return run.entries().front().startedAt;
}

} // namespace

std::vector<MyWeekDay> myWeekDays(const std::vector<TimeEntry>& entries, Instant monday, const WeekEntryKeep& keep,
                                  Instant now)
{
    std::vector<TimeEntry> kept;
    kept.reserve(entries.size());
    for (const TimeEntry& entry : entries)
        if (!entry.isCandidate() && (!keep || keep(entry)))
            kept.push_back(entry);

    std::vector<MyWeekDay> days(7);
    QHash<QDate, int> byDate;
    const QDate first = myWeekLocalDate(monday);
    for (int k = 0; k < 7; ++k) {
        const QDate date = first.addDays(k);
        days[k].date = *instantFromDateTime(QDateTime(date, QTime(0, 0), localTimeZone()));
        byDate.insert(date, k);
    }

    for (const TimeRun& run : groupTimeRuns(kept)) {
        const bool listed = myWeekRunListed(run, now);
        for (const TimeRunDay& part : run.byDay()) {
            const auto at = byDate.constFind(myWeekLocalDate(part.day));
            if (at == byDate.constEnd())
                continue;
            MyWeekDay& day = days[*at];
            for (const TimeEntry& e : part.run.entries())
                day.entries.push_back(e);
            for (const TimeEntry& e : part.run.agents())
                day.entries.push_back(e);
            if (listed)
                day.runs.push_back(part.run);
        }
    }

    for (MyWeekDay& day : days) {
        std::stable_sort(day.entries.begin(), day.entries.end(),
                         [](const TimeEntry& a, const TimeEntry& b) { return a.startedAt < b.startedAt; });
        std::stable_sort(day.runs.begin(), day.runs.end(),
                         [](const TimeRun& a, const TimeRun& b) { return myWeekFirstStart(a) < myWeekFirstStart(b); });
        for (const TimeEntry& entry : day.entries) {
            if (entry.isUnsorted()) {
                const qint64 span = entry.spanMinutes(now);
                day.unsortedMinutes += span;
                day.minutes += span;
            } else if (!entry.notWork) {
                day.minutes += entry.minutes;
            }
        }
    }
    return days;
}

Instant shownWeekDay(const std::vector<MyWeekDay>& days, std::optional<Instant> chosen, Instant now)
{
    if (chosen)
        return *chosen;
    const QDate today = myWeekLocalDate(now);
    for (const MyWeekDay& day : days)
        if (myWeekLocalDate(day.date) == today)
            return day.date;
    for (auto it = days.rbegin(); it != days.rend(); ++it)
        if (!it->entries.empty())
            return it->date;
    return days.empty() ? now : days.front().date;
}

QString longWeekDay(Instant day)
{
    static const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    const QDate date = myWeekLocalDate(day);
    return QString::fromLatin1(kDays[date.dayOfWeek() - 1]) + QLatin1Char(' ') + QString::number(date.day())
           + QLatin1Char(' ') + QString::fromLatin1(kMonths[date.month() - 1]);
}

} // namespace tolvik
