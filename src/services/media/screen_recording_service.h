#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

enum class ScreenRecordingStartFailure { permissionDenied, inCall, cancelled, failed };

// A start the recorder refused for a reason it names.
class ScreenRecordingStartException : public std::runtime_error
{
public:
    ScreenRecordingStartException(ScreenRecordingStartFailure failure, std::optional<QString> message);
    ScreenRecordingStartFailure failure() const { return _failure; }
    const std::optional<QString>& message() const { return _message; }

private:
    ScreenRecordingStartFailure _failure;
    std::optional<QString> _message;
};

// What a recorder reports while a recording runs and when it ends.
struct ScreenRecorderEvent
{
    enum class Kind { started, finished, failed, cancelled };
    Kind kind = Kind::cancelled;
    bool mic = true;                // started: whether the microphone is recorded
    std::optional<QString> path;    // finished; failed when a file was kept
    std::optional<QString> roomId;  // finished, failed
    QString message;                // failed

    bool operator==(const ScreenRecorderEvent&) const = default;
};

// A screen recorder the recording state drives; tests put a fake in its place.
class ScreenRecorder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ScreenRecorder() override = default;

    // Whether this machine can record its screen at all.
    virtual bool canRecord() const = 0;
    // Completes once the recorder accepted the request; a named refusal is a
    // ScreenRecordingStartException.
    [[nodiscard]] virtual QCoro::Task<void> start(bool mic, QString roomId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> stop() = 0;
    [[nodiscard]] virtual QCoro::Task<void> cancel() = 0;

Q_SIGNALS:
    // Not "event": that would hide QObject::event.
    void recorderEvent(const tolvik::ScreenRecorderEvent& event);
};

// The app's screen recorder. This desktop build has no screen capture (the
// toolkit offers none): it says so through canRecord(), and a start is
// refused as failed.
class ScreenRecordingService final : public ScreenRecorder
{
public:
    static ScreenRecordingService& instance();

    bool canRecord() const override { return false; }
    [[nodiscard]] QCoro::Task<void> start(bool mic, QString roomId) override;
    [[nodiscard]] QCoro::Task<void> stop() override;
    [[nodiscard]] QCoro::Task<void> cancel() override;

    // Told when this device's first call becomes active (true) and when its last one ends (false).
    // Nothing to do on this build, which records no screen.
    void setCallActive(bool active) { static_cast<void>(active); }
};

// "ScreenRecordings" in the application data folder (not created here).
QString screenRecordingsDirectory();
// A file named "screen_recording_<digits>.mp4" inside `folder`, links resolved on both sides.
bool isOwnScreenRecording(const QString& path, const QString& folder);
// Deletes the app's own recording once the composer holds a copy of the same
// length elsewhere; true when it was deleted. Anything else is left alone.
bool releaseScreenRecordingOriginal(const QString& copyPath, const QString& recordingPath,
                                    const std::optional<QString>& folder = std::nullopt);

} // namespace tolvik
