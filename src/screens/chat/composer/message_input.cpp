#include "screens/chat/composer/message_input.h"

#include "providers/chat/composer/live_dictation.h"
#include "providers/chat/composer/share_on_send_controller.h"
#include "screens/chat/composer/composer_audience_controls.h"
#include "screens/chat/composer/composer_mentions.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_attachment_actions.h"
#include "widgets/chat/composer/composer_attachment_chips.h"
#include "widgets/chat/composer/composer_attachment_dialogs.h"
#include "widgets/chat/composer/recording_bar.h"
#include "widgets/chat/composer/share_on_send_rows.h"
#include "widgets/common/snack_bar_host.h"

#include <QPointer>
#include <QTextEdit>

namespace tolvik {

namespace {

ComposerDraftShown messageInputDraftOf(const MessageInputState& state)
{
    ComposerDraftShown draft;
    draft.text = state.text();
    draft.attachments = state.pendingAttachments();
    draft.hdMode = state.hdMode();
    draft.filesOffered = state.filesOffered();
    draft.hasContent = state.hasContent();
    draft.canSend = state.canSend();
    draft.sendingExternal = state.sends().sendingExternal();
    draft.heldBack = state.external().heldBack();
    draft.externalActive = state.external().externalActive();
    return draft;
}

} // namespace

MessageInput::MessageInput(MessageInputState& state, ChatMediaServices media, QWidget* parent)
    : MessageComposer(std::move(media), parent), _state(state)
{
    QPointer<MessageInputState> guarded(&state);
    setAccountCheck([guarded] { return guarded ? guarded->accountCheck() : std::function<bool()>(); });
    connect(this, &MessageComposer::textEdited, &_state, &MessageInputState::userEdited);
    connect(this, &MessageComposer::sendRequested, this, &MessageInput::sendOrFinishDictation);
    connect(this, &MessageComposer::hdToggleRequested, &_state, &MessageInputState::toggleHdMode);
    connect(this, &MessageComposer::readOnlyChanged, &_state,
            [this](bool readOnly) { _state.shared().setReadOnly(readOnly); });
    connect(this, &MessageComposer::filesDropped, &_state,
            [this](const QStringList& paths) { spawn(_state.uploads().handleDroppedFiles(paths), "composer drop"); });
    connect(this, &MessageComposer::longTextPasted, &_state, [this](const QString& text, qsizetype limit) {
        spawn(_state.uploads().attachPastedText(text, limit), "composer long paste");
    });
    connect(&_state, &MessageInputState::changed, this, &MessageInput::showDraft);
    connect(&_state, &MessageInputState::focusRequested, this, &MessageComposer::focusField);
    connect(&_state, &MessageInputState::textReplaced, this, &MessageComposer::replaceText);
    setFieldText(_state.text());

    bindShareOnSendRows(*shareOnSendRows(), _state.sends().shareOnSend());
    connect(attachmentChips(), &ComposerAttachmentChips::removeRequested, &_state,
            [this](const QString& id) { _state.uploads().removePendingAttachment(id); });
    bindAttachmentDialogs(_state, *new ComposerAttachmentDialogs(this));
    ComposerAttachmentActions* actions = attachmentActions();
    connect(actions, &ComposerAttachmentActions::documentPickRequested, &_state,
            [this] { spawn(_state.uploads().handleDocumentPicker(), "composer document picker"); });
    connect(actions, &ComposerAttachmentActions::photosPickRequested, &_state,
            [this] { spawn(_state.uploads().handlePhotosPicker(), "composer photos picker"); });
    connect(actions, &ComposerAttachmentActions::cameraPickRequested, &_state,
            [this] { spawn(_state.uploads().handleCameraPicker(), "composer camera"); });
    connect(actions, &ComposerAttachmentActions::hostPanelHideRequested, this, [this] {
        spawn(hideHostAttachmentPanel(_host), "hide the host attachment panel");
    });
    showDraft();
}

MessageInput::~MessageInput() = default;

void MessageInput::showDraft()
{
    std::optional<ComposerVoiceShown> voice;
    if (_voice) {
        voice.emplace();
        voice->recordingBar = _voice->showsRecordingBar();
        voice->live = _voice->liveDictation().state();
        voice->finishingDictation = _voice->finishingDictation();
        voice->transcribing = _voice->isTranscribing();
    }
    setDraft(messageInputDraftOf(_state), voice);
}

ComposerAudienceControls* MessageInput::enableAudience(StateContainer& state, std::optional<RoomAudienceCalls> mail)
{
    if (!_audience)
        _audience = new ComposerAudienceControls(*this, state, std::move(mail));
    return _audience;
}

ComposerMentions* MessageInput::enableMentions(ComposerMentionContext context)
{
    if (!_mentions)
        _mentions = ComposerMentions::forComposer(*this, std::move(context));
    return _mentions;
}

ComposerMediaPreview* MessageInput::enableMediaPreview(ComposerMediaPreview::Hooks hooks)
{
    if (!hooks.setText) {
        QPointer<MessageInput> self(this);
        hooks.setText = [self](QString text) {
            if (!self)
                return;
            self->setFieldText(text);
            self->field()->moveCursor(QTextCursor::End);
        };
    }
    if (_mediaPreview) {
        _mediaPreview->hooks() = std::move(hooks);
        return _mediaPreview;
    }
    _mediaPreview = new ComposerMediaPreview(_state, std::move(hooks), this);
    QPointer<ComposerMediaPreview> preview(_mediaPreview);
    _state.uploads().setMediaPreviewOpener([preview](QList<QString> before) {
        if (preview)
            preview->autoOpenAfterPick(before);
    });
    connect(attachmentChips(), &ComposerAttachmentChips::previewRequested, _mediaPreview, [preview](int position) {
        if (preview)
            spawn(preview->open(position), "open the media preview from a chip");
    });
    return _mediaPreview;
}

ComposerVoice* MessageInput::enableVoice(ComposerVoice::Deps deps)
{
    if (_voice)
        return _voice;
    QPointer<MessageInput> self(this);
    if (!deps.fieldHasFocus)
        deps.fieldHasFocus = [self] { return self && self->field()->hasFocus(); };
    if (!deps.releaseFieldFocus) {
        deps.releaseFieldFocus = [self] {
            if (self)
                self->field()->clearFocus();
        };
    }
    if (!deps.closeCorrectedNotice) {
        deps.closeCorrectedNotice = [self] {
            if (!self || !self->_correctedNoticeId)
                return;
            SnackBarHost* host = SnackBarHost::forWidget(self);
            if (host && host->currentId() == self->_correctedNoticeId)
                host->dismissCurrent();
            self->_correctedNoticeId = 0;
        };
    }
    _voice = _state.makeVoice(std::move(deps));
    connect(_voice, &ComposerVoice::changed, this, &MessageInput::showDraft);
    connect(_voice, &ComposerVoice::correctedNoticeRequested, this, [this](std::function<void()> undo) {
        SnackBarHost* host = SnackBarHost::forWidget(this);
        if (!host)
            return;
        SnackBarRequest request;
        request.text = QStringLiteral("Dictation corrected");
        request.actionLabel = QStringLiteral("Undo");
        request.onAction = std::move(undo);
        request.durationMs = 0;
        _correctedNoticeId = host->show(std::move(request));
    });
    bindRecordingBar(*enableRecordingBar(), *_voice);
    QPointer<ComposerVoice> voice(_voice);
    connect(this, &MessageComposer::dictationRequested, _voice, [voice] {
        if (voice)
            spawn(voice->startDictation(), "start dictation");
    });
    connect(this, &MessageComposer::dictationStopRequested, _voice, [voice] {
        if (voice)
            spawn(voice->liveDictation().stop(), "dictation stop");
    });
    ComposerAttachmentActions* actions = attachmentActions();
    if (!actions->voiceOffered()) {
        actions->setVoiceOffered(true);
        connect(actions, &ComposerAttachmentActions::voiceRecordingRequested, _voice, [voice] {
            if (voice)
                spawn(voice->startAudioRecording(false), "start voice note");
        });
    }
    if (!actions->screenRecordingTaken()) {
        // The row is offered only while the recorder is idle and allowed (read as the menu opens).
        actions->setScreenRecordingOffered(true);
        connect(actions, &ComposerAttachmentActions::screenRecordingRequested, _voice, [voice] {
            if (voice)
                spawn(voice->startScreenRecording(), "start screen recording");
        });
        actions->hooks().screenRecordingOffered = [voice] { return voice && voice->screenRecordingOffered(); };
    }
    showDraft();
    return _voice;
}

void MessageInput::sendOrFinishDictation()
{
    // A send during live dictation waits for the session to finish.
    if (_voice && _voice->liveDictation().isOpen()) {
        spawn(_voice->sendAfterLiveDictation(), "send after dictation");
        return;
    }
    _state.sends().sendFromComposer();
}

void bindAttachmentDialogs(MessageInputState& state, ComposerAttachmentDialogs& dialogs)
{
    ComposerAttachmentUi* ui = &dialogs;
    state.uploads().setAttachmentUi(ui);
    QPointer<MessageInputState> target(&state);
    QObject::connect(&dialogs, &QObject::destroyed, &state, [target, ui] {
        if (target && target->uploads().attachmentUi() == ui)
            target->uploads().setAttachmentUi(nullptr);
    });
}

void bindShareOnSendRows(ShareOnSendRows& rows, ShareOnSendController* controller)
{
    if (!controller) {
        rows.showLinks({}, {});
        return;
    }
    QPointer<ShareOnSendController> source(controller);
    QPointer<ShareOnSendRows> shown(&rows);
    const auto show = [source, shown] {
        if (source && shown)
            shown->showLinks(source->links(), source->choices());
    };
    QObject::connect(controller, &ShareOnSendController::changed, &rows, show);
    QObject::connect(&rows, &ShareOnSendRows::sharingChanged, controller, &ShareOnSendController::setSharing);
    show();
}

void bindRecordingBar(RecordingBar& bar, ComposerVoice& voice)
{
    QPointer<ComposerVoice> target(&voice);
    QObject::connect(&bar, &RecordingBar::discardRequested, &voice, [target] {
        if (target)
            target->cancelAudioRecording();
    });
    QObject::connect(&bar, &RecordingBar::pauseResumeRequested, &voice, [target] {
        if (target)
            target->toggleAudioRecordingPause();
    });
    QObject::connect(&bar, &RecordingBar::sendRequested, &voice, [target] {
        if (target)
            spawn(target->stopAndSendAudioRecording(), "send voice note");
    });
    QPointer<RecordingBar> shown(&bar);
    voice.watchRecorder(
        &bar,
        [shown](RecordingState state, int seconds) {
            if (shown)
                shown->setRecording(state, seconds);
        },
        [shown](double level) {
            if (shown)
                shown->addLevel(level);
        });
}

} // namespace tolvik
