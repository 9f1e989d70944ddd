#pragma once

#include "models/meeting_capture/pending_capture.h"
#include "services/meetings/meeting_capture_api.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class BackendApiException;
class MeetingCaptureService;
struct MeetingCaptureQueueParts;

// One drain of the queue, which later callers join.
class MeetingCaptureDrainRun final : public QObject
{
    Q_OBJECT

public:
    bool done = false;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
};

// The queue that moves each of the account's recordings from this device to the backend (start,
// hold for a pick, upload, finish, retry, remind and expire, recover after a crash), and the
// library's list of recordings still on this device.
// A part of MeetingCaptureService, made and owned by it; it reads the service's public face and
// parts, lives while `alive` does, and hands a live start's answer back through `keepAnswer`.
class MeetingCaptureQueue
{
public:
    // Keeps the backend's answer to the live start of that recording on its record and on the
    // recording in progress.
    using KeepAnswer = std::function<void(const QString& recordingId, const CaptureStartAnswer& answer)>;

    MeetingCaptureQueue(MeetingCaptureService& service, const MeetingCaptureQueueParts& parts, AliveGuard alive,
                        KeepAnswer keepAnswer)
        : _s(service), _parts(parts), _alive(std::move(alive)), _keepAnswer(std::move(keepAnswer))
    {
    }
    MeetingCaptureQueue(const MeetingCaptureQueue&) = delete;
    MeetingCaptureQueue& operator=(const MeetingCaptureQueue&) = delete;

    static constexpr qint64 kHeldTidyMs = 3'600'000;
    static constexpr qint64 kHoldLimitSecs = 604'800;
    static constexpr qint64 kHoldWarnSecs = 518'400;

    // "Zoom · Mar 5, 3:07 pm", in the local zone.
    static QString meetingTitle(const QString& name, Instant time);

    // The record's spans as offsets from its connect time.
    static std::vector<Json> speakingOffsets(const PendingCapture& record) { return record.speakingEntries(); }

    // A record from the host's details; none without ids, paths inside the recording's folder and
    // times.
    std::optional<PendingCapture> buildCapture(const Json& details);

    // Starts the backend capture of a live record. Refusals that end the recording discard it on the
    // host; a refused meeting or room is let go and the start made again; other failures are left
    // to the queue.
    [[nodiscard]] QCoro::Task<void> startLive(PendingCapture record);

    // The queue. Completes when the drain serving this call has ended (its error passed on).
    [[nodiscard]] QCoro::Task<void> drain();

    // The user's workspace for a recording; refusals other than "capture_moved" reach the caller.
    [[nodiscard]] QCoro::Task<void> pick(QString recordingId, QString workspaceId);

    // Queues a file the user picked; a failing copy reaches the caller and nothing is queued.
    [[nodiscard]] QCoro::Task<void> uploadRecording(QString filePath);

    // Deletes a recording of this account unless it is still recording.
    void remove(const QString& recordingId);

    // Once at start-up, before the first drain: recordings the process left in stage recording.
    [[nodiscard]] QCoro::Task<void> recoverInterrupted();

    // This account's record of that recording in the outbox, if any.
    std::optional<PendingCapture> ownCapture(const QString& recordingId) const;
    // This account's records in the outbox (entries without a user included).
    QList<PendingCapture> own() const;
    const QList<PendingCapture>& heldCaptures() const { return _held; }
    const QList<PendingCapture>& onDeviceCaptures() const { return _onDevice; }

    // The armed retry's delay; none when no retry is armed.
    std::optional<qint64> retryDelayMs() const { return _retryDelayMs; }
    bool heldTimerArmed() const { return _heldTimer.isActive(); }

    // The ".caf" sibling of a ".m4a" path when it exists, else the path when it exists, else none.
    static std::optional<QString> trackFile(const QString& path);
    static QString contentTypeOf(const QString& path);

    // The retry delay after `attempts` failures: 2^n minutes, at most 60.
    static qint64 retryDelayFor(int attempts);

    // Writes a whole record, never bringing back one removed meanwhile; one without a user is
    // claimed for this account.
    void store(const PendingCapture& capture);
    // Adds the host's speaking entries (epoch milliseconds) to the record's spans.
    void withNativeSpeaking(PendingCapture& record, const Json& speaking) const;
    // Reads the library's list of recordings on this device again.
    void readOnDevice() { _onDevice = own(); }
    // Signing out or going away: no retry and no tidy of held recordings is due.
    void stop();

private:
    MeetingCaptureService& _s;
    const MeetingCaptureQueueParts& _parts;
    AliveGuard _alive;
    KeepAnswer _keepAnswer;

    [[nodiscard]] QCoro::Task<void> _send();
    [[nodiscard]] QCoro::Task<void> _advance(PendingCapture capture);
    [[nodiscard]] QCoro::Task<CaptureStartAnswer> _start(const PendingCapture& capture);
    [[nodiscard]] QCoro::Task<void> _finish(const PendingCapture& capture, QStringList tracks);
    void _failed(const PendingCapture& capture, const BackendApiException& error);
    void _hold(const PendingCapture& capture, const CaptureStartAnswer& answer);
    void _tidyHeld();
    void _scheduleRetry();
    void _drop(const QString& recordingId);
    void _publishLists();
    static PendingCapture _followMove(const PendingCapture& capture, const Json& details);

    std::shared_ptr<MeetingCaptureDrainRun> _draining;
    bool _drainAgain = false;
    QList<PendingCapture> _held;
    QList<PendingCapture> _onDevice;
    TimerHandle _retryTimer;
    TimerHandle _heldTimer;
    std::optional<qint64> _retryDelayMs;
};

} // namespace tolvik
