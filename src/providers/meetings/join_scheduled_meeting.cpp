#include "providers/meetings/join_scheduled_meeting.h"

#include <QObject>
#include <QPointer>

#include <exception>

namespace tolvik {

QCoro::Task<void> joinScheduledMeeting(QObject* view, std::optional<ChatRoom> room, QString meetingId,
                                       ScheduledMeetingJoinPorts ports)
{
    QPointer<QObject> alive(view);
    QString failure;
    try {
        const CallSession session = co_await ports.join(meetingId);
        if (!room && ports.roomOf)
            room = ports.roomOf(session);
        if (!alive || !room)
            co_return;
        CallStart call;
        call.video = true;
        call.room = std::move(*room);
        call.sessionId = session.sessionId;
        if (session.media)
            call.mediaCredentials = session.media->toJson();
        if (ports.openCallSurface)
            ports.openCallSurface(std::move(call));
        co_return;
    } catch (const std::exception& error) {
        if (ports.failed) {
            ports.failed(QString::fromUtf8(error.what()));
            co_return;
        }
        // The meetings client's errors carry their message as what().
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
    }
    if (alive && ports.showSnackBar)
        ports.showSnackBar(QStringLiteral("Error joining meeting: ") + failure);
}

} // namespace tolvik
