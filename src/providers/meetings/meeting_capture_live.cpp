#include "providers/meetings/meeting_capture_live.h"

#include "providers/state/state_container.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"

namespace tolvik {

MeetingCaptureLive::MeetingCaptureLive(SessionHost* host) : StateNotifier(false)
{
    if (!host)
        return;
    follow(host->current());
    QObject::connect(host, &SessionHost::sessionChanged, this, [this](AccountSession* session) { follow(session); });
}

void MeetingCaptureLive::follow(AccountSession* session)
{
    QObject::disconnect(_changes);
    MeetingCaptureService* capture = session ? &MeetingCaptureService::of(*session) : nullptr;
    setState(capture && capture->liveCapture().has_value());
    if (capture)
        _changes = QObject::connect(capture, &MeetingCaptureService::liveCaptureChanged, this,
                                    [this, capture] { setState(capture->liveCapture().has_value()); });
}

// Not a reader of the session: it follows the host itself, so the bar keeps one holder.
const Provider<MeetingCaptureLive> meetingCaptureLiveProvider{
    "meetingCaptureLiveProvider",
    [](StateContainer& container) { return std::make_unique<MeetingCaptureLive>(container.sessionHost()); }};

MeetingCaptureHeldCount::MeetingCaptureHeldCount(SessionHost* host) : StateNotifier(0)
{
    if (!host)
        return;
    follow(host->current());
    QObject::connect(host, &SessionHost::sessionChanged, this, [this](AccountSession* session) { follow(session); });
}

void MeetingCaptureHeldCount::follow(AccountSession* session)
{
    QObject::disconnect(_changes);
    MeetingCaptureService* capture = session ? &MeetingCaptureService::of(*session) : nullptr;
    setState(capture ? static_cast<int>(capture->queue().heldCaptures().size()) : 0);
    if (capture)
        _changes = QObject::connect(capture, &MeetingCaptureService::onDeviceCapturesChanged, this, [this, capture] {
            setState(static_cast<int>(capture->queue().heldCaptures().size()));
        });
}

const Provider<MeetingCaptureHeldCount> meetingCaptureHeldCountProvider{
    "meetingCaptureHeldCountProvider",
    [](StateContainer& container) { return std::make_unique<MeetingCaptureHeldCount>(container.sessionHost()); }};

} // namespace tolvik
