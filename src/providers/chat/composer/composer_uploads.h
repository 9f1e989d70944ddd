#pragma once

#include "models/chat/composer/pending_attachment.h"
#include "models/chat/messages/chat_enums.h"
#include "providers/chat/composer/composer_attachments.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class HostChannels;
class ComposerSteps;
class MessageInputState;

// Asks the host to hide its attachment panel; `host` unset: the process's host channels.
[[nodiscard]] QCoro::Task<Json> hideHostAttachmentPanel(HostChannels* host);

// The name a paste too long for a message is attached under.
inline constexpr char kComposerPastedTextFileName[] = "Pasted text.txt";
// What the composer says when a paste too long for a message cannot become a file (the
// composer offers no files), and when it did.
QString composerPasteRefusedText(qsizetype limit);
QString composerPasteAsFileText(qsizetype limit);

// The composer's files: where they come from (drops, pickers, the camera, the
// preview's edits), their background uploads with progress and tries, and the
// upload limits. The staged list itself stays the composer's.
class ComposerUploads final
{
public:
    ComposerUploads(MessageInputState& state, ComposerSteps& steps);
    ComposerUploads(const ComposerUploads&) = delete;
    ComposerUploads& operator=(const ComposerUploads&) = delete;

    void setAttachmentUi(ComposerAttachmentUi* ui) { _attachmentUi = ui; }
    ComposerAttachmentUi* attachmentUi() const { return _attachmentUi; }
    [[nodiscard]] QCoro::Task<void> handleDroppedFiles(QStringList paths, std::function<bool()> isSame = {});
    [[nodiscard]] QCoro::Task<void> handlePhotosPicker();
    [[nodiscard]] QCoro::Task<void> handleCameraPicker();
    [[nodiscard]] QCoro::Task<void> handleCameraPhoto();
    void handleCameraVideo();
    [[nodiscard]] QCoro::Task<void> handleDocumentPicker();
    // A paste longer than a message may be (`limit` characters): staged as "Pasted text.txt",
    // so nothing of it is lost and the field never lays out megabytes. `folder`: where the
    // file is made (the temporary files' folder unless a test says otherwise).
    [[nodiscard]] QCoro::Task<void> attachPastedText(QString text, qsizetype limit, QString folder = {});
    void stagePickedFile(const QString& fileName, const QString& path, qint64 size);
    void removePendingAttachment(const QString& id);
    // Starts the upload run of `id` at once; uploadFinished waits for it.
    void uploadPendingAttachmentInBackground(const QString& id);
    // Completes when the latest upload run of `id` has ended (at once without one).
    [[nodiscard]] QCoro::Task<void> uploadFinished(QString id) const;
    int uploadsRunning() const { return int(_uploadFutures.size()); }
    bool uploadRunning(const QString& id) const { return _uploadFutures.contains(id); }
    [[nodiscard]] QCoro::Task<bool> fitsUploadLimit(QString fileName, qint64 size);
    [[nodiscard]] QCoro::Task<bool> confirmLargeUpload(QString fileName, qint64 size);
    void updatePendingAttachmentProgress(const QString& id, double progress, bool isProcessing = false);

    // The pre-send preview (composer_media_preview.cpp): who opens it after a
    // pick, and a photo the preview replaced (edited, cropped or re-encoded),
    // renamed after the new file's type and uploaded again.
    void setMediaPreviewOpener(std::function<void(QList<QString> stagedBefore)> open);
    void replacePreviewedMedia(const QString& id, const QString& newPath);

    // One file into a room's storage (images compressed first); its address.
    [[nodiscard]] QCoro::Task<std::optional<QString>> uploadToRoom(QString roomId, QString path, QString fileName,
                                                                   MessageType type,
                                                                   std::function<void(double)> onProgress = {});
    qsizetype pendingIndexOf(const QString& id) const;

private:
    struct UploadRun
    {
        quint64 run = 0;
        Completer<void> done;
    };
    [[nodiscard]] QCoro::Task<void> runPendingAttachmentUpload(QString id, quint64 run);
    [[nodiscard]] QCoro::Task<std::optional<QString>> uploadAttempt(QString roomId, QString copyPath, QString fileName,
                                                                    MessageType type, QString id, quint64 run);
    bool isLatestRun(const QString& id, quint64 run) const;
    void showUploadTooLarge(const QString& fileName);
    void addPendingAttachment(const PendingAttachment& attachment);
    // A record of a file just staged: uploading, no URL, no progress.
    static PendingAttachment stagedRecord(QString id, QString fileName, qint64 size, MessageType type, QString path);
    QSet<QString> stagedIds() const;
    void autoOpenMediaPreviewAfterPick(const QSet<QString>& before);

    MessageInputState& _s;
    ComposerSteps& _steps;
    ComposerAttachmentUi* _attachmentUi = nullptr;
    QMap<QString, UploadRun> _uploadFutures;
    quint64 _uploadRuns = 0;
};

} // namespace tolvik
