#include "services/calls/call_queue_service.h"

#include "services/calls/call_audio_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

void CallQueueService::enqueue(const QString& sessionId)
{
    if (!sessionId.isEmpty() && !_waiting.contains(sessionId))
        _waiting.append(sessionId);
}

void CallQueueService::clearQueue()
{
    _waiting.clear();
    CallAudioService& audio = _audio ? *_audio : CallAudioService::instance();
    spawn(audio.stopRingtone(), "call queue: ringtone stop");
}

} // namespace tolvik
