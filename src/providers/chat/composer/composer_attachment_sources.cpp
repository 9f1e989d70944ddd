// MessageInputState: where staged files come from (drops, the pickers, the
// camera, shared files) and plain-text paste.
#include "providers/chat/composer/message_input_state.h"

#include "core/text/inline_links.h"
#include "database/chat/chat_draft_store.h"
#include "models/chat/composer/draft_seat_mentions.h"
#include "platform/host_channels.h"
#include "providers/chat/composer/composer_uploads.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace tolvik {

namespace {

bool composerSourcesIsCameraSetupError(const QString& text)
{
    return text.contains(QLatin1String("cameraDelegate")) || text.contains(QLatin1String("camera delegate"))
           || text.contains(QLatin1String("ImagePickerPlatform"));
}

} // namespace

PendingAttachment ComposerUploads::stagedRecord(QString id, QString fileName, qint64 size, MessageType type,
                                                  QString path)
{
    PendingAttachment record;
    record.id = std::move(id);
    record.fileName = std::move(fileName);
    record.fileSize = size;
    record.type = type;
    record.localFilePath = std::move(path);
    record.isUploading = true;
    return record;
}

void ComposerUploads::autoOpenMediaPreviewAfterPick(const QSet<QString>& before)
{
    if (_steps.deps().media.openMediaPreview)
        _steps.deps().media.openMediaPreview(before.values());
}

QCoro::Task<void> ComposerUploads::handleDroppedFiles(QStringList paths, std::function<bool()> isSame)
{
    if (!isSame)
        isSame = _s.accountCheck();
    if (paths.isEmpty() || !isSame() || !_s.filesOffered())
        co_return;
    QPointer<MessageInputState> self(&_s);
    const QSet<QString> before = stagedIds();
    for (const QString& path : std::as_const(paths)) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        QString failure;
        try {
            if (!info.exists()) {
                _steps.showSnack({QStringLiteral("File not found: ") + name, ComposerSnackTone::destructive, 3000});
                continue;
            }
            const qint64 length = info.size();
            const bool fits = co_await fitsUploadLimit(name, length);
            if (!self)
                co_return;
            if (!fits)
                continue;
            if (length >= kComposerLargeUploadBytes) {
                const bool confirmed = co_await confirmLargeUpload(name, length);
                if (!self)
                    co_return;
                if (!confirmed)
                    continue;
            }
            if (!_s.isOnScreen())
                co_return;
            const MessageType type = stagedMessageType(name);
            const QString id =
                stagedAttachmentId(Clock::instance().now().millis(), _steps.held().pendingAttachments.size());
            QString localPath = path;
            // A dropped video may be a recording that goes away; keep a copy of it at once.
            if (type == MessageType::video) {
                localPath = co_await _steps.outboxCache().stash(id, path);
                if (!self)
                    co_return;
            }
            if (!_s.isOnScreen() || !isSame())
                co_return;
            addPendingAttachment(stagedRecord(id, name, length, type, localPath));
            if (type == MessageType::video && localPath != path && _s.currentChatId()) {
                const QString chatId = *_s.currentChatId();
                ChatDraftStore* store = _steps.draftStore();
                if (store && !_steps.held().suppressDraftSync && _steps.accountStill(_s.draftOwnerId())) {
                    co_await store->saveDraft(chatId, _s.text().trimmed(), std::nullopt,
                                                encodeDraftAttachments(_steps.held().pendingAttachments),
                                                encodeDraftSeatMentions(_s.mentions().seatMentions()));
                }
                if (!self || !isSame())
                    co_return;
                // Only once the draft points at the copy may the original go.
                if (_steps.deps().media.releaseScreenRecordingOriginal)
                    _steps.deps().media.releaseScreenRecordingOriginal(localPath, path);
            }
            uploadPendingAttachmentInBackground(id);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return;
        if (!failure.isNull()) {
            _steps.showSnack({QStringLiteral("Error processing ") + name + QStringLiteral(": ") + failure,
                       ComposerSnackTone::destructive});
        }
    }
    if (self && _s.isOnScreen() && isSame())
        autoOpenMediaPreviewAfterPick(before);
}

