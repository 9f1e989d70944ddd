#include "providers/chat/composer/dictation_recording.h"

#include "services/media/audio_recording_service.h"

namespace tolvik {

DictationRecording::DictationRecording(AudioRecordingService& recorder) : StateNotifier<bool>(true), _recorder(recorder)
{
}

QCoro::Task<RecorderStart> DictationRecording::start() const
{
    DictationRecorder recorder(_recorder);
    co_return co_await recorder.start();
}

QCoro::Task<std::optional<QString>> DictationRecording::stop() const
{
    DictationRecorder recorder(_recorder);
    co_return co_await recorder.stop();
}

void DictationRecording::reset() const
{
    DictationRecorder(_recorder).reset();
}

const Provider<DictationRecording> dictationRecordingProvider{"dictationRecordingProvider", [](StateContainer&) {
    return std::make_unique<DictationRecording>(AudioRecordingService::instance());
}};

} // namespace tolvik
