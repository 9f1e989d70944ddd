#include "services/voice/voice_live_client.h"

namespace tolvik {

void VoiceLiveClient::disconnect()
{
    _state = VoiceClientState::idle;
    if (_onState)
        _onState(_state);
}

} // namespace tolvik
