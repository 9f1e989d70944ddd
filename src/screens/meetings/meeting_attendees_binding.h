#pragma once

#include "models/calendar/calendar_person.h"
#include "models/user/user.h"
#include "utils/time/instant.h"
#include "widgets/meetings/meeting_attendees_list.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;
struct AddressLinksState;

// The guests as their rows show them: with linking on (an address and the feature), the identity the
// address links give them for this meeting copy, busy while a write is in flight, and its error.
QList<CalendarGuestEntry> calendarGuestEntries(const QList<CalendarPerson>& guests, const AddressLinksState& links,
                                               bool linkingOn, const QString& meetingId, Instant updatedAt);

// "Who is …?": the workspaces' people to pick from; the chosen user, or none when cancelled.
[[nodiscard]] QCoro::Task<std::optional<User>> showAddressLinkPicker(QWidget* context, StateContainer& state,
                                                                     CalendarPerson person, QSet<QString> excludeIds);

// Feeds the list from `data` with its guests resolved through the address links, again on every
// change of those links; a read that no longer stands is dropped after the frame; link and unlink
// go through the address-links holder.
void bindMeetingAttendeesList(StateContainer& state, MeetingAttendeesList* list, std::function<MeetingAttendeesData()> data,
                              QList<CalendarPerson> guests, QString meetingId, Instant updatedAt);

} // namespace tolvik
