#include "providers/chat/composer/dictation_recording.h"

#include "providers/state/state_container.h"
#include "services/dictation/dictation_service.h"
#include "services/media/audio_recording_service.h"
#include "services/session/process_context.h"

#include <utility>

namespace tolvik {

DictationRecording::DictationRecording(AudioRecordingService* recorder)
    : StateNotifier<bool>(true)
    , _noMicrophone(recorder ? nullptr : std::make_unique<AudioRecordingService>(nullptr))
    , _recorder(recorder ? recorder : _noMicrophone.get())
{
}

DictationRecording::~DictationRecording() = default;

QCoro::Task<RecorderStart> DictationRecording::start() const
{
    DictationRecorder recorder(*_recorder);
    co_return co_await recorder.start();
}

QCoro::Task<std::optional<QString>> DictationRecording::stop() const
{
    DictationRecorder recorder(*_recorder);
    co_return co_await recorder.stop();
}

QCoro::Task<std::optional<QString>> DictationRecording::transcribe(DictationService& dictation, QString path) const
{
    DictationRecorder recorder(*_recorder);
    DictationService* service = &dictation;
    auto job = [service](QString file) { return service->transcribe(std::move(file)); };
    co_return co_await recorder.transcribe(std::move(job),
                                           std::move(path));
}

void DictationRecording::reset() const
{
    DictationRecorder(*_recorder).reset();
}

const Provider<DictationRecording> dictationRecordingProvider{"dictationRecordingProvider", [](StateContainer& container) {
    ProcessContext* process = container.process();
    return std::make_unique<DictationRecording>(process ? process->recorder : nullptr);
}};

} // namespace tolvik
