#include "screens/meetings/join_scheduled_meeting.h"

#include "services/meetings/scheduled_call_service.h"
#include "widgets/common/snack_bar_host.h"

#include <QPointer>
#include <QWidget>

namespace tolvik {

QCoro::Task<void> joinScheduledMeeting(QWidget* view, std::optional<ChatRoom> room, QString meetingId,
                                       ScheduledMeetingJoinPorts ports)
{
    QPointer<QWidget> alive(view);
    QString failure;
    try {
        const CallSession session = co_await ports.join(meetingId);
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
    } catch (const ScheduledCallError& error) {
        failure = error.text();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;
    const QString text = QStringLiteral("Error joining meeting: ") + failure;
    if (ports.showSnackBar) {
        ports.showSnackBar(text);
    } else if (SnackBarHost* host = SnackBarHost::forWidget(alive)) {
        SnackBarRequest request;
        request.text = text;
        host->show(std::move(request));
    }
}

} // namespace tolvik
