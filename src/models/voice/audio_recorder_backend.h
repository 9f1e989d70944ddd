#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

enum class RecordingState { idle, recording, paused, stopped };
enum class RecordingStorage { temporary, persistent };

// The platform's microphone recorder. One recording at a time; the service
// drives it and keeps the state, the timers and the file name. Qt 6.4 offers no
// gain control or noise suppression for it, so recordings have neither.
class AudioRecorderBackend
{
public:
    virtual ~AudioRecorderBackend() = default;
    // Whether the microphone may be used.
    [[nodiscard]] virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts writing AAC-LC (128 kbit/s, 44.1 kHz, mono) to `path`; false when
    // there is no input device or the encoder refuses.
    [[nodiscard]] virtual QCoro::Task<bool> start(QString path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Finishes the file; its path (a path or a "file://" address), none on failure.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Stops without keeping anything (the caller deletes the file).
    virtual void abort() = 0;
    // The input level now, in dBFS; none when it cannot be read.
    virtual std::optional<double> levelDbfs() = 0;
    // Told when the recorder pauses or records again by itself (an audio interruption, a device
    // going away and coming back): true when it records. Set once, by the service.
    virtual void watchState(std::function<void(bool recording)> report) { (void)report; }
};

} // namespace tolvik
