#pragma once

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tolvik {

// The calendar's rules over entries: spans, whole days, layers, totals and the day layout.
// Pure: the current time is passed in; local times are those of localTimeZone().

// None for an all-day meeting. A missing end is `now` (a running block or a live call grows); an
// end before the start is the start.
std::optional<CalendarSpan> entrySpan(const CalendarItem& item, Instant now);
// The UTC dates ("yyyy-MM-dd") of a whole-day entry: an all-day meeting's, or an untimed due
// task's due date; none for anything else.
QStringList allDayKeys(const CalendarItem& item);
bool isAllDay(const CalendarItem& item);

CalendarLayer layerOf(const CalendarItem& item);

// "Tracked time", the task's or meeting's title, "Call · Ann" or "Missed · Ann".
QString entryTitle(const CalendarItem& item);

enum class EntryGlyphKind { stopwatch, task, missed, phone, app, people, upload, invite, lock };

struct EntryGlyph
{
    std::optional<CalendarApp> app;
    EntryGlyphKind kind = EntryGlyphKind::lock;
    bool operator==(const EntryGlyph&) const = default;
};

EntryGlyph glyphOf(const CalendarItem& item);

struct WeekTotals
{
    std::chrono::microseconds meetingTime{0}; // meetings with other people
    int meetingCount = 0;
    std::chrono::microseconds plannedTime{0}; // solo blocks linked to a task
    std::chrono::microseconds trackedTime{0};
    bool operator==(const WeekTotals&) const = default;
};

WeekTotals weekTotals(const QList<CalendarItem>& items, Instant now);

// One timed entry placed in a day column; left and width are fractions of the column.
struct PlacedEntry
{
    CalendarItem item;
    Instant start; // cut to the day
    Instant end;
    double left = 0;
    double width = 1;
};

// The day's timed entries side by side: entries starting within 30 minutes of a band's start
// share it in equal columns; a band that begins while an earlier one runs is indented 12 % per
// level, at most half the column.
QList<PlacedEntry> layoutDay(const QList<CalendarItem>& items, Instant day, Instant now);

// Whether the entry makes the user busy.
bool blocksTime(const CalendarItem& item);

// The free stretches of 30 minutes or more of a working day (hours as fractions, 9.5 = 9:30),
// from the later of its start and `now`.
QList<CalendarSpan> freeGaps(const QList<CalendarItem>& items, Instant day, Instant now, double startHour,
                             double endHour);
// The same around the spans of the entries that block time.
QList<CalendarSpan> freeGapsAround(QList<CalendarSpan> busy, Instant day, Instant now, double startHour, double endHour);

} // namespace tolvik
