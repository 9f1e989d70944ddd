#include "screens/meetings/meeting_views.h"

#include "providers/chat/rooms/room_side_items.h"
#include "providers/features/workspace_source.h"
#include "providers/meetings/meeting_window_controls.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "screens/chat/room_side_slot.h"
#include "screens/meetings/meeting_details_panel.h"
#include "screens/meetings/meeting_list_row.h"
#include "screens/meetings/meeting_window_toggle.h"
#include "screens/meetings/schedule_meeting_dialog.h"
#include "screens/meetings/record_meeting_button.h"
#include "utils/async/spawn.h"

#include <memory>

namespace tolvik {

void installMeetingViews(StateContainer& state)
{
    auto& sideViews = state.read(roomSideViewsProvider);
    const std::shared_ptr<const RoomSideViews> before = sideViews.state();
    auto side = before ? std::make_shared<RoomSideViews>(*before) : std::make_shared<RoomSideViews>();
    side->meetingDetails = [](StateContainer& window, MeetingDetailsEntry entry) -> QWidget* {
        StateContainer* container = &window;
        MeetingDetailsInputs inputs;
        inputs.meeting = entry.meeting;
        if (!entry.chatRoom.id.isEmpty())
            inputs.chatRoom = entry.chatRoom;
        inputs.participants = entry.participants;
        inputs.currentUserId = window.read(signedInUserIdProvider).state();
        if (!entry.speakers.isEmpty())
            inputs.speakers = entry.speakers;
        inputs.onClose = [container] { container->read(meetingDetailsProvider).setState(std::nullopt); };
        return new MeetingDetailsPanel(window, std::move(inputs));
    };
    side->openMeetingDetails = [](QWidget* context, StateContainer& window, const QString& meetingId) {
        spawn(openMeetingDetailsById(context, window, meetingId), "open meeting details");
    };
    side->upcomingMeetingRow = [](StateContainer& window, QWidget* parent) -> QWidget* {
        return new MeetingListRow(window, ScheduledCall{}, MeetingListRowOptions{}, parent);
    };
    side->recordMeetingButton = [](StateContainer& window, QWidget* parent) -> QWidget* {
        return new RecordMeetingButton(window, parent);
    };
    side->meetingWindowToggle = [](StateContainer& window, const QString& roomId,
                                   const std::optional<QString>& threadId, QWidget* parent) -> QWidget* {
        return new MeetingWindowToggle(roomId, threadId, MeetingWindowControls::forSession(sessionOf(window)), parent);
    };
    side->retargetMeetingWindowToggle = [](QWidget* toggle, const QString& roomId,
                                           const std::optional<QString>& threadId) {
        if (auto* built = qobject_cast<MeetingWindowToggle*>(toggle))
            built->setTarget(roomId, threadId);
    };
    side->bindUpcomingMeetingRow = [](QWidget* row, const ScheduledCall& meeting) {
        if (auto* meetingRow = qobject_cast<MeetingListRow*>(row))
            meetingRow->setMeeting(meeting);
    };
    side->showScheduleDialog = [](QWidget* context, StateContainer& window, ScheduleDialogRequest request) {
        spawn([](QWidget* at, StateContainer* scope, ScheduleDialogRequest asked) -> QCoro::Task<void> {
            (void)co_await showScheduleMeetingDialog(at, *scope, std::move(asked));
        }(context, &window, std::move(request)), "schedule meeting dialog");
    };
    sideViews.setState(std::move(side));
}

} // namespace tolvik
