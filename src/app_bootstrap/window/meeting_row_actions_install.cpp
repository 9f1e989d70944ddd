#include "app_bootstrap/window/meeting_row_actions_install.h"

#include "providers/state/state_container.h"
#include "screens/call_log/meeting_row_menu.h"
#include "screens/meetings/meeting_row_actions.h"

namespace tolvik {

void installMeetingRowActions(StateContainer& state)
{
    auto actions = std::make_shared<MeetingRowActions>();
    actions->menu = [](StateContainer& at, bool canDeleteForEveryone, const MeetingRowTarget& target) {
        return meetingRowMenu(at, canDeleteForEveryone, target);
    };
    actions->remove = [](QWidget* context, CallHistoryNotifier& history, MeetingRowTarget target) {
        return removeMeetingWithUndo(context, history, std::move(target));
    };
    actions->confirmDelete = [](QWidget* context, CallHistoryNotifier& history, MeetingRowTarget target) {
        return confirmDeleteMeeting(context, history, std::move(target));
    };
    state.read(meetingRowActionsProvider).setState(std::move(actions));
}

} // namespace tolvik
