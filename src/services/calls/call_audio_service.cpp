#include "services/calls/call_audio_service.h"

namespace tolvik {

CallAudioService& CallAudioService::instance()
{
    static CallAudioService service;
    return service;
}

QCoro::Task<void> CallAudioService::stopRingtone()
{
    _ringing = false;
    co_return;
}

} // namespace tolvik
