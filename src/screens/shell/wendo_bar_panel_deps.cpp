#include "screens/shell/wendo_bar_panel_deps.h"

#include "core/features/app_feature.h"
#include "providers/chat/composer/composer_commands_notifier.h"
#include "providers/chat/composer/dictation_recording.h"
#include "providers/chat/composer/live_speech_engine.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/links/editor_entity_search.h"
#include "providers/teams/workspace_notifier.h"
#include "widgets/chat/composer/composer_command_picker.h"

#include <QPointer>

namespace tolvik {
namespace {

// The picker shows the signed-in user's commands as they load; its retry loads them again.
void wendoBarBindCommands(ComposerCommandPicker& picker, StateContainer& state)
{
    const QString userId = state.read(chatViewerIdProvider).state().value_or(QString());
    ComposerCommandsNotifier& commands = state.read(composerCommandsProvider(userId));
    listen(commands, &picker, [&picker](const ComposerCommandsState& now) { picker.setCommands(now); }, true);
    QObject::connect(&picker, &ComposerCommandPicker::retryRequested, &commands, [&commands] { commands.invalidate(); });
}

} // namespace

WendoControlPanelDeps wendoControlPanelDepsForWindow(StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    WendoControlPanelDeps deps;
    deps.state = &state;
    deps.listPeople = [container]() -> QCoro::Task<QList<EditorPerson>> {
        if (!container)
            co_return QList<EditorPerson>{};
        auto listing = listEditorPeople(*container);
        co_return co_await std::move(listing);
    };
    deps.searchEntities = [container](QString query, QStringList kinds) -> QCoro::Task<QList<LinkableEntity>> {
        if (!container)
            co_return QList<LinkableEntity>{};
        auto search = searchEditorEntities(*container, std::move(query), std::move(kinds));
        co_return co_await std::move(search);
    };
    deps.pickCommand = [container](QWidget* context, QString query) -> QCoro::Task<std::optional<QString>> {
        if (!container)
            co_return std::nullopt;
        QPointer<StateContainer> window = container;
        auto picking = showComposerCommandPicker(context, std::move(query), [window](ComposerCommandPicker& picker) {
            if (window)
                wendoBarBindCommands(picker, *window);
        });
        co_return co_await std::move(picking);
    };
    deps.liveDictationAllowed = [container] {
        return container && container->read(featurePolicyDecisionProvider(AppFeature::liveDictation)).state().available;
    };
    deps.scheduler = &windowScheduler(state);
    Scheduler* scheduler = deps.scheduler;
    ProcessContext* process = state.process();
    deps.speechEngine = [scheduler, process] { return liveSpeechEngine(*scheduler, process); };
    deps.correct = [container](QList<DictationRun> runs) { return correctDictationForWindow(container, std::move(runs)); };
    // The recorder is read once: the bar records with the process's microphone, whoever is signed in.
    QPointer<DictationRecording> recording(&state.read(dictationRecordingProvider));
    deps.startRecorder = [recording]() -> QCoro::Task<RecorderStart> {
        if (!recording)
            co_return RecorderStart::failed;
        co_return co_await recording->start();
    };
    deps.stopRecorder = [recording]() -> QCoro::Task<std::optional<QString>> {
        if (!recording)
            co_return std::nullopt;
        co_return co_await recording->stop();
    };
    deps.transcribe = [container, recording](QString path) {
        return transcribeForWindow(container, recording, std::move(path));
    };
    deps.resetRecorder = [recording] {
        if (recording)
            recording->reset();
    };
    return deps;
}

} // namespace tolvik
