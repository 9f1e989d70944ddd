#pragma once

#include "models/calendar/calendar_sync_result.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <functional>

namespace tolvik {

class StateContainer;

// What the calendar connection page asks of the window's account. forWindow reads the account at
// each call; `over` serves tests and galleries.
struct CalendarSetupCalls
{
    // Whether the account has a current access token (nothing is sent without one).
    std::function<bool()> signedIn;
    // POST "/api/v1/google/calendar/sync" through the one request path; a refusal throws its
    // BackendApiException.
    std::function<QCoro::Task<CalendarSyncResult>()> syncEventsToTasks;
    // Reads the task list again, forced, so the new tasks show.
    std::function<void()> reloadTasks;

    static CalendarSetupCalls forWindow(StateContainer& state);
};

// The user's words for a failed connect, disconnect or sync: the backend's message, Google's
// connect failure, or the exception's text.
QString calendarSetupFailureText(const std::exception_ptr& failure);

} // namespace tolvik
