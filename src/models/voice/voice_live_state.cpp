#include "models/voice/voice_live_state.h"

namespace tolvik {

VoiceConnState voiceConnStateFor(VoiceClientState state)
{
    switch (static_cast<int>(state)) {
    case 0:
        return VoiceConnState::idle;
    case 1:
        return VoiceConnState::connecting;
    case 2:
        return VoiceConnState::listening;
    case 3:
        return VoiceConnState::speaking;
    default:
        return VoiceConnState::error;
    }
}

VoiceLiveState VoiceLiveState::copyWith(const Changes& changes) const
{
    VoiceLiveState next = *this;
    if (changes.connState)
        next.connState = *changes.connState;
    if (changes.turns)
        next.turns = *changes.turns;
    if (changes.activeTool)
        next.activeTool = *changes.activeTool;
    if (changes.userHasSpoken)
        next.userHasSpoken = *changes.userHasSpoken;
    if (changes.elapsedSec)
        next.elapsedSec = *changes.elapsedSec;
    return next;
}

} // namespace tolvik
