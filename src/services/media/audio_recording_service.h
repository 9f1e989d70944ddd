#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "models/voice/audio_recorder_backend.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

namespace tolvik {

// The recorder of audio messages over the device microphone; the process keeps one
// (`ProcessContext::recorder`). Notifies `changed` on every
// change; the duration grows one second per second while recording and the
// level is read every 100 ms. Everything runs on the interface thread.
class AudioRecordingService final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kLevelIntervalMs = 100;

    // No backend: every start fails (no microphone here).
    explicit AudioRecordingService(std::unique_ptr<AudioRecorderBackend> backend,
                                   std::optional<QString> temporaryFolder = std::nullopt, QObject* parent = nullptr);
    ~AudioRecordingService() override;

    RecordingState state() const { return _state; }
    int durationSeconds() const { return _duration; }
    const std::optional<QString>& path() const { return _path; }

    [[nodiscard]] QCoro::Task<bool> requestPermission();
    // False while recording, paused or already starting, and on any failure.
    [[nodiscard]] QCoro::Task<bool> startRecording(RecordingStorage storage = RecordingStorage::temporary);
    // None unless recording or paused, or on failure.
    [[nodiscard]] QCoro::Task<std::optional<QString>> stopRecording();
    void pauseRecording();
    void resumeRecording();
    // Stops, deletes the file, forgets it.
    void cancelRecording();
    void reset();

    // (dBFS + 60) / 60 clamped to 0..1; 0 when unreadable.
    static double levelFromDbfs(std::optional<double> dbfs);
    // "audio_message_<ms>.mp4" in the temporary folder.
    QString temporaryFileFor(qint64 epochMs) const;
    // Whether `path` is a temporary recording of this service's naming, the only files it or
    // recorded dictation delete on their own.
    bool isOwnRecordingFile(const QString& path) const;

Q_SIGNALS:
    void changed();
    // One input level in 0..1, every 100 ms while recording.
    void amplitude(double level);

private:
    void startTimers();
    void stopTimers();
    void setState(RecordingState state);
    void onRecorderReport(bool recording);

    std::unique_ptr<AudioRecorderBackend> _backend;
    std::optional<QString> _temporaryFolder;
    RecordingState _state = RecordingState::idle;
    bool _starting = false;
    int _duration = 0;
    std::optional<QString> _path;
    TimerHandle _durationTimer;
    TimerHandle _levelTimer;
    AliveToken _alive;
};

enum class RecorderStart { started, denied, failed };

// Recorded dictation over the recording service: records to temporary storage, never answers
// `denied` (every unsuccessful start is `failed`).
class DictationRecorder
{
public:
    explicit DictationRecorder(AudioRecordingService& service) : _service(&service) {}

    [[nodiscard]] QCoro::Task<RecorderStart> start();
    // The recorded file as a plain path, or none. The file stays in the temporary folder.
    [[nodiscard]] QCoro::Task<std::optional<QString>> stop();
    // The words of a recorded file; the file is deleted afterwards, also when transcription
    // fails, when it is one of the service's temporary recordings.
    // `words` is DictationService::transcribe.
    using Transcriber = std::function<QCoro::Task<std::optional<QString>>(QString path)>;
    [[nodiscard]] QCoro::Task<std::optional<QString>> transcribe(Transcriber words, QString path);
    // Back to idle, the recorded file forgotten.
    void reset() { _service->reset(); }

private:
    AudioRecordingService* _service;
};

} // namespace tolvik
