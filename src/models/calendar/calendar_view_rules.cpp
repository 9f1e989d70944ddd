#include "models/calendar/calendar_view_rules.h"

#include "core/calendar/calendar_duration.h"
#include "models/calendar/calendar_entry_labels.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr qint64 kViewRulesMinuteMicros = 60LL * 1'000'000;

qint64 viewRulesWholeMinutes(Instant from, Instant to)
{
    return to.microsSince(from) / kViewRulesMinuteMicros;
}

// Before every real time: whole-day entries sort first.
Instant viewRulesYearZero()
{
    static const Instant zero =
        instantFromDateTime(QDateTime(QDate(0, 1, 1), QTime(0, 0), QTimeZone::utc())).value_or(Instant::fromSeconds(-62'167'219'200));
    return zero;
}

} // namespace

double gridTopOf(Instant dayStart, Instant at)
{
    return double(viewRulesWholeMinutes(dayStart, at)) / 60.0 * calendarGrid::kHourHeight;
}

double gridHeightOf(Instant start, Instant end)
{
    const double height = double(viewRulesWholeMinutes(start, end)) / 60.0 * calendarGrid::kHourHeight - 2;
    return std::max(height, calendarGrid::kMinBlockHeight);
}

Instant gridTimeAt(Instant dayStart, double y)
{
    const int slot = std::clamp(int(std::floor(y / (calendarGrid::kHourHeight / 2))), 0, 47);
    const QDate date = toLocalDateTime(dayStart).date();
    const QDateTime local(date, QTime(slot / 2, slot % 2 == 0 ? 0 : 30), localTimeZone());
    return instantFromDateTime(local).value_or(dayStart);
}

std::optional<CalendarSpan> gridClip(Instant start, Instant end, Instant dayStart, Instant nextDay)
{
    if (!(start < nextDay && end > dayStart))
        return std::nullopt;
    return CalendarSpan{std::max(start, dayStart), std::min(end, nextDay)};
}

int gridLinesThatFit(double fontSize, double lineHeightFactor, double textScale, double height)
{
    const double line = (fontSize > 0 ? fontSize : 12) * textScale * (lineHeightFactor > 0 ? lineHeightFactor : 1.2);
    return std::max(0, int(std::floor((height - 4) / line)));
}

double gridScrollFor(const QList<Instant>& days, Instant now)
{
    for (const Instant day : days) {
        if (sameDay(day, now)) {
            const int hour = toLocalDateTime(now).time().hour();
            return std::clamp(hour - 1, 0, 23) * calendarGrid::kHourHeight;
        }
    }
    return 8 * calendarGrid::kHourHeight;
}

QList<QList<CalendarItem>> allDayBuckets(const QList<Instant>& days, const QList<CalendarItem>& items)
{
    QList<QStringList> keys;
    keys.reserve(items.size());
    for (const CalendarItem& item : items)
        keys.append(allDayKeys(item));
    QList<QList<CalendarItem>> buckets;
    for (const Instant day : days) {
        const QString key = dayKey(day);
        QList<CalendarItem> bucket;
        for (int i = 0; i < items.size(); ++i)
            if (keys[i].contains(key))
                bucket.append(items[i]);
        buckets.append(bucket);
    }
    return buckets;
}

bool isRunningTracked(const CalendarItem& item)
{
    const auto* tracked = std::get_if<CalendarTrackedItem>(&item);
    return tracked && !tracked->endAt;
}

double gridEntryOpacity(const CalendarItem& item, Instant clippedEnd, Instant now)
{
    if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item); meeting && meeting->declined)
        return 0.55;
    if (!std::holds_alternative<CalendarTrackedItem>(item) && !(clippedEnd > now))
        return 0.75;
    return 1;
}

QHash<QString, QList<CalendarItem>> monthBuckets(const QList<CalendarItem>& items, Instant now)
{
    QHash<QString, QList<QPair<Instant, CalendarItem>>> sorted;
    for (const CalendarItem& item : items) {
        QStringList keys = allDayKeys(item);
        const std::optional<CalendarSpan> span = keys.isEmpty() ? entrySpan(item, now) : std::nullopt;
        if (keys.isEmpty() && span)
            keys.append(dayKey(span->start));
        const Instant start = span ? span->start : viewRulesYearZero();
        for (const QString& key : keys)
            sorted[key].append({start, item});
    }
    QHash<QString, QList<CalendarItem>> buckets;
    for (auto it = sorted.begin(); it != sorted.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<CalendarItem>& bucket = buckets[it.key()];
        bucket.reserve(it->size());
        for (const auto& entry : *it)
            bucket.append(entry.second);
    }
    return buckets;
}

