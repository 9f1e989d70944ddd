#pragma once

#include "core/calendar/calendar_days.h"
#include "core/preferences/synced_preference.h"
#include "models/calendar/entry_draft.h"
#include "models/meetings/scheduled_call.h"
#include "providers/calendar/calendar_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

class Clock;
class Scheduler;
class StateContainer;

// The window's clock, which every calendar view reads "now" from.
const Clock& calendarClock(StateContainer& container);
// A clock in place of the process's (galleries show a fixed day); none by default.
const Provider<ValueNotifier<const Clock*>>& calendarClockOverrideProvider();
// The window's timers (its process's), so a fake clock drives the calendar's days.
Scheduler& calendarSchedulerOf(StateContainer& container);

// The window's calendar holder, rebuilt when the signed-in user changes.
extern const Provider<CalendarNotifier> calendarProvider;

// Local midnight of today, computed when first read and again only when invalidated (at local
// midnight by the upcoming sidebar, and whenever the shell wakes the meeting reminder).
extern const Computed<Instant> calendarTodayProvider;

struct CalendarUpcoming
{
    QList<CalendarItem> items; // meetings and timed tasks of the next seven days, by start
    bool loading = true;
    // The last read failed (the items are the last good ones), and whether it got no answer.
    bool failed = false;
    bool noAnswer = false;
    bool operator==(const CalendarUpcoming&) const = default;
};

// Keeps the upcoming range of today loaded and lists it with the pending answers laid over.
extern const Computed<CalendarUpcoming> upcomingCalendarProvider;

// The stored view of a layout (true: the phone layout, narrower than 768 points).
extern const FamilyProvider<ValueNotifier<CalendarViewMode>, bool> calendarViewProvider;
// The day the views are built around; starts at the start of today.
extern const Provider<ValueNotifier<Instant>> calendarAnchorProvider;
// Which layers show; tracked time only while gamification is available.
extern const Computed<QMap<CalendarLayer, bool>> calendarLayersProvider;
// The key of the selected entry.
extern const Provider<ValueNotifier<std::optional<QString>>> calendarSelectedKeyProvider;

// The calendar screen's pane, kept for the window's life so leaving the screen keeps them: the
// draft being shaped, whether the settings show, and whether a meeting or focus draft is saving.
extern const Provider<ValueNotifier<std::optional<EntryDraft>>> calendarDraftProvider;
extern const Provider<ValueNotifier<bool>> calendarSettingsOpenProvider;
extern const Provider<ValueNotifier<bool>> calendarSavingProvider;

// The synced "calendar.view" and "calendar.layers" objects (an empty object by default).
const SyncedPreference<Json>& calendarViewPreference();
const SyncedPreference<Json>& calendarLayersPreference();
void setCalendarView(StateContainer& container, CalendarViewMode mode, bool phone);
void setCalendarLayer(StateContainer& container, CalendarLayer layer, bool on);

// One scheduled meeting's details for the side pane.
struct CalendarMeetingDetails
{
    std::optional<ScheduledCall> meeting;
    std::optional<QString> error; // the request's failure text
    bool loading = true;
    bool operator==(const CalendarMeetingDetails&) const = default;
};

// The meeting from the meetings store's upcoming list, read once; else from the backend.
extern const FamilyProvider<ValueNotifier<CalendarMeetingDetails>, QString> calendarMeetingDetailsProvider;

} // namespace tolvik
