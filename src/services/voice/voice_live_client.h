#pragma once

#include "models/voice/voice_live_state.h"

#include <functional>

namespace tolvik {

// The voice connection to the assistant. Nothing in this system opens one, so the client holds
// no connection, microphone stream or player: it only tells its state, and a disconnect
// reports idle.
class VoiceLiveClient
{
public:
    explicit VoiceLiveClient(std::function<void(VoiceClientState)> onState) : _onState(std::move(onState)) {}

    VoiceClientState state() const { return _state; }
    // Stops the microphone stream and releases the player (none here), then reports idle.
    void disconnect();

private:
    std::function<void(VoiceClientState)> _onState;
    VoiceClientState _state = VoiceClientState::idle;
};

} // namespace tolvik
