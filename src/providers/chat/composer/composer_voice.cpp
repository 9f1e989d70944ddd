// ComposerVoice: voice notes recorded in the composer and speech turned into its text.
#include "providers/chat/composer/composer_voice.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/media/chat_media_url.h"
#include "providers/chat/composer/live_dictation.h"
#include "providers/chat/composer/message_input_state.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/media/screen_recording_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/auth/protected_data_gate.h"
#include "services/session/process_context.h"
#include "services/chat/chat_media_send.h"
#include "providers/chat/holder/chat_required.h"
#include "services/chat/chat_service.h"
#include "services/dictation/dictation_service.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/media/audio_recording_service.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/sync/sync_engine.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace tolvik {

namespace composer_voice_detail {

// What a background upload needs, read from the composer when it starts, so
// it can outlive the composer.
struct UploadJob
{
    ChatService* chat = nullptr;
    ChatOutboxCache* outbox = nullptr;
    ChatDatabaseHelper* db = nullptr;
    OutboxRegistry* queues = nullptr;
    std::function<void()> drain;
    std::function<void(QString path, QString contentType, QString url)> keepUploaded;
    std::function<bool()> isSame;
    std::optional<QString> roomId;
    std::function<void(QString pendingId, QString fileUrl, QString fileName, qint64 fileSize)> uploaded;
    QString fileName;
    QString path;
    qint64 fileSize = 0;
    QString pendingId;
    std::shared_ptr<int> running;
};

void logVoice(const QString& text)
{
    logWarning("chat.voice", text);
}

std::function<QCoro::Task<void>()> queueRowWriter(const UploadJob& job, const QString& copyPath)
{
    ChatDatabaseHelper* db = job.db;
    const std::function<bool()> isSame = job.isSame;
    const QString id = job.pendingId;
    const QString room = job.roomId.value_or(QString());
    const QString fileName = job.fileName;
    return [db, isSame, id, room, copyPath, fileName]() -> QCoro::Task<void> {
        if (!isSame())
            co_return;
        ChatDatabaseHelper* helper = db;
        const QString queuedId = id;
        const QString chatId = room;
        const QString path = copyPath;
        const QString name = fileName;
        co_await helper->queues().queueUpload(queuedId, chatId, path, name, QStringLiteral("audio"),
                                              voiceNoteContent());
    };
}

QCoro::Task<std::optional<QString>> uploadVoiceOnce(ChatService* chat, QString roomId, QString path, QString fileName,
                                                    std::function<void(QString, QString, QString)> keepUploaded)
{
    const QString contentType = chatUploadContentType(fileName);
    const QString stored = co_await chat->uploadChatFile(roomId, path, fileName, contentType, {});
    const std::optional<QString> url = chatMediaUrl(stored);
    if (!url || url->isEmpty())
        co_return std::nullopt;
    // The sender's own player starts from the local file.
    if (keepUploaded)
        keepUploaded(path, contentType, *url);
    co_return url;
}

QCoro::Task<void> runVoiceUpload(UploadJob job)
{
    const std::shared_ptr<int> running = job.running;
    const QString copyPath = co_await job.outbox->stash(job.pendingId, job.path);
    std::optional<QString> url;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!job.isSame())
            co_return;
        if (!job.roomId)
            break;
        try {
            url = co_await uploadVoiceOnce(job.chat, *job.roomId, copyPath, job.fileName, job.keepUploaded);
        } catch (const std::exception& error) {
            logVoice(QStringLiteral("voice note upload failed: ") + QString::fromUtf8(error.what()));
            url.reset();
        }
        if (url)
            break;
        if (attempt < 3)
            co_await schedulerDelay(400 * attempt);
    }
    if (!job.isSame())
        co_return;
    if (url) {
        if (job.uploaded)
            job.uploaded(job.pendingId, *url, job.fileName, job.fileSize);
        spawn(job.outbox->evict(job.pendingId), "voice note evict");
        co_return;
    }
    if (!job.roomId)
        co_return;
    co_await job.queues->queueCopy(job.pendingId, queueRowWriter(job, copyPath));
    if (!job.isSame())
        co_return;
    job.drain();
}

QCoro::Task<void> countedVoiceUpload(UploadJob job)
{
    const std::shared_ptr<int> running = job.running;
    ++*running;
    try {
        co_await runVoiceUpload(std::move(job));
    } catch (const std::exception& error) {
        logVoice(QStringLiteral("voice note upload stopped: ") + QString::fromUtf8(error.what()));
    }
    --*running;
}

} // namespace composer_voice_detail

