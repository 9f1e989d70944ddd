#include "providers/meetings/meeting_capture_screen_port.h"

#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/meetings/meeting_capture_service.h"

namespace tolvik {

MeetingCaptureScreenPort::MeetingCaptureScreenPort(MeetingCaptureService* service, QObject* parent)
    : QObject(parent), _service(service)
{
    if (service)
        connect(service, &MeetingCaptureService::onDeviceCapturesChanged, this,
                &MeetingCaptureScreenPort::onDeviceCapturesChanged);
}

MeetingCaptureScreenPort* MeetingCaptureScreenPort::forState(StateContainer& state, QObject* parent)
{
    AccountSession* session = state.session();
    return new MeetingCaptureScreenPort(session ? &MeetingCaptureService::of(*session) : nullptr, parent);
}

QString MeetingCaptureScreenPort::pickTitle(const PendingCapture& capture)
{
    return MeetingCaptureNotices::pickTitle(capture);
}

bool MeetingCaptureScreenPort::knowsNeverRecordKey() const
{
    return _service && _service->offers().knowsNeverRecordKey();
}

void MeetingCaptureScreenPort::neverRecordCurrent()
{
    if (_service)
        _service->offers().neverRecordCurrent();
}

QCoro::Task<std::optional<QString>> MeetingCaptureScreenPort::pick(QString recordingId, QString workspaceId)
{
    QPointer<MeetingCaptureService> service = _service;
    if (!service)
        co_return std::nullopt;
    try {
        co_await service->queue().pick(std::move(recordingId), std::move(workspaceId));
    } catch (const BackendApiException& error) {
        co_return error.message();
    }
    co_return std::nullopt;
}

std::optional<CaptureOffer> MeetingCaptureScreenPort::offer() const
{
    return _service ? _service->offers().offer() : std::nullopt;
}

bool MeetingCaptureScreenPort::chooseForOffer(const QString& offerId, const std::optional<QString>& workspaceId,
                                              const std::optional<QString>& roomId)
{
    return _service && _service->offers().chooseForOffer(offerId, workspaceId, roomId);
}

QCoro::Task<bool> MeetingCaptureScreenPort::startOffer()
{
    QPointer<MeetingCaptureService> service = _service;
    if (!service)
        co_return false;
    co_return co_await service->offers().startOffer();
}

std::optional<QString> MeetingCaptureScreenPort::activeWorkspaceId() const
{
    return _service && _service->activeWorkspaceId ? _service->activeWorkspaceId() : std::nullopt;
}

QCoro::Task<bool> MeetingCaptureScreenPort::recordInPerson(std::optional<QString> meetingId, std::optional<QString> roomId,
                                                           std::optional<QString> title, std::optional<QString> workspaceId)
{
    QPointer<MeetingCaptureService> service = _service;
    if (!service)
        co_return false;
    co_return co_await service->recordInPerson(std::move(meetingId), std::move(roomId), std::move(title),
                                               std::move(workspaceId));
}

QCoro::Task<void> MeetingCaptureScreenPort::uploadRecording(QString filePath)
{
    QPointer<MeetingCaptureService> service = _service;
    if (service)
        co_await service->queue().uploadRecording(std::move(filePath));
}

QList<PendingCapture> MeetingCaptureScreenPort::onDeviceCaptures() const
{
    return _service ? _service->queue().onDeviceCaptures() : QList<PendingCapture>{};
}

void MeetingCaptureScreenPort::refreshOnDevice()
{
    if (_service)
        _service->refreshOnDevice();
}

void MeetingCaptureScreenPort::pickCapture(const QString& recordingId)
{
    if (_service && _service->notices().onPickCapture)
        _service->notices().onPickCapture(recordingId);
}

void MeetingCaptureScreenPort::remove(const QString& recordingId)
{
    if (_service)
        _service->queue().remove(recordingId);
}

void MeetingCaptureScreenPort::openRoom(const QString& roomId)
{
    if (_service && _service->onOpenRoom)
        _service->onOpenRoom(roomId, std::nullopt);
}

std::optional<PendingCapture> MeetingCaptureScreenPort::ownCapture(const QString& recordingId) const
{
    return _service ? _service->queue().ownCapture(recordingId) : std::nullopt;
}

} // namespace tolvik
