#include "providers/chat/composer/dictation_recording.h"

#include "services/media/audio_recording_service.h"

#include <utility>

namespace tolvik {

DictationRecording::DictationRecording(std::function<AudioRecordingService&()> recorder)
    : StateNotifier<bool>(true), _recorder(std::move(recorder))
{
}

QCoro::Task<RecorderStart> DictationRecording::start() const
{
    DictationRecorder recorder(_recorder());
    co_return co_await recorder.start();
}

QCoro::Task<std::optional<QString>> DictationRecording::stop() const
{
    DictationRecorder recorder(_recorder());
    co_return co_await recorder.stop();
}

void DictationRecording::reset() const
{
    DictationRecorder(_recorder()).reset();
}

const Provider<DictationRecording> dictationRecordingProvider{"dictationRecordingProvider", [](StateContainer&) {
    return std::make_unique<DictationRecording>([]() -> AudioRecordingService& { return AudioRecordingService::instance(); });
}};

} // namespace tolvik
