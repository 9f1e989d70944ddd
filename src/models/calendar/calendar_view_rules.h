#pragma once

#include "models/calendar/calendar_busy.h"
#include "models/calendar/calendar_entry_rules.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Geometry and grouping of the time grid, the month grid and the agenda, in logical pixels.
namespace calendarGrid {
inline constexpr double kHourHeight = 48;
inline constexpr double kDayHeight = 24 * kHourHeight;
inline constexpr double kGutterWidth = 48;
inline constexpr double kMinBlockHeight = 22;
} // namespace calendarGrid

// Whole minutes from the column's midnight, in pixels: seconds never move a block.
double gridTopOf(Instant dayStart, Instant at);
// Whole minutes of the span in pixels, less a 2 px gap, at least 22 px.
double gridHeightOf(Instant start, Instant end);
// The whole or half hour of the day under a vertical position (00:00 above, 23:30 below).
Instant gridTimeAt(Instant dayStart, double y);
// A busy block cut to one day; none when it misses the day.
std::optional<CalendarSpan> gridClip(Instant start, Instant end, Instant dayStart, Instant nextDay);
// Lines of a font size and line-height factor that fit a block of `height`.
int gridLinesThatFit(double fontSize, double lineHeightFactor, double textScale, double height);
// 08:00 at the top, or the hour before now when today is shown.
double gridScrollFor(const QList<Instant>& days, Instant now);
// Per visible day, its whole-day entries in the order of `items`.
QList<QList<CalendarItem>> allDayBuckets(const QList<Instant>& days, const QList<CalendarItem>& items);
// 0.55 for a declined meeting, 0.75 for an entry over by now (a running tracked one never), else 1.
double gridEntryOpacity(const CalendarItem& item, Instant clippedEnd, Instant now);
bool isRunningTracked(const CalendarItem& item);

// The month's entries by local day key: whole-day entries on each of their days, timed ones on the
// day their span starts; each bucket sorted with whole-day entries first, then by start.
QHash<QString, QList<CalendarItem>> monthBuckets(const QList<CalendarItem>& items, Instant now);
inline constexpr int kMonthCellEntries = 4;

// Working days (Monday 1) and the working day's hours as fractions.
struct CalendarWorkingHours
{
    QList<int> days{1, 2, 3, 4, 5};
    double startHour = 9;
    double endHour = 17;
    bool operator==(const CalendarWorkingHours&) const = default;
};

// One row of an agenda day: an entry (its index in the entries given) or a free gap.
struct AgendaRow
{
    Instant at;
    std::optional<CalendarSpan> gap;
    qsizetype entry = -1;
    bool operator==(const AgendaRow&) const = default;
};

struct AgendaDay
{
    Instant day;
    bool today = false;
    QList<AgendaRow> rows;
    bool operator==(const AgendaDay&) const = default;
};

// The agenda's day sections; days with neither entries nor gaps are left out.
QList<AgendaDay> agendaDays(const QList<Instant>& days, const QList<CalendarItem>& entries, Instant now,
                            const CalendarWorkingHours& hours);

// "TODAY · MON 3 MAR" or "MON 3 MAR".
QString agendaDayHeading(Instant day, bool today);
// "Due" without a span, "9 – 10", or "9 – now" for a running tracked block.
QString agendaTimeText(const CalendarItem& item, Instant now);

enum class AgendaChipKind { live, notes, tracked };
struct AgendaChip
{
    AgendaChipKind kind;
    QString label;
    bool operator==(const AgendaChip&) const = default;
};
QList<AgendaChip> agendaChips(const CalendarItem& item, bool showTracked);

} // namespace tolvik
