#pragma once

#include "services/auth/auth_session.h"
#include "services/chat/share/shared_media_queue.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class ChatService;

struct ShareUploadResult
{
    QString url;
    QString fileName;
};

// What the processor talks through: the chat service and the queue are
// required; no `sessionUser`: nobody (nothing is sent).
struct ShareProcessorOptions
{
    std::function<std::optional<AuthUser>()> sessionUser;
    ChatService* chat = nullptr;
    SharedMediaQueue* queue = nullptr;
    // Puts a file just uploaded into the account's media caches under its address; unset: nothing.
    std::function<void(const QString& path, const QString& contentType, const QString& url)> keepUploaded;
};

// Turns content shared into the app into share queue items, one per room and
// entry, and is the queue's sender: each item goes out as one chat message,
// its file uploaded first (large images re-encoded as JPEG).
class ShareProcessor : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kSettleWaitMs = 5000;

    // Throws std::invalid_argument without the chat service or the queue.
    explicit ShareProcessor(ShareProcessorOptions options, QObject* parent = nullptr);
    // The account's, over its chat service and its share queue.
    static ShareProcessor& of(AccountSession& session);

    // Opens the unowned queue with this processor as its sender (at start).
    [[nodiscard]] QCoro::Task<void> attachToQueue();
    [[nodiscard]] QCoro::Task<void> adoptUserForQueue(QString userId);
    [[nodiscard]] QCoro::Task<void> reopenQueueForUser(QString userId);
    [[nodiscard]] QCoro::Task<void> detachQueue();

    // `payload`: "type" ("text", "url", "image", "video", "audio", "file",
    // "multiple" with "items", or "error"), "content", "filePath", "mimeType",
    // "fileSize". Answers the batch id, also when nothing was enqueued.
    [[nodiscard]] QCoro::Task<QString> enqueueShare(std::optional<QString> caption, QList<MessageMention> captionMentions,
                                                    QStringList roomIds, Json payload);
    // The message ids of the batch's sent items once none is queued or
    // uploading; none when that takes longer than `waitMs`.
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> sentMessageIds(QString batchId, qint64 waitMs = kSettleWaitMs);

    [[nodiscard]] QCoro::Task<ShareUploadResult> uploadFileForShare(bool isImage, QString contentType,
                                                                     std::optional<QString> fileName, QString filePath,
                                                                     QString roomId);
    // The caption's mentions that match their tokens, moved to where the
    // caption sits in the message text.
    static QList<MessageMention> mentionsForShareItem(const ShareQueueItem& item);
    // The text a message of this item carries.
    static QString messageTextFor(const ShareQueueItem& item);

    // The queue's sender. Throws for a failure that another try cannot mend.
    [[nodiscard]] QCoro::Task<ShareSendResult> sendOne(ShareQueueItem item);

private:
    [[nodiscard]] QCoro::Task<ShareUploadResult> uploadIfNeeded(const ShareQueueItem& item, QString contentType,
                                                                bool isImage);
    SharedMediaQueue& queue() const;
    ChatService& chat() const;

    ShareProcessorOptions _options;
    // By file path and room: a retried item re-uses its upload.
    QHash<QString, ShareUploadResult> _uploads;
};

} // namespace tolvik