namespace {

QCoro::Task<std::optional<QString>> composerNoScreenRecording()
{
    co_return std::nullopt;
}

} // namespace

ComposerVoice::Deps composerVoiceDepsFor(StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    ComposerVoice::Deps deps;
    // The process's microphone, whoever is signed in.
    if (ProcessContext* process = state.process())
        deps.recording = process->recorder;
    deps.scheduler = &windowScheduler(state);
    Scheduler* scheduler = deps.scheduler;
    ProcessContext* process = state.process();
    deps.speechEngine = [scheduler, process] { return liveSpeechEngine(*scheduler, process); };
    // The account signed in on the window when the words are sent.
    deps.accountDictation = [container]() -> DictationService* {
        AccountSession* session = container ? sessionOrNoAccount(*container) : nullptr;
        return session ? &DictationService::of(*session) : nullptr;
    };
    deps.liveDictationAvailable = [container] {
        return container && container->read(featurePolicyDecisionProvider(AppFeature::liveDictation)).state().available;
    };
    deps.workspaceId = [container]() -> std::optional<QString> {
        if (!container)
            return std::nullopt;
        return container->read(workspaceSourceProvider).state().activeWorkspaceId;
    };
    deps.screenRecordingOffered = [container] {
        return container && container->read(screenRecordingOfferedProvider).state();
    };
    deps.startScreenRecording = [container](QString roomId) -> QCoro::Task<std::optional<QString>> {
        if (!container)
            return composerNoScreenRecording();
        return tolvik::startScreenRecording(*container, std::move(roomId));
    };
    return deps;
}

QCoro::Task<void> ComposerVoice::startScreenRecording()
{
    const std::optional<QString> roomId = _state.currentChatId();
    if (!roomId || !_deps.startScreenRecording)
        co_return;
    if (_deps.releaseFieldFocus)
        _deps.releaseFieldFocus();
    QPointer<ComposerVoice> self(this);
    const auto start = _deps.startScreenRecording;
    const std::optional<QString> refusal = co_await start(*roomId);
    if (self && refusal)
        self->showText(*refusal);
}

bool ComposerVoice::screenRecordingOffered() const
{
    if (!_deps.startScreenRecording)
        return false;
    return !_deps.screenRecordingOffered || _deps.screenRecordingOffered();
}

QString voiceNoteContent()
{
    return QStringLiteral("\U0001F399\uFE0F Audio message");
}

ComposerVoice::ComposerVoice(MessageInputState& state, ComposerSteps& steps, Deps deps)
    : QObject(&state), _state(state), _steps(steps), _deps(std::move(deps))
{
    if (!_deps.recording)
        _noMicrophone = std::make_unique<AudioRecordingService>(nullptr);
    if (!_deps.dictation && !_deps.accountDictation)
        _ownDictation = std::make_unique<DictationService>(nullptr, BackendJsonClient::signedOut());
    ControllerDictationTarget target;
    QPointer<MessageInputState> composer(&_state);
    // The composer keeps no selection of its own: dictation writes at the end of its text.
    target.value = [composer] { return DictationFieldValue{composer ? composer->text() : QString()}; };
    // The voice is the state's child: its steps are there while `composer` is.
    ComposerSteps* lent = &_steps;
    target.setValue = [composer, lent](DictationFieldValue value) {
        if (composer)
            lent->replaceText(value.text);
    };
    target.hasFocus = _deps.fieldHasFocus;
    QPointer<ComposerVoice> self(this);
    target.onWrote = [self] {
        if (self)
            self->onDictationWrote();
    };
    LiveDictation::Corrector corrector = [self](QList<DictationRun> runs) -> QCoro::Task<QList<RunReplacement>> {
        if (!self)
            return []() -> QCoro::Task<QList<RunReplacement>> { co_return QList<RunReplacement>(); }();
        const std::optional<QString> workspace = self->_deps.workspaceId ? self->_deps.workspaceId() : std::nullopt;
        return self->dictation().correct(std::move(runs), workspace, self->_state.currentChatId());
    };
    LiveDictation::Hooks hooks;
    hooks.onCorrected = [self](std::function<void()> undo) {
        if (self)
            self->showDictationCorrected(std::move(undo));
    };
    hooks.onError = [self](QString text) {
        if (self)
            self->showText(text);
    };
    hooks.onCorrectedDismissed = [self] {
        if (self && self->_deps.closeCorrectedNotice)
            self->_deps.closeCorrectedNotice();
    };
    if (!_deps.scheduler)
        throw std::logic_error("a composer's voice needs the window's scheduler");
    Scheduler& scheduler = *_deps.scheduler;
    std::shared_ptr<LiveSpeechEngine> engine = _deps.speechEngine ? _deps.speechEngine() : liveSpeechEngine(scheduler);
    _live = new LiveDictation(std::move(target), std::move(engine), std::move(corrector), std::move(hooks), scheduler, this);
    connect(_live, &LiveDictation::stateChanged, this, &ComposerVoice::changed);
    // The user's typing while a dictation is open goes into its draft.
    connect(&_state, &MessageInputState::changed, _live, &LiveDictation::observe);
    connect(&recording(), &AudioRecordingService::changed, this, &ComposerVoice::changed);
    _followedChat = _state.currentChatId();
    _followedOwner = _state.draftOwnerId();
    connect(&_state, &MessageInputState::changed, this, &ComposerVoice::followRoomAndAccount);
    connect(&_state, &MessageInputState::textReplaced, this, &ComposerVoice::followRoomAndAccount);
}

