#pragma once

#include "screens/meetings/instant_meeting_dialog.h"
#include "widgets/ui/controls/app_button.h"

namespace tolvik {

class StateContainer;

// "Start meeting" (or, compact, a video glyph with that label): opens the start options in a
// panel, "Online, now" then the instant meeting dialog, "In person" a recording of the room.
class StartMeetingButton : public AppButton
{
    Q_OBJECT

public:
    StartMeetingButton(StateContainer& state, InstantMeetingDialog::OpenCall openCall, bool compact = false,
                       QWidget* parent = nullptr);

    void openOptions();

private:
    StateContainer& _state;
    InstantMeetingDialog::OpenCall _openCall;
};

// The start options bound to the window: capture availability and the live recording.
QWidget* startMeetingOptionsFor(StateContainer& state, std::function<void()> closePanel, QWidget* owner,
                                InstantMeetingDialog::OpenCall openCall);

} // namespace tolvik
