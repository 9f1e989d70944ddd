#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AudioRecordingService;
enum class RecorderStart;

// The device microphone as dictation records with it: asks for the microphone, records to temporary
// storage, answers the file. Nothing to hold, so its state is a constant.
class DictationRecording final : public StateNotifier<bool>
{
public:
    // `recorder` is asked for at each use, never before: the process's recorder is made on its
    // first use with the microphone the app installed by then.
    explicit DictationRecording(std::function<AudioRecordingService&()> recorder);

    [[nodiscard]] QCoro::Task<RecorderStart> start() const;
    // The recorded file as a plain path, or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> stop() const;
    // Back to idle, the recorded file forgotten.
    void reset() const;

private:
    std::function<AudioRecordingService&()> _recorder;
};

// Over the process's recorder.
extern const Provider<DictationRecording> dictationRecordingProvider;

} // namespace tolvik