ComposerVoice::~ComposerVoice() = default;

AudioRecordingService& ComposerVoice::recording() const
{
    return _deps.recording ? *_deps.recording : *_noMicrophone;
}

void ComposerVoice::watchRecorder(QObject* context, std::function<void(RecordingState, int)> shown,
                                  std::function<void(double)> level) const
{
    AudioRecordingService& recorder = recording();
    QPointer<AudioRecordingService> source(&recorder);
    const auto tell = [source, shown = std::move(shown)] {
        if (source && shown)
            shown(source->state(), source->durationSeconds());
    };
    QObject::connect(&recorder, &AudioRecordingService::changed, context, tell);
    if (level)
        QObject::connect(&recorder, &AudioRecordingService::amplitude, context, std::move(level));
    tell();
}

DictationService& ComposerVoice::dictation() const
{
    if (_deps.dictation)
        return *_deps.dictation;
    if (_deps.accountDictation) {
        if (DictationService* account = _deps.accountDictation())
            return *account;
        if (!_ownDictation)
            _ownDictation = std::make_unique<DictationService>(nullptr, BackendJsonClient::signedOut());
    }
    return *_ownDictation;
}

bool ComposerVoice::onScreen() const
{
    return _state.isOnScreen();
}

bool ComposerVoice::showsRecordingBar() const
{
    const RecordingState state = recording().state();
    return state == RecordingState::recording || state == RecordingState::paused;
}

bool ComposerVoice::liveDictationAvailable() const
{
    return _deps.liveDictationAvailable && _deps.liveDictationAvailable();
}

void ComposerVoice::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT changed();
}

void ComposerVoice::showText(const QString& text)
{
    if (!onScreen())
        return;
    if (_deps.showMessage)
        _deps.showMessage(text);
    else
        _steps.showSnack({text, ComposerSnackTone::plain, kSnackMs});
}

void ComposerVoice::followRoomAndAccount()
{
    // A chat or account switch ends a live session.
    if (_state.currentChatId() == _followedChat && _state.draftOwnerId() == _followedOwner)
        return;
    _followedChat = _state.currentChatId();
    _followedOwner = _state.draftOwnerId();
    _live->cancel();
}

QCoro::Task<void> ComposerVoice::startAudioRecording(bool dictate)
{
    if (_startingRecording || _isRecordingAudio || _isTranscribing)
        co_return;
    QPointer<ComposerVoice> self(this);
    _recordingDictates = dictate;
    setFlag(_startingRecording, true);
    if (_deps.closeAttachmentPanel)
        _deps.closeAttachmentPanel();
    RecorderStart outcome = RecorderStart::failed;
    try {
        DictationRecorder recorder(recording());
        outcome = co_await recorder.start();
    } catch (const std::exception& error) {
        // Told as a start that failed: a press that does nothing would leave the person guessing.
        composer_voice_detail::logVoice(QStringLiteral("recording did not start: ") + QString::fromUtf8(error.what()));
        outcome = RecorderStart::failed;
    }
    if (!self)
        co_return;
    if (outcome == RecorderStart::started) {
        _isRecordingAudio = true;
        setFlag(_startingRecording, false);
        co_return;
    }
    setFlag(_startingRecording, false);
    if (!onScreen())
        co_return;
    const QString text = outcome == RecorderStart::denied
                             ? QStringLiteral("Microphone permission is required to record voice messages.")
                             : QStringLiteral("Unable to start recording. Check that a microphone is connected and not muted in this computer's sound settings.");
    _steps.showSnack({text, ComposerSnackTone::destructive, kSnackMs});
}

