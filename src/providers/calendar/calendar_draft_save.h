#pragma once

#include "models/calendar/entry_draft.h"
#include "providers/calendar/calendar_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;

// What saving a draft asks of the calendar: the people and addresses of a meeting only, the task
// it is about unless it makes a task, and a focus block always busy.
CalendarDraftInput calendarDraftInput(const EntryDraft& draft);

// Saves the window's draft. A task closes the draft at once and is created behind it; a meeting
// or focus block shows as saving until the calendar answers, then closes and the new meeting is
// selected. None when it worked (or there was nothing to save), else the notice to show.
[[nodiscard]] QCoro::Task<std::optional<QString>> saveCalendarDraft(StateContainer& state);

} // namespace tolvik
