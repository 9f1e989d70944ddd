#pragma once

#include "providers/call_log/call_history_notifier.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "widgets/calls/call_list_tile.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

class StateContainer;

// A held meeting's row menu and its writes, which the call log (ranked above the library) lends
// the library's meetings: installMeetingRowActions. None installed: the rows have no menu.
struct MeetingRowActions
{
    std::function<QList<CallListMenuItem>(StateContainer& state, bool canDeleteForEveryone,
                                          const MeetingRowTarget& target)>
        menu;
    // "Remove from list" and "Delete for everyone"; each tells its outcome near `context`.
    std::function<QCoro::Task<void>(QWidget* context, CallHistoryNotifier& history, MeetingRowTarget target)> remove;
    std::function<QCoro::Task<void>(QWidget* context, CallHistoryNotifier& history, MeetingRowTarget target)>
        confirmDelete;
};

extern const Provider<ValueNotifier<std::shared_ptr<const MeetingRowActions>>> meetingRowActionsProvider;

} // namespace tolvik
