// Start-up of the account's capture, the known meeting apps, and control of the recording in
// progress: stop, stop for everyone, silence, quit, the backend's end and opening its room.
#include "services/meetings/meeting_capture_service.h"

#include "services/meetings/meeting_capture_outbox.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <nlohmann/json.hpp>

namespace tolvik {

namespace {

// Settles `done` with the drain: true once it ends, its failure when it fails.
QCoro::Task<void> captureControlForwardDrain(QCoro::Task<void> drain, Completer<bool> done)
{
    try {
        co_await std::move(drain);
        done.complete(true);
    } catch (...) {
        done.fail(std::current_exception());
    }
}

} // namespace

QCoro::Task<void> MeetingCaptureService::initialize()
{
    const AliveGuard alive = _alive.guard();
    co_await _sendCallServices(CallServices::builtIn());
    if (!alive)
        co_return;
    spawn(_refreshCallServices(), "meeting apps from the backend");
    co_await _parts.hostAnswer(QStringLiteral("setEnabled"), Json(_available));
    if (!alive)
        co_return;
    co_await _queue.recoverInterrupted();
    if (!alive)
        co_return;
    spawn(_queue.drain(), "capture drain after start-up");
}

QCoro::Task<void> MeetingCaptureService::_sendCallServices(QList<CallService> services)
{
    _callServices = std::move(services);
    Json list = Json::array();
    for (const CallService& service : _callServices)
        list.push_back(service.toHostJson());
    co_await _parts.hostAnswer(QStringLiteral("setCallServices"), std::move(list));
}

QCoro::Task<void> MeetingCaptureService::_refreshCallServices()
{
    if (!_parts.api)
        co_return;
    const AliveGuard alive = _alive.guard();
    std::optional<QList<CallService>> services;
    try {
        services = CallServices::fromJson(co_await _parts.api->callServices());
    } catch (const std::exception& error) {
        // The list in use stays.
        logWarning("meeting_capture", QStringLiteral("meeting apps not refreshed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (alive && services)
        co_await _sendCallServices(std::move(*services));
}

std::optional<QString> MeetingCaptureService::_liveSessionId() const
{
    if (!_live)
        return std::nullopt;
    if (_live->sessionId)
        return _live->sessionId;
    if (!_parts.outbox)
        return std::nullopt;
    const std::optional<PendingCapture> record = _parts.outbox->find(_live->recordingId);
    return record ? record->sessionId : std::nullopt;
}

QCoro::Task<void> MeetingCaptureService::stopForEveryone()
{
    if (!_capturing && !_live)
        co_return;
    const std::optional<LiveCapture> stopped = _live;
    const std::optional<QString> sessionId = _liveSessionId();
    const AliveGuard alive = _alive.guard();
    co_await stopRecording();
    if (!alive || !sessionId || !_parts.api)
        co_return;
    bool refused = false;
    try {
        co_await _parts.api->stop(*sessionId);
    } catch (const std::exception& error) {
        logWarning("meeting_capture", QStringLiteral("stop for everyone refused: ") + QString::fromUtf8(error.what()));
        refused = true;
    }
    if (!alive || !refused || !stopped)
        co_return;
    _stopRefusals.append(*stopped);
    Q_EMIT stopRefused(*stopped);
}

QCoro::Task<bool> MeetingCaptureService::silenceRecording(QString recordingId, bool silenced)
{
    if (!_live || _live->recordingId != recordingId)
        co_return false;
    Json payload{{"recordingId", recordingId}, {"silenced", silenced}};
    const std::optional<Json> answer = co_await _parts.hostAnswer(
        QStringLiteral("setRecordingSilenced"), std::move(payload));
    co_return answer && answer->is_boolean() && answer->get<bool>();
}

QCoro::Task<void> MeetingCaptureService::stopForQuit()
{
    if (!_capturing && !_live)
        co_return;
    Scheduler& scheduler = *_parts.scheduler;
    const AliveGuard alive = _alive.guard();
    // Listening before the stop: an in-person stop ends the recording before it returns.
    Completer<bool> ended;
    const QMetaObject::Connection onEnd =
        connect(this, &MeetingCaptureService::recordingEnded, this, [ended]() mutable { ended.complete(true); });
    TimerHandle endWait = scheduler.singleShot(kQuitWaitMs, [ended]() mutable { ended.complete(false); });
    co_await stopRecording();
    const bool endedInTime = co_await ended.task();
    endWait.cancel();
    QObject::disconnect(onEnd);
    if (!endedInTime || !alive)
        co_return;
    Completer<bool> drained;
    TimerHandle drainWait = scheduler.singleShot(kQuitWaitMs, [drained]() mutable { drained.complete(false); });
    spawn(captureControlForwardDrain(_queue.drain(), drained), "capture drain before quitting");
    co_await drained.task();
    drainWait.cancel();
}

void MeetingCaptureService::meetingEnded(const QString& sessionId)
{
    if (!_capturing && !_live)
        return;
    const std::optional<QString> current = _liveSessionId();
    if (current && *current == sessionId && _live)
        stopSession();
}

void MeetingCaptureService::openMeeting(bool inMainWindow)
{
    if (!_live)
        return;
    if (!_live->roomId) {
        // The first request chooses the window; the start answer opens it.
        if (!_openWhenRoomKnown)
            _openWhenRoomKnown = inMainWindow;
        return;
    }
    _openWhenRoomKnown.reset();
    const QString roomId = *_live->roomId;
    const std::optional<QString> threadId = _live->threadId;
    if (inMainWindow) {
        if (onOpenRoom)
            onOpenRoom(roomId, threadId);
    } else if (onOpenMeetingWindow) {
        onOpenMeetingWindow(roomId, threadId);
    }
}

} // namespace tolvik
