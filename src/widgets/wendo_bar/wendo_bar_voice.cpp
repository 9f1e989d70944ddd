// The assistant bar's microphone: live dictation, recording and transcription.
#include "widgets/wendo_bar/wendo_control_panel.h"

#include "providers/chat/composer/live_dictation.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <QFileInfo>
#include <QTextCursor>
#include <QUrl>

#include <stdexcept>

namespace tolvik {
namespace {

const QString& wendoBarNoTranscript()
{
    static const QString text = QStringLiteral("Could not transcribe that recording.");
    return text;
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
    target.value = [self] {
        if (!self)
            return DictationFieldValue{};
        return DictationFieldValue{self->_field->rawText(), -1, -1};
    };
    target.setValue = [self](DictationFieldValue value) {
        if (!self)
            return;
        self->_field->setRawText(value.text);
        QTextCursor caret = self->_field->textCursor();
        caret.setPosition(self->_field->documentPositionOf(value.extent));
        self->_field->setTextCursor(caret);
    };
    target.hasFocus = [self] { return self && self->_field->hasFocus(); };
    LiveDictation::Corrector corrector = [correct = _deps.correct](QList<DictationRun> runs)
        -> QCoro::Task<QList<RunReplacement>> {
        if (!correct)
            co_return QList<RunReplacement>{};
        auto corrections = correct(std::move(runs));
        co_return co_await std::move(corrections);
    };
    LiveDictation::Hooks hooks;
    hooks.onCorrected = [self](std::function<void()> undo) {
        if (self)
            self->showCorrected(std::move(undo));
    };
    hooks.onError = [self](QString text) {
        if (self)
            self->showNotice(text);
    };
    hooks.onCorrectedDismissed = [self] {
        if (self)
            self->dismissCorrected();
    };
    if (!_deps.scheduler)
        throw std::logic_error("the assistant bar needs the window's scheduler");
    Scheduler& scheduler = *_deps.scheduler;
    std::shared_ptr<LiveSpeechEngine> engine = _deps.speechEngine ? _deps.speechEngine() : liveSpeechEngine(scheduler);
    _dictation = new LiveDictation(std::move(target), std::move(engine), std::move(corrector), std::move(hooks), scheduler, this);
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
        spawn(_dictation->stop(), "dictation stop");
        co_return;
    }
    if (_dictation->isOpen() || _transcribing)
        co_return;
    if (_recording) {
        auto stopping = stopRecording();
        co_await std::move(stopping);
        co_return;
    }
    if (liveAllowed()) {
        const bool live = co_await _dictation->start();
        if (!self)
            co_return;
        if (live) {
            _field->setFocus(Qt::OtherFocusReason);
            co_return;
        }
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
        self->showNotice(QStringLiteral("Unable to start recording. Check that a microphone is connected and not muted in this computer's sound settings."));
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

} // namespace tolvik
