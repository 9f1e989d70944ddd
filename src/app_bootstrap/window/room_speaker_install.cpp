#include "app_bootstrap/window/room_speaker_install.h"

#include "providers/calls/call_speaker_rename.h"
#include "providers/room_access/room_suggested_people.h"
#include "providers/state/state_container.h"

namespace tolvik {

void installRoomSpeakerRenamer(StateContainer& state)
{
    state.read(roomSpeakerRenamerProvider)
        .setState(std::make_shared<SpeakerLabelRenamerSource>([](StateContainer& at) -> SpeakerLabelRenamer {
            return speakerLabelRenamer(at.read(callSpeakerRenameSenderProvider).state());
        }));
}

} // namespace tolvik
