#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class AudioRecordingService;
class DictationService;
enum class RecorderStart;

// The device microphone as dictation records with it: asks for the microphone, records to temporary
// storage, answers the file. Nothing to hold, so its state is a constant.
class DictationRecording final : public StateNotifier<bool>
{
public:
    // Over `recorder`, which outlives this; none: a recorder without a microphone (every start fails).
    explicit DictationRecording(AudioRecordingService* recorder);
    ~DictationRecording() override;

    [[nodiscard]] QCoro::Task<RecorderStart> start() const;
    // The recorded file as a plain path, or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> stop() const;
    // Back to idle, the recorded file forgotten.
    void reset() const;
    // The words of a recorded file, which is deleted afterwards (see DictationRecorder).
    [[nodiscard]] QCoro::Task<std::optional<QString>> transcribe(DictationService& dictation, QString path) const;

private:
    std::unique_ptr<AudioRecordingService> _noMicrophone;
    AudioRecordingService* _recorder;
};

// Over the process's recorder.
extern const Provider<DictationRecording> dictationRecordingProvider;

} // namespace tolvik
