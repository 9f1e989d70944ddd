// The assistant bar's microphone and the window's services behind the bar.
#include "widgets/wendo_bar/wendo_control_panel.h"

#include "core/features/app_feature.h"
#include "providers/chat/composer/composer_commands_notifier.h"
#include "providers/chat/composer/dictation_recording.h"
#include "providers/chat/composer/live_dictation.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/chat/composer/composer_command_picker.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <QFileInfo>
#include <QTextCursor>
#include <QUrl>

namespace tolvik {
namespace {

const QString& wendoBarNoTranscript()
{
    static const QString text = QStringLiteral("Could not transcribe that recording.");
    return text;
}

// The picker shows the signed-in user's commands as they load; its retry loads them again.
void wendoBarBindCommands(ComposerCommandPicker& picker, StateContainer& state)
{
    const QString userId = state.read(chatViewerIdProvider).state().value_or(QString());
    ComposerCommandsNotifier& commands = state.read(composerCommandsProvider(userId));
    listen(commands, &picker, [&picker](const ComposerCommandsState& now) { picker.setCommands(now); }, true);
    QObject::connect(&picker, &ComposerCommandPicker::retryRequested, &commands, [&commands] { commands.invalidate(); });
}

SnackBarHost* wendoBarSnackBars(const WendoControlPanelDeps& deps, const QWidget* bar)
{
    return deps.snackBars ? deps.snackBars() : SnackBarHost::forWidget(bar);
}

} // namespace

void WendoControlPanel::setUpDictation()
{
    QPointer<WendoControlPanel> self(this);
    ControllerDictationTarget target;
    target.text = [self] { return self ? self->_field->rawText() : QString(); };
    target.write = [self](QString text, qsizetype cursor) {
        if (!self)
            return;
        self->_field->setRawText(text);
        QTextCursor caret = self->_field->textCursor();
        caret.setPosition(self->_field->documentPositionOf(cursor));
        self->_field->setTextCursor(caret);
    };
    target.hasFocus = [self] { return self && self->_field->hasFocus(); };
    LiveDictation::Corrector corrector = [correct = _deps.correct](QList<DictatedRun> runs)
        -> QCoro::Task<QList<RunReplacement>> {
        if (!correct)
            co_return QList<RunReplacement>{};
        auto corrections = correct(std::move(runs));
        co_return co_await std::move(corrections);
    };
    LiveDictation::Hooks hooks;
    hooks.corrected = [self](std::function<void()> undo) {
        if (self)
            self->showCorrected(std::move(undo));
    };
    hooks.message = [self](QString text) {
        if (self)
            self->showNotice(text);
    };
    hooks.correctionGone = [self] {
        if (self)
            self->dismissCorrected();
    };
    std::shared_ptr<LiveSpeechEngine> engine = _deps.speechEngine ? _deps.speechEngine() : liveSpeechEngine();
    _dictation = new LiveDictation(std::move(target), std::move(engine), std::move(corrector), std::move(hooks), this);
    connect(_dictation, &LiveDictation::stateChanged, this, [this] { rebuildActions(); });
}

bool WendoControlPanel::liveAllowed() const
{
    return _deps.liveDictationAllowed && _deps.liveDictationAllowed();
}

void WendoControlPanel::showNotice(const QString& text)
{
    if (SnackBarHost* host = wendoBarSnackBars(_deps, this))
        host->show({text, {}, {}, 4000});
}

void WendoControlPanel::showCorrected(std::function<void()> undo)
{
    SnackBarHost* host = wendoBarSnackBars(_deps, this);
    if (!host)
        return;
    QPointer<WendoControlPanel> self(this);
    SnackBarRequest notice;
    notice.text = QStringLiteral("Dictation corrected");
    notice.actionLabel = QStringLiteral("Undo");
    notice.durationMs = 0; // stays until dismissed
    notice.onAction = [self, undo = std::move(undo)] {
        if (self && undo)
            undo();
    };
    dismissCorrected();
    _correctedNotice = host->show(std::move(notice));
}

void WendoControlPanel::dismissCorrected()
{
    if (!_correctedNotice)
        return;
    const quint64 id = *_correctedNotice;
    _correctedNotice.reset();
    SnackBarHost* host = wendoBarSnackBars(_deps, this);
    if (host && host->currentId() == id)
        host->dismissCurrent();
}

QCoro::Task<void> WendoControlPanel::toggleDictation()
{
    QPointer<WendoControlPanel> self(this);
    if (_dictation->state() == DictationState::listening) {
        _dictation->stop();
        co_return;
    }
    if (_dictation->isOpen() || _transcribing)
        co_return;
    if (_recording) {
        auto stopping = stopRecording();
        co_await std::move(stopping);
        co_return;
    }
    if (liveAllowed() && _dictation->start()) {
        _field->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    if (_dictation->isOpen() || !_deps.startRecorder)
        co_return;
    RecorderStart outcome = RecorderStart::failed;
    try {
        auto starting = _deps.startRecorder();
        outcome = co_await std::move(starting);
    } catch (...) {
        logInfo("assistant.bar", QStringLiteral("[wendo-bar] recorder did not start: ")
                                     + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    switch (outcome) {
    case RecorderStart::started:
        self->_recording = true;
        self->rebuildActions();
        break;
    case RecorderStart::denied:
        self->showNotice(QStringLiteral("Microphone permission is required to dictate."));
        break;
    case RecorderStart::failed:
        self->showNotice(QStringLiteral("Unable to start recording. Please check microphone permissions."));
        break;
    }
}

QCoro::Task<void> WendoControlPanel::stopRecording()
{
    QPointer<WendoControlPanel> self(this);
    _recording = false;
    _transcribing = true;
    rebuildActions();
    const std::optional<WendoBarDraftKey> key = _inputs.draftKey;
    const WendoControlPanelDeps deps = _deps;
    try {
        std::optional<QString> path;
        if (deps.stopRecorder) {
            auto stopping = deps.stopRecorder();
            path = co_await std::move(stopping);
        }
        if (deps.resetRecorder)
            deps.resetRecorder();
        if (path && path->startsWith(QLatin1String("file://")))
            path = QUrl(*path).toLocalFile();
        const bool exists = path && (deps.fileExists ? deps.fileExists(*path) : QFileInfo::exists(*path));
        if (!exists) {
            if (self)
                self->showNotice(wendoBarNoTranscript());
        } else if (deps.transcribe) {
            auto transcribing = deps.transcribe(*path);
            const std::optional<QString> transcript = co_await std::move(transcribing);
            // Another workspace or user meanwhile: the words belong to no draft here.
            if (self && self->_inputs.draftKey == key) {
                if (!transcript || transcript->trimmed().isEmpty()) {
                    self->showNotice(QStringLiteral("Nothing to transcribe \u2014 no clear speech in that."));
                } else if (!(self->liveAllowed() && self->_dictation->dictateText(*transcript))) {
                    const QString text = self->_field->rawText();
                    self->_field->setRawText(text + DictationService::append(text, *transcript));
                }
                if (transcript && !transcript->trimmed().isEmpty()) {
                    self->_field->moveCursor(QTextCursor::End);
                    self->_field->setFocus(Qt::OtherFocusReason);
                }
            }
        }
    } catch (...) {
        logInfo("assistant.bar",
                QStringLiteral("[wendo-bar] transcription failed: ") + exceptionText(std::current_exception()));
        if (self)
            self->showNotice(wendoBarNoTranscript());
    }
    if (self) {
        self->_transcribing = false;
        self->rebuildActions();
    }
}

WendoControlPanelDeps WendoControlPanelDeps::forWindow(StateContainer& state)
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
    auto dictation = std::make_shared<DictationService>(nullptr, BackendJsonClient(sessionTokensOf(state)));
    deps.correct = [container, dictation](QList<DictatedRun> runs) -> QCoro::Task<QList<RunReplacement>> {
        // The workspace as it is when the correction runs.
        const std::optional<QString> team =
            container ? container->read(activeWorkspaceTeamIdProvider).state() : std::nullopt;
        auto correcting = dictation->correct(std::move(runs), team, std::nullopt);
        co_return co_await std::move(correcting);
    };
    deps.transcribe = [dictation](QString path) -> QCoro::Task<std::optional<QString>> {
        auto transcribing = dictation->transcribe(std::move(path));
        co_return co_await std::move(transcribing);
    };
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
    deps.resetRecorder = [recording] {
        if (recording)
            recording->reset();
    };
    return deps;
}

} // namespace tolvik
