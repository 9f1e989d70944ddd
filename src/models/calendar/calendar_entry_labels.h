#pragma once

#include "core/calendar/calendar_days.h"
#include "core/colors/status_hue.h"
#include "models/calendar/calendar_entry_rules.h"
#include "models/calendar/calendar_item.h"

#include <QColor>
#include <QString>

#include <optional>

namespace tolvik {

// The texts every calendar surface names an entry by.

// "Tolvik meeting", "Google Meet", ... and the short name on the app tile ("Tolvik", "Meet", ...).
QString calendarAppLabel(CalendarApp app);
QString calendarAppName(CalendarApp app);

// What the calendar calls the machine it runs on ("recorded on your computer").
inline constexpr const char* kCalendarThisMachine = "your computer";

// "9:30 AM" in the locale's 12-hour habit, with a plain space before the mark.
QString calendarClockText(Instant at);

QString entrySubtitle(const CalendarItem& item);
// "Mon 3 Mar · 9:30 – 10"; "Due Mon 3 Mar" or "Due" for an untimed task; empty for an all-day meeting.
QString entryWhen(const CalendarItem& item, Instant now);
// Title, subtitle and when, for assistive technology.
QString entryLabel(const CalendarItem& item);
// The title a time-grid block shows: an app meeting titled "<app> · ..." names its other people.
QString gridTitle(const CalendarItem& item, const std::optional<QString>& viewerId);
// "tracked 1h 05m" for a meeting or call with a second or more tracked.
std::optional<QString> trackedLabel(const CalendarItem& item);

StatusHue calendarLayerStatusHue(CalendarLayer layer);
QColor layerHue(Brightness brightness, CalendarLayer layer);
QColor entryHue(Brightness brightness, const CalendarItem& item);
// The layer's row label ("Meetings", "Just you", ...) and its icon code point (0 for the app tile).
QString calendarLayerLabel(CalendarLayer layer);
char32_t calendarLayerIcon(CalendarLayer layer);

// The outline-font code point of a glyph kind; 0 for the app tile.
char32_t entryGlyphCodePoint(EntryGlyphKind kind);

bool isLiveEntry(const CalendarItem& item);
// Whether a meeting's recording choice can apply on this computer.
bool recordsOnTheMac(const CalendarMeetingItem& meeting);
bool mayChangeRecording(const CalendarMeetingItem& meeting, const std::optional<QString>& userId);

// One row of the live strip.
struct CalendarLiveRow
{
    bool recording = false;
    QString label;
    std::optional<CalendarItem> item; // none for this device's own recording
    QString text;
    bool operator==(const CalendarLiveRow&) const = default;
};

// The live entries of `items` in order, then this device's recording when there is one.
QList<CalendarLiveRow> liveStripRows(const QList<CalendarItem>& items, const std::optional<QString>& captureTitle);

} // namespace tolvik