QCoro::Task<void> ComposerUploads::handlePhotosPicker()
{
    const std::function<bool()> isSame = _s.accountCheck();
    if (!_attachmentUi)
        co_return;
    QPointer<MessageInputState> self(&_s);
    QString failure;
    try {
        const QList<QUrl> picked = co_await _attachmentUi->pickPhotosAndVideos();
        if (!self || !_s.isOnScreen())
            co_return;
        QStringList paths;
        for (const QUrl& url : picked) {
            if (url.scheme() == QLatin1String("file"))
                paths.append(url.toLocalFile());
        }
        co_await handleDroppedFiles(paths, isSame);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (self && !failure.isNull())
        _steps.showSnack({QStringLiteral("Error: ") + failure, ComposerSnackTone::destructive});
}

QCoro::Task<void> ComposerUploads::handleCameraPicker()
{
    if (!_s.isOnScreen() || !_attachmentUi)
        co_return;
    QPointer<MessageInputState> self(&_s);
    const std::optional<QString> choice = co_await _attachmentUi->chooseCameraMode();
    if (!self || !choice || !_s.isOnScreen())
        co_return;
    if (*choice == QLatin1String("video"))
        handleCameraVideo();
    else
        co_await handleCameraPhoto();
}

QCoro::Task<void> ComposerUploads::handleCameraPhoto()
{
    const std::function<bool()> isSame = _s.accountCheck();
    if (!_s.isOnScreen() || !_attachmentUi)
        co_return;
    QPointer<MessageInputState> self(&_s);
    QString failure;
    try {
        const std::optional<QString> photo = co_await _attachmentUi->takeCameraPhoto();
        if (!self || !photo)
            co_return;
        _steps.showSnack(
            {QStringLiteral("Note: Camera may remain active. If the camera indicator stays on, please restart the app."),
                   ComposerSnackTone::warning, 3000});
        const QStringList taken{*photo};
        co_await handleDroppedFiles(taken, isSame);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || failure.isNull() || !_s.isOnScreen())
        co_return;
    if (composerSourcesIsCameraSetupError(failure)) {
        _steps.showSnack({QStringLiteral("Camera capture requires additional setup on this computer. Please use Photos or File, or "
                                  "contact support for camera setup."),
                   ComposerSnackTone::warning, 0, QStringLiteral("Use Photos"),
                   [self] {
                       if (self)
                           spawn(self->uploads().handlePhotosPicker(), "composer photos picker");
                   }});
        co_return;
    }
    _steps.showSnack({QStringLiteral("Error: ") + failure, ComposerSnackTone::destructive});
}

void ComposerUploads::handleCameraVideo()
{
    if (!_s.isOnScreen())
        return;
    _steps.showSnack(
        {QStringLiteral("Camera video capture may require additional setup on this computer. Use Photos to pick a video."),
               ComposerSnackTone::warning, 4000});
}

QCoro::Task<void> ComposerUploads::handleDocumentPicker()
{
    const std::function<bool()> isSame = _s.accountCheck();
    if (!_attachmentUi)
        co_return;
    QPointer<MessageInputState> self(&_s);
    QString failure;
    bool unavailable = false;
    try {
        const std::optional<QUrl> picked = co_await _attachmentUi->pickDocument();
        if (!self || !picked)
            co_return;
        if (!picked->isLocalFile() || picked->toLocalFile().isEmpty()) {
            _steps.showSnack({QStringLiteral("Unable to access selected file. Please try again."),
                       ComposerSnackTone::destructive, 3000});
            co_return;
        }
        const QString path = picked->toLocalFile();
        const QFileInfo info(path);
        const QString name = info.fileName();
        const qint64 size = info.exists() ? info.size() : 0;
        const bool fits = co_await fitsUploadLimit(name, size);
        if (!self || !fits)
            co_return;
        if (size >= kComposerLargeUploadBytes) {
            const bool confirmed = co_await confirmLargeUpload(name, size);
            if (!self || !confirmed)
                co_return;
        }
        if (_s.isOnScreen() && isSame())
            stagePickedFile(name, path, size);
    } catch (const FilePickerUnavailableError&) {
        unavailable = true;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (unavailable) {
        _steps.showSnack(
            {QStringLiteral("File picker is not available. Please restart the app to enable document sharing."),
                   ComposerSnackTone::warning, 5000});
    } else if (!failure.isNull()) {
        _steps.showSnack({QStringLiteral("Error: ") + failure, ComposerSnackTone::destructive});
    }
}

void ComposerUploads::stagePickedFile(const QString& fileName, const QString& path, qint64 size)
{
    if (!_s.filesOffered())
        return;
    const MessageType type = stagedMessageType(fileName);
    const QSet<QString> before = stagedIds();
    const QString id = stagedAttachmentId(Clock::instance().now().millis(), _steps.held().pendingAttachments.size());
    addPendingAttachment(stagedRecord(id, fileName, size, type, path));
    uploadPendingAttachmentInBackground(id);
    if (type == MessageType::image || type == MessageType::video) {
        autoOpenMediaPreviewAfterPick(before);
        return;
    }
    _steps.showSnack(
        {QStringLiteral("Attachment added — add a message and tap Send to share"), ComposerSnackTone::plain, 2000});
}

QCoro::Task<Json> hideHostAttachmentPanel(HostChannels* host)
{
    HostChannels& channels = host ? *host : HostChannels::instance();
    return channels.invoke(QStringLiteral("tolvik/composer_keyboard"), QStringLiteral("hideAttachmentPanel"), Json());
}

QString composerPasteRefusedText(qsizetype limit)
{
    return QStringLiteral("That text is too long to paste: a message holds at most %1 characters.")
        .arg(QLocale(QLocale::English).toString(limit));
}

QString composerPasteAsFileText(qsizetype limit)
{
    return QStringLiteral("That text is longer than a message holds (%1 characters): it is attached as %2.")
        .arg(QLocale(QLocale::English).toString(limit), QLatin1String(kComposerPastedTextFileName));
}

QCoro::Task<void> ComposerUploads::attachPastedText(QString text, qsizetype limit, QString folder)
{
    if (text.isEmpty() || !_s.isOnScreen())
        co_return;
    if (!_s.filesOffered()) {
        _steps.showSnack({composerPasteRefusedText(limit), ComposerSnackTone::destructive, 4000});
        co_return;
    }
    QString failure;
    QString path;
    try {
        const QString name = QString::fromLatin1(kComposerPastedTextFileName);
        path = folder.isEmpty() ? newTemporaryFile(name, name) : newTemporaryFile(name, name, folder);
        QFile file(path);
        const QByteArray bytes = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush())
            failure = file.errorString();
    } catch (const TemporaryFileError& error) {
        failure = QString::fromUtf8(error.what());
    }
    // A file not written is said: the text would otherwise vanish without a word.
    if (!failure.isNull()) {
        _steps.showSnack({QStringLiteral("Could not attach the pasted text as a file: ") + failure,
                      ComposerSnackTone::destructive, 4000});
        co_return;
    }
    QPointer<MessageInputState> self(&_s);
    const qsizetype before = _steps.held().pendingAttachments.size();
    QStringList paths{path};
    co_await handleDroppedFiles(std::move(paths));
    if (self && _steps.held().pendingAttachments.size() > before)
        _steps.showSnack({composerPasteAsFileText(limit), ComposerSnackTone::plain, 4000});
}

qsizetype MessageInputState::pastePlainText(const QString& pasted, qsizetype selectionStart, qsizetype selectionEnd)
{
    if (pasted.isEmpty() || _ended)
        return -1;
    if (selectionStart < 0 || selectionEnd < 0)
        selectionStart = selectionEnd = _held.text.size();
    const PasteLinkOutcome outcome = resolvePaste(pasted, selectionStart, selectionEnd, _held.text);
    replaceText(outcome.text);
    _held.hasContent = !_held.text.trimmed().isEmpty() || !_held.pendingAttachments.isEmpty();
    Q_EMIT changed();
    return outcome.offset;
}

} // namespace tolvik