void ComposerVoice::toggleAudioRecordingPause()
{
    AudioRecordingService& service = recording();
    if (service.state() == RecordingState::paused)
        service.resumeRecording();
    else if (service.state() == RecordingState::recording)
        service.pauseRecording();
}

void ComposerVoice::closeRecordingBar()
{
    recording().reset();
    setFlag(_isRecordingAudio, false);
}

void ComposerVoice::cancelAudioRecording()
{
    recording().cancelRecording();
    setFlag(_isRecordingAudio, false);
}

QCoro::Task<void> ComposerVoice::stopAndSendAudioRecording()
{
    QPointer<ComposerVoice> self(this);
    const std::function<bool()> isSame = _state.accountCheck();
    AudioRecordingService* service = &recording();
    std::optional<QString> path;
    try {
        DictationRecorder recorder(*service);
        path = co_await recorder.stop();
    } catch (const std::exception& error) {
        composer_voice_detail::logVoice(QStringLiteral("recording did not stop: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    if (!path) {
        closeRecordingBar();
        co_return;
    }
    const QFileInfo file(*path);
    if (!file.exists()) {
        if (onScreen())
            _steps.showSnack({QStringLiteral("Audio file not found. Please try recording again."),
                              ComposerSnackTone::destructive, kSnackMs});
        closeRecordingBar();
        co_return;
    }
    if (_recordingDictates) {
        closeRecordingBar();
        co_await dictateInto(*path);
        co_return;
    }
    const qint64 size = file.size();
    const QString fileName = file.fileName();
    const int seconds = service->durationSeconds();
    closeRecordingBar();
    const QString pendingId = QStringLiteral("att_%1").arg(Clock::instance().now().millis());
    QString localPath = *path;
    try {
        localPath = co_await _steps.outboxCache().stash(pendingId, *path);
    } catch (const std::exception& error) {
        composer_voice_detail::logVoice(QStringLiteral("voice note not copied: ") + QString::fromUtf8(error.what()));
    }
    if (!self || !onScreen() || !isSame())
        co_return;
    RoomSendOptions options;
    options.fileName = fileName;
    options.fileSize = size;
    options.audioDurationSeconds = seconds;
    options.localFilePath = localPath;
    options.pendingId = pendingId;
    options.privateTo = _state.sends().privateRecipients();
    options.audience = _state.sends().embedSendAudience();
    if (_steps.callbacks().onSendMessage)
        _steps.callbacks().onSendMessage(voiceNoteContent(), MessageType::audio, options);
    if (self)
        uploadAudioInBackground(fileName, localPath, size, pendingId);
}

void ComposerVoice::uploadAudioInBackground(QString fileName, QString path, qint64 fileSize, QString pendingId)
{
    composer_voice_detail::UploadJob job;
    job.chat = &_steps.chatService();
    job.outbox = &_steps.outboxCache();
    job.db = &_steps.chatDb();
    job.queues = &_steps.sendQueues();
    job.drain = chatRequiredHook(_steps.deps().media.onMessageQueued, "sync drain");
    job.keepUploaded = _steps.deps().media.keepUploaded;
    job.isSame = _state.accountCheck();
    job.roomId = _steps.deps().media.openRoomId ? _steps.deps().media.openRoomId() : _state.currentChatId();
    job.uploaded = _steps.callbacks().onPendingUploaded;
    job.fileName = std::move(fileName);
    job.path = std::move(path);
    job.fileSize = fileSize;
    job.pendingId = std::move(pendingId);
    job.running = _uploads;
    spawn(composer_voice_detail::countedVoiceUpload(std::move(job)), "voice note upload");
}

QCoro::Task<void> ComposerVoice::startDictation()
{
    if (_live->isOpen())
        co_return;
    if (liveDictationAvailable()) {
        if (_deps.closeAttachmentPanel)
            _deps.closeAttachmentPanel();
        QPointer<ComposerVoice> self(this);
        const bool live = co_await _live->start();
        if (!self)
            co_return;
        if (live) {
            if (onScreen())
                Q_EMIT _state.focusRequested();
            co_return;
        }
        if (!onScreen())
            co_return;
    }
    co_await startAudioRecording(true);
}

QCoro::Task<void> ComposerVoice::dictateInto(QString path)
{
    QPointer<ComposerVoice> self(this);
    const std::optional<QString> chatId = _state.currentChatId();
    const std::function<bool()> isSame = _state.accountCheck();
    setFlag(_isTranscribing, true);
    DictationService* service = &dictation();
    try {
        DictationRecorder recorder(recording());
        auto work = [service](QString file) { return service->transcribe(std::move(file)); };
        const std::optional<QString> transcript = co_await recorder.transcribe(std::move(work), path);
        if (self && onScreen() && isSame()) {
            if (!transcript) {
                _steps.showSnack({QStringLiteral("Nothing to transcribe — no clear speech in that."),
                                  ComposerSnackTone::warning, kSnackMs});
            } else if (chatId && _state.currentChatId() != chatId) {
                co_await appendDictationToDraft(*chatId, *transcript);
            } else if (liveDictationAvailable() && _live->dictateText(*transcript)) {
                Q_EMIT _state.focusRequested();
            } else {
                const QString text = _state.text();
                const QString next = text + DictationService::append(text, *transcript);
                _steps.replaceText(next);
                _steps.setHasContent(!next.trimmed().isEmpty() || !_state.pendingAttachments().isEmpty());
                Q_EMIT _state.focusRequested();
            }
        }
    } catch (const std::exception& error) {
        composer_voice_detail::logVoice(QStringLiteral("transcription failed: ") + QString::fromUtf8(error.what()));
        if (self && onScreen() && isSame())
            _steps.showSnack({QStringLiteral("Could not transcribe that recording."), ComposerSnackTone::destructive,
                              kSnackMs});
    }
    if (self && onScreen())
        setFlag(_isTranscribing, false);
}

QCoro::Task<void> ComposerVoice::appendDictationToDraft(QString chatId, QString transcript)
{
    QPointer<ComposerVoice> self(this);
    const QString memory = _steps.deps().inMemoryDraft ? _steps.deps().inMemoryDraft(chatId) : QString();
    ChatDraftStore* drafts = _steps.draftStore();
    if (!drafts)
        co_return;
    std::optional<ChatDraftStore::Draft> row;
    try {
        row = co_await drafts->getDraft(chatId);
    } catch (const std::exception& error) {
        composer_voice_detail::logVoice(QStringLiteral("draft not read: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    const std::function<bool()> isSame = _state.accountCheck();
    if (!isSame())
        co_return;
    QString base = memory;
    if (base.isEmpty() && row && row->draftText)
        base = *row->draftText;
    const QString next = base + DictationService::append(base, transcript);
    if (_steps.deps().draftPreview)
        _steps.deps().draftPreview(chatId, next);
    try {
        auto replyToId = row ? row->replyToId : std::nullopt;
        auto attachments = row ? row->draftAttachments : std::nullopt;
        auto mentions = row ? row->draftMentions : std::nullopt;
        co_await drafts->saveDraft(chatId, next, std::move(replyToId), std::move(attachments), std::move(mentions));
    } catch (const std::exception& error) {
        composer_voice_detail::logVoice(QStringLiteral("draft not saved: ") + QString::fromUtf8(error.what()));
    }
    if (self && onScreen())
        _steps.showSnack({QStringLiteral("Transcript saved to that chat's message box."), ComposerSnackTone::plain,
                          kSnackMs});
}

QCoro::Task<void> ComposerVoice::sendAfterLiveDictation()
{
    if (_finishingDictation)
        co_return;
    QPointer<ComposerVoice> self(this);
    const std::optional<QString> chatId = _state.currentChatId();
    setFlag(_finishingDictation, true);
    const bool finished = co_await _live->finish();
    if (!self)
        co_return;
    setFlag(_finishingDictation, false);
    if (finished && onScreen() && _state.currentChatId() == chatId)
        _state.sends().sendFromComposer();
}

void ComposerVoice::showDictationCorrected(std::function<void()> undo)
{
    if (!onScreen())
        return;
    QPointer<ComposerVoice> self(this);
    Q_EMIT correctedNoticeRequested([self, undo] {
        if (self && self->onScreen() && undo)
            undo();
    });
}

void ComposerVoice::onDictationWrote()
{
    if (!onScreen())
        return;
    _steps.setHasContent(!_state.text().trimmed().isEmpty() || !_state.pendingAttachments().isEmpty());
}

} // namespace tolvik
