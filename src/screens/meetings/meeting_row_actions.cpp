#include "screens/meetings/meeting_row_actions.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const MeetingRowActions>>> meetingRowActionsProvider{
    "meetingRowActionsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const MeetingRowActions>>>(nullptr);
    }};

} // namespace tolvik
