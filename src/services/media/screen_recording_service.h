#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

class HostChannels;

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

// A finished recording the host kept for the app.
struct PendingScreenRecording
{
    QString path;
    std::optional<QString> roomId;

    bool operator==(const PendingScreenRecording&) const = default;
};

// What one "onEvent" of the host means: an event, the end of a call's share, or nothing.
struct ParsedScreenRecorderEvent
{
    std::optional<ScreenRecorderEvent> event;
    bool callShareEnded = false;
};

// The host's "onEvent" argument; anything unrecognised is dropped.
ParsedScreenRecorderEvent parseScreenRecorderEvent(const Json& argument);
// The answer of "takePendingRecordings": the maps with a non-empty text "path", in order.
QList<PendingScreenRecording> parsePendingScreenRecordings(const Json& answer);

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
    [[nodiscard]] virtual QCoro::Task<void> setMicEnabled(bool enabled) = 0;
    [[nodiscard]] virtual QCoro::Task<QList<PendingScreenRecording>> takePendingRecordings() = 0;

Q_SIGNALS:
    // Not "event": that would hide QObject::event.
    void recorderEvent(const tolvik::ScreenRecorderEvent& event);
    void callShareEnded();
};

// The app's screen recorder: the client of the host's "tolvik/screenshare" (display picker) and
// "tolvik/screen_recorder" (the recorder and its events). A host without the recorder channel
// cannot record: canRecord() says so and a start fails as the host answers.
class ScreenRecordingService final : public ScreenRecorder
{
    Q_OBJECT

public:
    static constexpr const char* kPickerChannel = "tolvik/screenshare";
    static constexpr const char* kRecorderChannel = "tolvik/screen_recorder";

    // Installs the app's handler of the recorder's events on `host`.
    explicit ScreenRecordingService(HostChannels& host, QObject* parent = nullptr);
    ~ScreenRecordingService() override;

    // A recorder over channels no host answers, for a process that made none: it never records.
    static ScreenRecordingService& unavailable();

    bool canRecord() const override;
    [[nodiscard]] QCoro::Task<void> start(bool mic, QString roomId) override;
    [[nodiscard]] QCoro::Task<void> stop() override;
    [[nodiscard]] QCoro::Task<void> cancel() override;
    [[nodiscard]] QCoro::Task<void> setMicEnabled(bool enabled) override;
    [[nodiscard]] QCoro::Task<QList<PendingScreenRecording>> takePendingRecordings() override;

    // Told when this device's first call becomes active (true) and when its last one ends
    // (false). Passed to the host, which refuses to record during a call ("IN_CALL").
    void setCallActive(bool active);

    // What the host's call of the app's handler does: "onEvent" feeds the signals; every call
    // is answered with null.
    Json handleHostCall(const QString& method, const Json& args);

private:
    HostChannels& _host;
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
