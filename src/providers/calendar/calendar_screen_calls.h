#pragma once

#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

class StateContainer;
struct GoogleConnectionItem;
struct GoogleConnectionState;

// The accounts whose calendar is on and whose e-mail is known, in the connection's order; none
// gives none.
std::vector<GoogleConnectionItem> calendarAccounts(const std::optional<GoogleConnectionState>& connection);

// How connecting a Google calendar ended: connected, cancelled (neither), or failed with the
// user-facing message.
struct CalendarGoogleConnect
{
    bool connected = false;
    std::optional<QString> error;
};
// Asks for Gmail and Calendar; a success reads the connection again.
[[nodiscard]] QCoro::Task<CalendarGoogleConnect> connectCalendarGoogleAccount(StateContainer& state);

// Proposes `start` for the meeting, with the note when there is one; none on success, else the
// user-facing message of the failure (never the refusal's own words).
[[nodiscard]] QCoro::Task<std::optional<QString>> proposeMeetingTime(StateContainer& state, QString meetingId,
                                                                     std::optional<QString> note, Instant start);

} // namespace tolvik
