#include "services/calls/call_audio_service.h"

#include "utils/logging/logging.h"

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

void CallAudioService::playMessageNotification()
{
    if (_callActive || !_sink)
        return;
    try {
        _sink->playMessageSound(0.5);
    } catch (...) {
        logCaughtFailure(logCategory("calls.audio"), "playing the message sound");
    }
}

} // namespace tolvik
