// The composer's staged files upload at once in the background, with
// progress, a few tries in place and the durable upload queue for the rest.
#include "providers/chat/composer/composer_uploads.h"

#include "providers/chat/composer/message_input_state.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/media/chat_media_url.h"
#include "services/analytics/analytics.h"
#include "services/auth/protected_data_gate.h"
#include "services/chat/chat_media_send.h"
#include "providers/chat/holder/chat_required.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/media/image_compressor.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/sync/sync_engine.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"

#include <QFileInfo>
#include <QPointer>

namespace tolvik {

namespace {

QCoro::Task<void> composerUploadsTracked(QPointer<MessageInputState> self, QCoro::Task<void> run,
                                         std::function<void()> finished)
{
    try {
        co_await std::move(run);
    } catch (const std::exception& error) {
        logWarning("chat.upload", QStringLiteral("composer upload stopped: ") + QString::fromUtf8(error.what()));
    }
    if (self)
        finished();
}

} // namespace

ChatService& MessageInputState::chatService() const
{
    return chatRequired(_deps.media.chat, "chat service");
}

ChatOutboxCache& MessageInputState::outboxCache() const
{
    return chatRequired(_deps.media.outbox, "file stash");
}

ChatDatabaseHelper& MessageInputState::chatDb() const
{
    return chatRequired(_deps.media.chatDb, "chat cache");
}

OutboxRegistry& MessageInputState::sendQueues() const
{
    return chatRequired(_deps.media.queues, "send queues");
}

std::function<bool()> MessageInputState::accountCheck() const
{
    if (!_deps.signedInUserId) {
        QPointer<const MessageInputState> self(this);
        const std::optional<QString> owner = _draftOwnerId;
        return [self, owner] { return self && self->_draftOwnerId == owner; };
    }
    const std::function<std::optional<QString>()> current = _deps.signedInUserId;
    const std::optional<QString> at = current();
    return [current, at] { return current() == at; };
}

ComposerUploads::ComposerUploads(MessageInputState& state, ComposerSteps& steps)
    : _s(state), _steps(steps)
{
}

void ComposerUploads::setMediaPreviewOpener(std::function<void(QList<QString> stagedBefore)> open)
{
    _steps.deps().media.openMediaPreview = std::move(open);
}

qsizetype ComposerUploads::pendingIndexOf(const QString& id) const
{
    for (qsizetype i = 0; i < _steps.held().pendingAttachments.size(); ++i) {
        if (_steps.held().pendingAttachments[i].id == id)
            return i;
    }
    return -1;
}

QSet<QString> ComposerUploads::stagedIds() const
{
    QSet<QString> ids;
    for (const PendingAttachment& a : _steps.held().pendingAttachments)
        ids.insert(a.id);
    return ids;
}

void MessageInputState::showSnack(ComposerSnack snack)
{
    if (ComposerAttachmentUi* ui = _uploads.attachmentUi())
        ui->showSnack(std::move(snack));
}

void ComposerUploads::showUploadTooLarge(const QString& fileName)
{
    _steps.showSnack({fileName + QStringLiteral(" is too large to upload."), ComposerSnackTone::destructive});
}

void ComposerUploads::addPendingAttachment(const PendingAttachment& attachment)
{
    _steps.held().pendingAttachments.append(attachment);
    _steps.held().hasContent = true;
    Q_EMIT _s.changed();
    _s.drafts().onAttachmentsChanged();
}

void ComposerUploads::removePendingAttachment(const QString& id)
{
    const qsizetype index = pendingIndexOf(id);
    if (index < 0)
        return;
    _steps.held().pendingAttachments.removeAt(index);
    _steps.held().hasContent = !_s.text().trimmed().isEmpty() || !_steps.held().pendingAttachments.isEmpty();
    Q_EMIT _s.changed();
    _s.drafts().onAttachmentsChanged();
}

void ComposerUploads::updatePendingAttachmentProgress(const QString& id, double progress, bool isProcessing)
{
    if (!_s.isOnScreen())
        return;
    const qsizetype index = pendingIndexOf(id);
    if (index < 0)
        return;
    const PendingAttachment& held = _steps.held().pendingAttachments[index];
    if (held.progress == progress && held.isProcessing == isProcessing)
        return;
    PendingAttachment next = held;
    next.progress = progress;
    next.isProcessing = isProcessing;
    _steps.held().pendingAttachments[index] = next;
    Q_EMIT _s.changed();
}

QCoro::Task<bool> ComposerUploads::fitsUploadLimit(QString fileName, qint64 size)
{
    QPointer<MessageInputState> self(&_s);
    std::optional<qint64> server;
    try {
        server = co_await withTimeout(_steps.chatService().maxUploadBytes(), kComposerUploadLimitWaitMs);
    } catch (const TimeoutError&) {
        // No answer yet: a file attached while the service is away is not held up by its limit.
        logWarning("chat.upload", QStringLiteral("upload limits not answered in time; staging against the default"));
    }
    const qint64 limit = server.value_or(kComposerDefaultUploadLimit);
    if (size <= limit)
        co_return true;
    if (self && self->isOnScreen())
        _steps.showSnack({uploadTooLargeText(fileName, size, limit), ComposerSnackTone::destructive});
    co_return false;
}

QCoro::Task<bool> ComposerUploads::confirmLargeUpload(QString fileName, qint64 size)
{
    if (!_s.isOnScreen() || !_attachmentUi)
        co_return false;
    QPointer<MessageInputState> self(&_s);
    const bool yes = co_await _attachmentUi->confirmLargeUpload(largeUploadShownName(fileName), formatUploadBytes(size),
                                                                formatEstimatedUploadDuration(size));
    co_return yes && self;
}

bool ComposerUploads::isLatestRun(const QString& id, quint64 run) const
{
    const auto it = _uploadFutures.constFind(id);
    return it != _uploadFutures.constEnd() && it->run == run;
}

void ComposerUploads::uploadPendingAttachmentInBackground(const QString& id)
{
    const quint64 run = ++_uploadRuns;
    UploadRun entry;
    entry.run = run;
    _uploadFutures.insert(id, entry);
    QPointer<MessageInputState> self(&_s);
    Completer<void> done = entry.done;
    spawn(composerUploadsTracked(self, runPendingAttachmentUpload(id, run),
                                 [this, id, run, done]() mutable {
                                     done.complete();
                                     // Only this run's own entry: a newer run for the id keeps its place.
                                     if (isLatestRun(id, run))
                                         _uploadFutures.remove(id);
                                 }),
          "composer upload");
}

QCoro::Task<void> ComposerUploads::uploadFinished(QString id) const
{
    const auto it = _uploadFutures.constFind(id);
    if (it == _uploadFutures.constEnd())
        co_return;
    const Completer<void> done = it->done;
    try {
        co_await done.task();
    } catch (const BrokenPromiseError&) {
        // The composer went before the run ended; nothing more will come of it.
    }
}

QCoro::Task<std::optional<QString>> ComposerUploads::uploadAttempt(QString roomId, QString copyPath, QString fileName,
                                                                     MessageType type, QString id, quint64 run)
{
    QPointer<MessageInputState> self(&_s);
    // The uploads are the state's member: alive while `self` is.
    std::function<void(double)> onProgress = [self, this, id, run](double fraction) {
        // A superseded run's transfer no longer speaks for the record.
        if (self && isLatestRun(id, run))
            updatePendingAttachmentProgress(id, fraction, fraction >= 1.0);
    };
    co_return co_await uploadToRoom(std::move(roomId), std::move(copyPath), std::move(fileName), type,
                                    std::move(onProgress));
}

QCoro::Task<std::optional<QString>> ComposerUploads::uploadToRoom(QString roomId, QString path, QString fileName,
                                                                    MessageType type,
                                                                    std::function<void(double)> onProgress)
{
    // Everything of the composer is read before the first wait: a closed room or window ends it
    // while the file is still on its way.
    ChatService& chat = _steps.chatService();
    const auto keepUploaded = _steps.deps().media.keepUploaded;
    QString uploadPath = path;
    if (type == MessageType::image) {
        const ImageCompressionMode mode = _s.hdMode() ? ImageCompressionMode::hd : ImageCompressionMode::standard;
        uploadPath = co_await ImageCompressor::compressForChat(path, mode);
    }
    const QString contentType = chatUploadContentType(fileName);
    const QString stored = co_await chat.uploadChatFile(roomId, uploadPath, fileName, contentType, onProgress);
    const std::optional<QString> url = chatMediaUrl(stored);
    // The sender's own view shows the file without downloading it again.
    if (url && !url->isEmpty() && keepUploaded)
        keepUploaded(uploadPath, contentType, *url);
    co_return url;
}

QCoro::Task<void> ComposerUploads::runPendingAttachmentUpload(QString id, quint64 run)
{
    QPointer<MessageInputState> self(&_s);
    const qsizetype found = pendingIndexOf(id);
    if (found < 0 || !_s.isOnScreen() || _steps.held().pendingAttachments[found].localFilePath.isEmpty())
        co_return;
    const QString fileName = _steps.held().pendingAttachments[found].fileName;
    const MessageType type = _steps.held().pendingAttachments[found].type;
    const QString localPath = _steps.held().pendingAttachments[found].localFilePath;
    const std::optional<QString> roomId =
        _steps.deps().media.openRoomId ? _steps.deps().media.openRoomId() : _s.currentChatId();
    const std::function<bool()> isSame = _s.accountCheck();
    ChatDatabaseHelper* db = &_steps.chatDb();
    const std::function<void()> drain = chatRequiredHook(_steps.deps().media.onMessageQueued, "sync drain");
    OutboxRegistry& queues = _steps.sendQueues();
    ChatTrace& trace = _steps.deps().media.trace ? *_steps.deps().media.trace : ChatTrace::instance();
    Analytics& analytics = _steps.deps().media.analytics ? *_steps.deps().media.analytics : Analytics::instance();

    // Without a room there is nowhere to upload to, and no reason to copy a file that may be large.
    QString copyPath = localPath;
    if (roomId)
        copyPath = co_await _steps.outboxCache().stash(id, localPath);
    if (!self || !isSame())
        co_return;
    const qint64 startedMicros = Clock::instance().monotonicMicros();
    std::optional<QString> url;
    std::exception_ptr lastError;
    for (int attempt = 1; roomId && attempt <= 3; ++attempt) {
        if (isLatestRun(id, run))
            updatePendingAttachmentProgress(id, 0.0, false);
        std::exception_ptr error;
        try {
            url = co_await uploadAttempt(*roomId, copyPath, fileName, type, id, run);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (!error) {
            if (url)
                break;
            continue;
        }
        lastError = error;
        url.reset();
        if (!isSame())
            co_return;
        const bool tooLarge = isComposerTooLargeError(error);
        if (tooLarge)
            showUploadTooLarge(fileName);
        if (!tooLarge && !isTransientUploadError(error) && attempt < 3 && _s.isOnScreen()) {
            co_await schedulerDelay(400 * attempt);
            if (!self || !_s.isOnScreen() || !isSame())
                co_return;
            continue;
        }
        // Too large, transient, the third failure or the composer gone: the sync engine takes it from here.
        const QString room = *roomId;
        std::function<QCoro::Task<void>()> writer = [db, isSame, id, room, copyPath, fileName,
                                                     type]() -> QCoro::Task<void> {
            if (!isSame())
                co_return;
            ChatDatabaseHelper* helper = db;
            const QString queuedId = id;
            co_await helper->queues().queueUpload(queuedId, room, copyPath, fileName, messageTypeName(type), std::nullopt);
        };
        co_await queues.queueCopy(id, std::move(writer));
        drain();
        break;
    }
    if (!self || !_s.isOnScreen() || !isSame())
        co_return;

    const QFileInfo copyInfo(copyPath);
    const qint64 length = copyInfo.exists() ? copyInfo.size() : 0;
    const qint64 elapsedMs = (Clock::instance().monotonicMicros() - startedMicros) / 1000;
    const std::optional<int> status = uploadErrorStatus(lastError);
    trace.trace(QStringLiteral("upload"),
                Json{{"ok", url.has_value()},
                     {"status", status ? Json(*status) : Json()},
                     {"too_large", lastError ? Json(isTooLargeUploadError(lastError)) : Json()},
                     {"size_bytes", length},
                     {"mime", chatUploadContentType(fileName)}},
                id, roomId, double(elapsedMs));

    // An edited copy started a newer run for this id: that run owns the record now.
    if (!isLatestRun(id, run))
        co_return;
    const qsizetype index = pendingIndexOf(id);
    std::optional<QString> pendingId;
    if (index >= 0)
        pendingId = _steps.held().pendingAttachments[index].pendingMessageId;
    else if (_steps.held().handedOffUploadIds.contains(id))
        pendingId = id;
    if (index >= 0) {
        PendingAttachment done = stagedRecord(id, fileName, length, type, copyPath);
        done.fileUrl = url;
        done.isUploading = false;
        done.pendingMessageId = pendingId;
        _steps.held().pendingAttachments[index] = done;
        Q_EMIT _s.changed();
    }
    if (!pendingId || !url)
        co_return;
    if (_steps.callbacks().onPendingUploaded)
        _steps.callbacks().onPendingUploaded(*pendingId, *url, fileName, length);
    if (!self)
        co_return;
    _steps.held().handedOffUploadIds.remove(id);
    spawn(_steps.outboxCache().evict(id), "composer upload evict");
    analytics.capture(QStringLiteral("chat_media_upload_online"),
                      Json{{"ms", elapsedMs}, {"bytes", length}, {"type", messageTypeName(type)}});
    const qsizetype sentIndex = pendingIndexOf(id);
    if (sentIndex >= 0) {
        _steps.held().pendingAttachments.removeAt(sentIndex);
        _steps.held().hasContent = !_s.text().trimmed().isEmpty() || !_steps.held().pendingAttachments.isEmpty();
        Q_EMIT _s.changed();
    }
}

} // namespace tolvik
