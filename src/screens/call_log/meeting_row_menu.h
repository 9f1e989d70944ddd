#pragma once

#include "providers/call_log/call_history_notifier.h"
#include "widgets/calls/call_list_tile.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;

// The menu rows of a past call or held meeting: none without a target or without meeting capture
// in this build; "Delete for everyone" only when the backend allows it.
QList<CallListMenuItem> meetingRowMenu(StateContainer& state, bool canDeleteForEveryone,
                                       const std::optional<MeetingRowTarget>& target);

// Takes the entry out of the user's list at once, offering "Undo" for 10 s; a failed removal
// hides the offer and says why.
[[nodiscard]] QCoro::Task<void> removeMeetingWithUndo(QWidget* context, CallHistoryNotifier& history,
                                                      MeetingRowTarget target);
// Asks first; the deletion runs while the panel stays busy, then a snack bar tells how it went.
[[nodiscard]] QCoro::Task<void> confirmDeleteMeeting(QWidget* context, CallHistoryNotifier& history,
                                                     MeetingRowTarget target);

} // namespace tolvik
