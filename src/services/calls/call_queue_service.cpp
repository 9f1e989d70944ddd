#include "services/calls/call_queue_service.h"

#include "services/calls/call_audio_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

CallQueueService& CallQueueService::instance()
{
    static CallQueueService service;
    return service;
}

void CallQueueService::enqueue(const QString& sessionId)
{
    if (!sessionId.isEmpty() && !_waiting.contains(sessionId))
        _waiting.append(sessionId);
}

void CallQueueService::clearQueue()
{
    _waiting.clear();
    spawn(CallAudioService::instance().stopRingtone(), "call queue: ringtone stop");
}

} // namespace tolvik
