#pragma once

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_item.h"
#include "models/calendar/working_hours.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

struct TimeEntry;

// --- The screen ---------------------------------------------------------------------------

// The windows from which the pane is the linked column and single keys work, and from which the
// header shows the view picker.
inline constexpr int kCalendarWideWidth = 768;
inline constexpr int kCalendarPickerWidth = 1024;

// The width the header's title keeps to stay readable, and the header's own margins around the
// title and actions. A header whose actions leave the title less than that folds its lesser
// actions into "More", one degree at a time (Today; the views; the settings or the week).
inline constexpr int kCalendarTitleRoom = 128;
inline constexpr int kCalendarHeaderChrome = 40;
inline constexpr int kCalendarHeaderFolds = 3;
// The least folding whose actions (`widths`, one per degree from none) leave the title its room;
// the most when none does.
// `titleWidth` is what the title asks for uncut: the room grows to it, so a long range like
// "28 Dec 2026 – 3 Jan 2027" folds actions rather than being cut.
int calendarHeaderFold(int headerWidth, const QList<int>& widths, int titleWidth = 0);

// The route's "view": the mode whose member name it is ("day", "fourDays", ...), else none.
std::optional<CalendarViewMode> calendarRouteView(const std::optional<QString>& value);
// The route's "new" asks for a draft only when it is exactly "1".
bool calendarRouteOpensNew(const std::optional<QString>& value);

// The next half-hour mark after `now` on the local clock: :30 up to minute 29, else the next
// hour (23:45 gives midnight of the next day).
Instant nextHalfHour(Instant now);

enum class CalendarShortcut { today, day, fourDays, week, month, agenda, previous, next, create, close };

// The shortcut of a key pressed with `modifiers` (Qt::KeyboardModifiers as int; keypad and shift
// are not chords). Letters only when nothing editable has the focus, so typing in a field never
// switches views or replaces a draft; Escape always.
std::optional<CalendarShortcut> calendarShortcutFor(int key, int modifiers, bool editableFocused);

// Which pane the side pane shows.
enum class CalendarPaneKind { draft, settings, meeting, call, due, tracked, weekIndex };
CalendarPaneKind calendarPaneKind(bool hasDraft, bool settingsOpen, const std::optional<CalendarItem>& selected,
                                  bool gamification);

// The entries of the anchor's week (Monday to Monday): a due task by its due date, anything else
// whose span overlaps the week (an all-day entry has none).
QList<CalendarItem> calendarWeekItems(const QList<CalendarItem>& items, Instant anchor, Instant now);

// The failed banner's text; `offline` when the read got no answer.
QString calendarFailedBannerText(bool hasEntries, bool offline = false);
// The banner over a range whose answer held more entries than are kept.
QString calendarLeftOutBannerText(qsizetype leftOut);

// --- Answers and proposals ----------------------------------------------------------------

bool asksForAnswer(const CalendarMeetingItem& meeting, const std::optional<QString>& userId);
// The length offered by the proposal form: whole minutes, 15 to 1440.
int proposeDurationMinutes(const CalendarMeetingItem& meeting);
// The people whose free time counts: only the product's own meetings share calendars.
QStringList proposePeople(const CalendarMeetingItem& meeting, const std::optional<QString>& userId);
bool proposeOutside(const CalendarMeetingItem& meeting);
// The first organizer's name, else the outside organizer's e-mail, else "the organiser".
QString proposeOrganizer(const CalendarMeetingItem& meeting);
// The note as sent: trimmed, none when nothing is left.
std::optional<QString> proposeNote(const QString& typed);
// "Tue 4 Jun, 9 AM": a slot button's label.
QString calendarSlotLabel(Instant start);

// --- Week index ---------------------------------------------------------------------------

struct CalendarNeed
{
    CalendarMeetingItem item;
    QString title;
};
QList<CalendarNeed> needsYou(const QList<CalendarItem>& items, const std::optional<QString>& userId, Instant now);
// The week's due entries that no meeting of the week is booked for.
QList<CalendarDueItem> waitingDueItems(const QList<CalendarItem>& items);
// "Due Thu 5 Mar", or "Due" when the date does not read.
QString dueDetail(const QString& dueDate);
// "A recording is held on this device", or the count's plural.
QString heldRecordingsText(int count);
// A running timer's row: its task, its title and whether it offers "Stop".
struct CalendarRunningRow
{
    std::optional<QString> taskId;
    QString title;
    bool canStop = false;
};
CalendarRunningRow calendarRunningRow(const TimeEntry& entry, const std::optional<QString>& taskTitle,
                                      const QList<CalendarItem>& weekItems);

// --- Settings -----------------------------------------------------------------------------

QString workingHoursSummary(const WorkingHours& hours);
// The days after a pill was tapped; none when nothing should change (the last day off).
std::optional<QList<int>> toggledWorkingDays(const QList<int>& days, int day);
// The current start and end in minutes (540 and 1080 when a text does not read).
int workingStartMinutes(const WorkingHours& hours);
int workingEndMinutes(const WorkingHours& hours);
QList<int> workingStartChoices(int endMinutes);
QList<int> workingEndChoices(int startMinutes);
// A menu's entries: the current value first when it is not among the choices.
QList<int> choicesWithCurrent(const QList<int>& choices, int current);
// The booking page's offered lengths after a pill was tapped; none outside 1 to 4 lengths.
std::optional<QList<int>> toggledBookingDurations(const QList<int>& durations, int minutes);
QString noticeLabel(int minutes);
QString bufferLabel(int minutes);
QString horizonLabel(int days);
// "9:00 AM" of minutes after midnight on 1 January 2000.
QString minutesClockLabel(int minutes);
QString weekdayShortName(int day); // 1 = "Mon" .. 7 = "Sun"

} // namespace tolvik
