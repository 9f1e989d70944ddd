#pragma once

#include <QString>
#include <QStringList>

namespace tolvik {

class CallAudioService;

// The call invitations waiting on this device for one account, oldest first (its session's
// AccountCalls).
class CallQueueService
{
public:
    // `audio` none: the process's call audio.
    explicit CallQueueService(CallAudioService* audio = nullptr) : _audio(audio) {}

    void enqueue(const QString& sessionId);
    QStringList waiting() const { return _waiting; }
    // Empties the queue and stops the ringtone; never throws.
    void clearQueue();

private:
    CallAudioService* _audio;
    QStringList _waiting;
};

} // namespace tolvik