QList<AgendaDay> agendaDays(const QList<Instant>& days, const QList<CalendarItem>& entries, Instant now,
                            const CalendarWorkingHours& hours)
{
    const Instant todayStart = startOfDay(now);
    QList<Instant> nexts;
    QHash<QString, int> dayIndex;
    for (int d = 0; d < days.size(); ++d) {
        nexts.append(addDays(days[d], 1));
        dayIndex.insert(dayKey(days[d]), d);
    }
    // Each entry goes to the days it touches, found from its own keys or span rather than by
    // asking every day about every entry.
    QList<QList<AgendaRow>> rows(days.size());
    // Only the busy spans go to the free-gap rule, not copies of the entries.
    QList<QList<CalendarSpan>> dayBusy(days.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const CalendarItem& item = entries[i];
        const QStringList keys = allDayKeys(item);
        if (!keys.isEmpty()) {
            // Whole days have no span, so they never narrow a day's free time.
            for (const QString& key : keys)
                if (const auto found = dayIndex.constFind(key); found != dayIndex.constEnd())
                    rows[*found].append({viewRulesYearZero(), std::nullopt, i});
            continue;
        }
        const std::optional<CalendarSpan> span = entrySpan(item, now);
        if (!span)
            continue;
        const bool busy = blocksTime(item);
        // The first day whose end is after the span's start.
        const auto first = std::upper_bound(nexts.cbegin(), nexts.cend(), span->start);
        for (qsizetype d = first - nexts.cbegin(); d < days.size() && days[d] < span->end; ++d) {
            if (!(span->start < nexts[d] && span->end > days[d]))
                continue;
            rows[d].append({span->start, std::nullopt, i});
            if (busy)
                dayBusy[d].append(*span);
        }
    }
    QList<AgendaDay> out;
    for (int d = 0; d < days.size(); ++d) {
        const Instant day = days[d];
        const int weekday = toLocalDateTime(day).date().dayOfWeek();
        if (!(day < todayStart) && hours.days.contains(weekday)) {
            for (const CalendarSpan& gap : freeGapsAround(dayBusy[d], day, now, hours.startHour, hours.endHour))
                rows[d].append({gap.start, gap, -1});
        }
        if (rows[d].isEmpty())
            continue;
        std::stable_sort(rows[d].begin(), rows[d].end(), [](const AgendaRow& a, const AgendaRow& b) { return a.at < b.at; });
        out.append({day, day == todayStart, std::move(rows[d])});
    }
    return out;
}

QString agendaDayHeading(Instant day, bool today)
{
    const QString date = formatDate(day, QStringLiteral("EEE d MMM")).toUpper();
    return today ? QStringLiteral("TODAY \u00b7 ") + date : date;
}

QString agendaTimeText(const CalendarItem& item, Instant now)
{
    const std::optional<CalendarSpan> span = isAllDay(item) ? std::nullopt : entrySpan(item, now);
    if (!span)
        return QStringLiteral("Due");
    if (isRunningTracked(item))
        return shortTime(span->start) + QStringLiteral(" \u2013 now");
    return shortTime(span->start) + QStringLiteral(" \u2013 ") + shortTime(span->end);
}

QList<AgendaChip> agendaChips(const CalendarItem& item, bool showTracked)
{
    QList<AgendaChip> chips;
    const auto* meeting = std::get_if<CalendarMeetingItem>(&item);
    const auto* call = std::get_if<CalendarCallItem>(&item);
    if ((meeting && meeting->live) || (call && call->status == CalendarCallStatus::live))
        chips.append({AgendaChipKind::live, QStringLiteral("Live")});
    if ((meeting && meeting->held && meeting->held->notesReady) || (call && call->notesReady))
        chips.append({AgendaChipKind::notes, QStringLiteral("Notes")});
    if (showTracked)
        if (const std::optional<QString> tracked = trackedLabel(item))
            chips.append({AgendaChipKind::tracked, *tracked});
    return chips;
}

} // namespace tolvik
