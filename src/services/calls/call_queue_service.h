#pragma once

#include <QString>
#include <QStringList>

namespace tolvik {

// The call invitations waiting on this device, oldest first.
class CallQueueService
{
public:
    static CallQueueService& instance();

    void enqueue(const QString& sessionId);
    QStringList waiting() const { return _waiting; }
    // Empties the queue and stops the ringtone; never throws.
    void clearQueue();

private:
    QStringList _waiting;
};

} // namespace tolvik
