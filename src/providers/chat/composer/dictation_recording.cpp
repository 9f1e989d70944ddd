#include "providers/chat/composer/dictation_recording.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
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

QCoro::Task<QList<RunReplacement>> correctDictationForWindow(QPointer<StateContainer> window, QList<DictationRun> runs)
{
    AccountSession* session = window ? sessionOrNoAccount(*window) : nullptr;
    if (!session)
        co_return QList<RunReplacement>{};
    // The workspace and account as they are when the correction runs.
    const std::optional<QString> team = window->read(activeWorkspaceTeamIdProvider).state();
    auto correcting = DictationService::of(*session).correct(std::move(runs), team, std::nullopt);
    co_return co_await std::move(correcting);
}

QCoro::Task<std::optional<QString>> transcribeForWindow(QPointer<StateContainer> window,
                                                        QPointer<DictationRecording> recording, QString path)
{
    AccountSession* session = window ? sessionOrNoAccount(*window) : nullptr;
    if (!session || !recording)
        co_return std::nullopt;
    auto transcribing = recording->transcribe(DictationService::of(*session), std::move(path));
    co_return co_await std::move(transcribing);
}

} // namespace tolvik
