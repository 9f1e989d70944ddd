#pragma once

#include "core/dictation/dictation_draft.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class AudioRecordingService;
class DictationService;
class StateContainer;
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

// Dictated runs corrected by the window's account, in the workspace active as it runs; none once
// the window is gone.
[[nodiscard]] QCoro::Task<QList<RunReplacement>> correctDictationForWindow(QPointer<StateContainer> window,
                                                                           QList<DictationRun> runs);
// The recorded file's words, transcribed by the window's account; none once the window or the
// recorder is gone.
[[nodiscard]] QCoro::Task<std::optional<QString>> transcribeForWindow(QPointer<StateContainer> window,
                                                                      QPointer<DictationRecording> recording,
                                                                      QString path);

} // namespace tolvik
