#include "providers/meetings/meeting_window_controls.h"

#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "services/session/account_session.h"

#include <QList>
#include <QPointer>

namespace tolvik {

MeetingWindowControls MeetingWindowControls::forSession(AccountSession* session)
{
    MeetingWindowControls controls;
    if (!session)
        return controls;
    const QPointer<MeetingLiveService> live(&MeetingLiveService::of(*session));
    const QPointer<MeetingCaptureService> capture(&MeetingCaptureService::of(*session));
    controls.showsHome = [live](const QString& roomId, const std::optional<QString>& threadId) {
        return live && live->showsHome(roomId, threadId);
    };
    controls.recordingIn = [capture](const QString& roomId, const std::optional<QString>& threadId) {
        const std::optional<LiveCapture> recording = capture ? capture->liveCapture() : std::nullopt;
        return recording && recording->roomId == roomId && recording->threadId == threadId;
    };
    controls.smallWindow = [live] { return live && live->smallWindow(); };
    controls.openInFullApp = [live] {
        if (live)
            live->setSmallWindow(false);
    };
    controls.openInSmallWindow = [capture] {
        if (capture)
            capture->openMeeting(false);
    };
    controls.follow = [live, capture](std::function<void()> changed) -> std::function<void()> {
        QList<QMetaObject::Connection> connections;
        if (live)
            connections.append(QObject::connect(live, &MeetingLiveService::smallWindowChanged, live, [changed] { changed(); }));
        if (capture)
            connections.append(QObject::connect(capture, &MeetingCaptureService::liveCaptureChanged, capture, [changed] { changed(); }));
        return [connections] {
            for (const QMetaObject::Connection& connection : connections)
                QObject::disconnect(connection);
        };
    };
    return controls;
}

} // namespace tolvik
