#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

// In the order of every list of modes (picker, pills, lookup by key).
enum class CalendarViewMode { day, fourDays, week, month, agenda };

// The stored key ("day", "four_day", "week", "month", "agenda") and the shown label.
QString calendarViewKey(CalendarViewMode mode);
QString calendarViewLabel(CalendarViewMode mode);
// The route parameter's name of the mode ("day", "fourDays", ...).
QString calendarViewName(CalendarViewMode mode);
// The first mode whose key equals the stored value.
std::optional<CalendarViewMode> calendarViewFromKey(const Json& value);
const QList<CalendarViewMode>& calendarViewModes();

// "calendar.view" holds one key per width class: "phone" (narrow) and "wide". Missing or unknown:
// agenda on the phone layout, week on the wide one.
CalendarViewMode savedCalendarView(const Json& stored, bool phone);
// A copy with the class's member set to the mode's key; the other members stay.
Json withCalendarView(const Json& stored, CalendarViewMode mode, bool phone);

enum class CalendarLayer { meetings, justYou, sentToYou, calls, recordings, due, tracked };

// "meetings", "just_you", "sent_to_you", "calls", "recordings", "due", "tracked".
QString calendarLayerKey(CalendarLayer layer);
const QList<CalendarLayer>& calendarLayers();
// One switch per layer: the stored boolean, else on for every layer but tracked.
QMap<CalendarLayer, bool> layersFrom(const Json& stored);

// Day arithmetic on the local wall clock (localTimeZone()); weeks start on Monday.
Instant startOfDay(Instant instant);
// The same wall-clock time n calendar days later (seconds kept, the fraction dropped): a step
// across a daylight-saving change keeps the hour.
Instant addDays(Instant instant, int days);
Instant startOfWeek(Instant instant);
bool sameDay(Instant a, Instant b);
// "yyyy-MM-dd" of the local date.
QString dayKey(Instant instant);

// The anchor moved by n steps of the mode; a month step lands on the 1st.
Instant stepAnchor(CalendarViewMode mode, Instant anchor, int steps);
// The day starts the mode shows around the anchor.
QList<Instant> visibleDays(CalendarViewMode mode, Instant anchor);

struct CalendarSpan
{
    Instant start;
    Instant end;
    bool operator==(const CalendarSpan&) const = default;
};

// First shown day to the day after the last (half-open).
CalendarSpan visibleRange(CalendarViewMode mode, Instant anchor);
// The view header's title in the default locale ("3 – 9 Mar 2026" for a week).
QString viewTitle(CalendarViewMode mode, Instant anchor);

} // namespace tolvik
