#pragma once

#include "database/sql_rows.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class ChatCacheFile;
class ChatCacheOwnership;

// Unsent work: the unsent message rows and the three durable send queues
// ("message_queue" 5 tries, "upload_queue" 3, "chat_action_queue" 5), which
// share one set of statements made from each queue's table and retry limit.
class ChatSendQueueStore
{
public:
    ChatSendQueueStore(ChatCacheFile& file, ChatCacheOwnership& ownership);

    enum class Queue
    {
        Messages,
        Uploads,
        ChatActions,
    };

    // --- unsent message rows ---
    [[nodiscard]] QCoro::Task<void> updateMessageStatus(QString messageId, QString status);
    [[nodiscard]] QCoro::Task<void> incrementMessageRetryCount(QString messageId);
    // These three pass database failures on.
    [[nodiscard]] QCoro::Task<bool> isMessageUnsent(QString messageId);
    [[nodiscard]] QCoro::Task<bool> isMessageQueued(QString messageId);
    [[nodiscard]] QCoro::Task<bool> isUploadQueued(QString messageId);
    [[nodiscard]] QCoro::Task<QList<Json>> getPendingSyncMessages();
    [[nodiscard]] QCoro::Task<QList<Json>> getOrphanedPendingMessages();
    [[nodiscard]] QCoro::Task<int> resetStuckMessagesForRetry();
    [[nodiscard]] QCoro::Task<int> deleteCompletedOptimisticMessages();
    // Settles the row (sent when landed, else deleted) and drops both queue
    // copies in one transaction; passes failures on.
    [[nodiscard]] QCoro::Task<void> dropUnsentCopies(QString messageId, bool landed);
    [[nodiscard]] QCoro::Task<bool> hasRetryExhaustedWork();

    // --- message_queue ---
    struct QueuedMessage
    {
        QString id;
        QString chatId;
        QString content;
        QString messageType;
        std::optional<QString> fileUrl;
        std::optional<QString> fileName;
        std::optional<qint64> fileSize;
        std::optional<QString> replyToId;
        QString senderId;
        QString senderName;
        std::optional<QString> senderAvatar;
    };
    // Passes a failed write on (a full disk, a closed file); a sender refused the unsent rows
    // of is left out without one.
    [[nodiscard]] QCoro::Task<void> queueMessageForRetry(QueuedMessage message);
    [[nodiscard]] QCoro::Task<QList<Json>> getPendingMessages();
    [[nodiscard]] QCoro::Task<void> incrementMessageQueueRetry(QString messageId);
    [[nodiscard]] QCoro::Task<void> removeFromMessageQueue(QString messageId);

    // --- upload_queue ---
    [[nodiscard]] QCoro::Task<void> queueUpload(QString id, QString chatId, QString filePath, QString fileName,
                                                QString fileType, std::optional<QString> messageContent);
    [[nodiscard]] QCoro::Task<QList<Json>> getPendingUploads();
    [[nodiscard]] QCoro::Task<void> markUploadComplete(QString id);
    [[nodiscard]] QCoro::Task<void> markUploadFailed(QString id);
    [[nodiscard]] QCoro::Task<void> resetUploadForRetry(QString id);
    [[nodiscard]] QCoro::Task<int> resetStuckUploadsForRetry();

    // --- chat_action_queue ---
    [[nodiscard]] QCoro::Task<void> queueChatAction(QString action, QString actionTs, QString chatId,
                                                    std::optional<QString> blockedUserId = std::nullopt);
    [[nodiscard]] QCoro::Task<QList<Json>> getPendingChatActions();
    [[nodiscard]] QCoro::Task<void> markChatActionComplete(QString id);
    [[nodiscard]] QCoro::Task<void> markChatActionFailed(QString id);
    [[nodiscard]] QCoro::Task<void> resetStuckChatActionsForRetry();

private:
    // What every queue does the same way, by queue; failures are logged under `what`.
    [[nodiscard]] QCoro::Task<QList<Json>> dueRows(Queue queue, QString what);
    [[nodiscard]] QCoro::Task<bool> holdsLiveCopy(Queue queue, QString id);
    [[nodiscard]] QCoro::Task<void> removeRow(Queue queue, QString id, QString what);
    [[nodiscard]] QCoro::Task<void> bumpRetry(Queue queue, QString id, QString what);
    [[nodiscard]] QCoro::Task<int> resetStuck(Queue queue, QString what);

    [[nodiscard]] QCoro::Task<QList<Json>> readQueueRows(QString sql, QList<SqlValue> params, QString what);
    [[nodiscard]] QCoro::Task<int> changeCount(QList<SqlStatement> statements, QString what);

    ChatCacheFile& _file;
    ChatCacheOwnership& _ownership;
    AliveToken _alive;
};

} // namespace tolvik
