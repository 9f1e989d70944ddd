#pragma once

#include "models/meeting_capture/capture_offer.h"
#include "models/meeting_capture/pending_capture.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tolvik {

class MeetingCaptureService;
class StateContainer;

// What the capture screens ask of the signed-in account's capture service, so they hold no
// service themselves. Without a service every call does nothing and reads are empty.
class MeetingCaptureScreenPort : public QObject
{
    Q_OBJECT

public:
    explicit MeetingCaptureScreenPort(MeetingCaptureService* service, QObject* parent = nullptr);
    // The window's signed-in account's service, or none.
    static MeetingCaptureScreenPort* forState(StateContainer& state, QObject* parent);

    bool bound() const { return !_service.isNull(); }
    static QString pickTitle(const PendingCapture& capture);
    bool knowsNeverRecordKey() const;
    void neverRecordCurrent();
    // The backend's message when it refused the pick; none once filed.
    [[nodiscard]] QCoro::Task<std::optional<QString>> pick(QString recordingId, QString workspaceId);
    std::optional<CaptureOffer> offer() const;
    bool chooseForOffer(const QString& offerId, const std::optional<QString>& workspaceId,
                        const std::optional<QString>& roomId);
    [[nodiscard]] QCoro::Task<bool> startOffer();
    std::optional<QString> activeWorkspaceId() const;
    [[nodiscard]] QCoro::Task<bool> recordInPerson(std::optional<QString> meetingId, std::optional<QString> roomId,
                                                   std::optional<QString> title, std::optional<QString> workspaceId);
    // Throws when the file could not be copied (nothing is queued then).
    [[nodiscard]] QCoro::Task<void> uploadRecording(QString filePath);
    QList<PendingCapture> onDeviceCaptures() const;
    void refreshOnDevice();
    void pickCapture(const QString& recordingId);
    void remove(const QString& recordingId);
    void openRoom(const QString& roomId);
    std::optional<PendingCapture> ownCapture(const QString& recordingId) const;

Q_SIGNALS:
    void onDeviceCapturesChanged();

private:
    QPointer<MeetingCaptureService> _service;
};

} // namespace tolvik
