#include "database/chat/chat_send_queue_store.h"

#include "database/chat/chat_cache_file.h"
#include "database/chat/chat_cache_ownership.h"

#include "database/chat/chat_db_values.h"
#include "database/sqlite_db.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace chat_db_queues {

const QString kPending = QStringLiteral("pending");

// Local wall time without a zone designator, as the queue rows have always held it.
QString localQueueTime()
{
    return toLocalDateTime(Clock::instance().now()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// The statements every durable queue shares, made once from its table and
// retry limit (the text is also the prepared statement's cache key).
struct DurableQueueSql
{
    QString due;          // pending rows under the limit, oldest first; binds the status
    QString liveCopy;     // the id's row while its message is not deleted; binds the id twice
    QString remove;       // binds the id
    QString bumpRetry;    // binds the id
    QString resetStuck;   // rows at the limit pending again from zero
    QString exhausted;    // pending rows at the limit
};

DurableQueueSql makeDurableQueueSql(const char* table, int retryLimit)
{
    const QString name = QString::fromLatin1(table);
    const QString limit = QString::number(retryLimit);
    DurableQueueSql sql;
    sql.due = QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" WHERE status = ? AND retry_count < ") + limit
        + QStringLiteral(" ORDER BY created_at ASC");
    sql.liveCopy = QStringLiteral("SELECT 1 FROM ") + name
        + QStringLiteral(" WHERE id = ? AND NOT EXISTS (SELECT 1 FROM messages WHERE id = ? AND NOT (COALESCE(is_deleted, 0) = 0 "
                         "AND COALESCE(deleted_for_all, 0) = 0))");
    sql.remove = QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE id = ?");
    sql.bumpRetry = QStringLiteral("UPDATE ") + name + QStringLiteral(" SET retry_count = retry_count + 1 WHERE id = ?");
    sql.resetStuck = QStringLiteral("UPDATE ") + name + QStringLiteral(" SET status = 'pending', retry_count = 0 WHERE retry_count >= ")
        + limit;
    sql.exhausted = QStringLiteral("SELECT 1 FROM ") + name + QStringLiteral(" WHERE status = 'pending' AND retry_count >= ") + limit;
    return sql;
}

// The queues' statements, made once each.
const DurableQueueSql& queueSql(ChatSendQueueStore::Queue queue)
{
    static const DurableQueueSql messages = makeDurableQueueSql("message_queue", 5);
    static const DurableQueueSql uploads = makeDurableQueueSql("upload_queue", 3);
    static const DurableQueueSql chatActions = makeDurableQueueSql("chat_action_queue", 5);
    switch (queue) {
    case ChatSendQueueStore::Queue::Messages:
        break;
    case ChatSendQueueStore::Queue::Uploads:
        return uploads;
    case ChatSendQueueStore::Queue::ChatActions:
        return chatActions;
    }
    return messages;
}

} // namespace chat_db_queues

ChatSendQueueStore::ChatSendQueueStore(ChatCacheFile& file, ChatCacheOwnership& ownership)
    : _file(file)
    , _ownership(ownership)
{
}

// --- what every queue shares ---

QCoro::Task<QList<Json>> ChatSendQueueStore::dueRows(Queue queue, QString what)
{
    QList<SqlValue> params{SqlValue(chat_db_queues::kPending)};
    QList<Json> rows = co_await readQueueRows(chat_db_queues::queueSql(queue).due, params, what);
    co_return rows;
}

QCoro::Task<bool> ChatSendQueueStore::holdsLiveCopy(Queue queue, QString id)
{
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    QList<SqlValue> params{SqlValue(id), SqlValue(id)};
    const SqlRows rows = co_await db->query(chat_db_queues::queueSql(queue).liveCopy, params);
    co_return !rows.isEmpty();
}

QCoro::Task<void> ChatSendQueueStore::removeRow(Queue queue, QString id, QString what)
{
    QList<SqlValue> params{SqlValue(id)};
    co_await _file.runSwallowed(chat_db_queues::queueSql(queue).remove, params, what);
}

QCoro::Task<void> ChatSendQueueStore::bumpRetry(Queue queue, QString id, QString what)
{
    QList<SqlValue> params{SqlValue(id)};
    co_await _file.runSwallowed(chat_db_queues::queueSql(queue).bumpRetry, params, what);
}

QCoro::Task<int> ChatSendQueueStore::resetStuck(Queue queue, QString what)
{
    QList<SqlStatement> statements;
    statements.append({chat_db_queues::queueSql(queue).resetStuck, {}});
    const int changed = co_await changeCount(statements, what);
    co_return changed;
}

QCoro::Task<QList<Json>> ChatSendQueueStore::readQueueRows(QString sql, QList<SqlValue> params, QString what)
{
    QList<Json> out;
    const AliveGuard alive = _alive.guard();
    try {
        const bool readable = co_await _ownership.cacheReadableNow();
        if (!readable || !alive)
            co_return out;
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        const SqlRows rows = co_await db->query(sql, params);
        for (const SqlRow& row : rows.rows)
            out.append(chat_db::rowToJson(row, rows.columns));
    } catch (const std::exception& error) {
        chat_db::logFailure(what + QStringLiteral(" failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<int> ChatSendQueueStore::changeCount(QList<SqlStatement> statements, QString what)
{
    int changed = 0;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        const QList<SqlExecResult> results = co_await db->batch(statements);
        for (const SqlExecResult& result : results)
            changed += int(result.rowsChanged);
    } catch (const std::exception& error) {
        chat_db::logFailure(what + QStringLiteral(" failed: "), error);
        changed = 0;
    }
    co_return changed;
}

// --- message rows ---

QCoro::Task<void> ChatSendQueueStore::updateMessageStatus(QString messageId, QString status)
{
    QList<SqlValue> params{SqlValue(status), SqlValue(messageId)};
    co_await _file.runSwallowed(QStringLiteral("UPDATE messages SET status = ? WHERE id = ?"), params, QStringLiteral("updateMessageStatus"));
}

QCoro::Task<void> ChatSendQueueStore::incrementMessageRetryCount(QString messageId)
{
    QList<SqlValue> params{SqlValue(messageId)};
    co_await _file.runSwallowed(QStringLiteral("UPDATE messages SET retry_count = retry_count + 1 WHERE id = ?"), params,
                          QStringLiteral("incrementMessageRetryCount"));
}

QCoro::Task<bool> ChatSendQueueStore::isMessageUnsent(QString messageId)
{
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    QList<SqlValue> params{SqlValue(messageId)};
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT 1 FROM messages WHERE id = ? AND COALESCE(is_deleted, 0) = 0 AND COALESCE(deleted_for_all, 0) = 0 "
                       "AND status IN ('pending', 'failed')"),
        params);
    co_return !rows.isEmpty();
}

QCoro::Task<bool> ChatSendQueueStore::isMessageQueued(QString messageId)
{
    const bool queued = co_await holdsLiveCopy(Queue::Messages, messageId);
    co_return queued;
}

QCoro::Task<bool> ChatSendQueueStore::isUploadQueued(QString messageId)
{
    const bool queued = co_await holdsLiveCopy(Queue::Uploads, messageId);
    co_return queued;
}

QCoro::Task<QList<Json>> ChatSendQueueStore::getPendingSyncMessages()
{
    QList<Json> rows = co_await readQueueRows(
        QStringLiteral("SELECT * FROM messages WHERE status IN ('pending', 'failed') AND retry_count < 5 AND "
                       "COALESCE(is_deleted, 0) = 0 AND id NOT LIKE 'local\\_%' ESCAPE '\\' AND id NOT LIKE 'att\\_%' ESCAPE '\\' "
                       "ORDER BY created_at ASC"),
        QList<SqlValue>(), QStringLiteral("getPendingSyncMessages"));
    co_return rows;
}

QCoro::Task<QList<Json>> ChatSendQueueStore::getOrphanedPendingMessages()
{
    QList<Json> rows = co_await readQueueRows(
        QStringLiteral("SELECT m.* FROM messages m WHERE m.status = 'pending' AND m.retry_count < 5 AND "
                       "COALESCE(m.is_deleted, 0) = 0 AND (m.id LIKE 'local\\_%' ESCAPE '\\' OR m.id LIKE 'att\\_%' ESCAPE '\\') "
                       "AND NOT EXISTS (SELECT 1 FROM message_queue q WHERE q.id = m.id) "
                       "AND NOT EXISTS (SELECT 1 FROM upload_queue u WHERE u.id = m.id) ORDER BY m.created_at ASC"),
        QList<SqlValue>(), QStringLiteral("getOrphanedPendingMessages"));
    co_return rows;
}

QCoro::Task<int> ChatSendQueueStore::resetStuckMessagesForRetry()
{
    QList<SqlStatement> statements;
    statements.append({chat_db_queues::queueSql(Queue::Messages).resetStuck, {}});
    // The row keeps its status: a failed row stays failed and is due again.
    statements.append(
        {QStringLiteral("UPDATE messages SET retry_count = 0 WHERE retry_count >= 5 AND status IN ('pending', 'failed')"), {}});
    const int changed = co_await changeCount(statements, QStringLiteral("resetStuckMessagesForRetry"));
    co_return changed;
}

QCoro::Task<int> ChatSendQueueStore::deleteCompletedOptimisticMessages()
{
    // A failed row stays: the user still sees it and may send it again.
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM messages WHERE (id LIKE 'local\\_%' ESCAPE '\\' OR id LIKE 'att\\_%' ESCAPE '\\') "
                                      "AND status NOT IN ('pending', 'failed') AND file_url LIKE 'file://%' "
                                      "AND NOT EXISTS (SELECT 1 FROM message_queue q WHERE q.id = messages.id) "
                                      "AND NOT EXISTS (SELECT 1 FROM upload_queue u WHERE u.id = messages.id)"),
                       {}});
    const int changed = co_await changeCount(statements, QStringLiteral("deleteCompletedOptimisticMessages"));
    co_return changed;
}

QCoro::Task<void> ChatSendQueueStore::dropUnsentCopies(QString messageId, bool landed)
{
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    QList<SqlStatement> statements;
    statements.append({landed ? QStringLiteral("UPDATE messages SET status = 'sent' WHERE id = ?")
                              : QStringLiteral("UPDATE messages SET is_deleted = 1 WHERE id = ?"),
                       {SqlValue(messageId)}});
    statements.append({chat_db_queues::queueSql(Queue::Messages).remove, {SqlValue(messageId)}});
    statements.append({chat_db_queues::queueSql(Queue::Uploads).remove, {SqlValue(messageId)}});
    co_await db->batch(statements);
}

QCoro::Task<bool> ChatSendQueueStore::hasRetryExhaustedWork()
{
    bool exhausted = false;
    try {
        static const QString sql = chat_db_queues::queueSql(Queue::Messages).exhausted
            + QStringLiteral(" UNION ALL SELECT 1 FROM messages WHERE status IN ('pending', 'failed') AND retry_count >= 5 UNION ALL ")
            + chat_db_queues::queueSql(Queue::ChatActions).exhausted + QStringLiteral(" LIMIT 1");
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        const SqlRows rows = co_await db->query(sql);
        exhausted = !rows.isEmpty();
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("hasRetryExhaustedWork failed: "), error);
        exhausted = false;
    }
    co_return exhausted;
}

// --- message_queue ---

QCoro::Task<void> ChatSendQueueStore::queueMessageForRetry(QueuedMessage message)
{
    if (_ownership.refusesUnsentFrom(message.senderId))
        co_return;
    QList<SqlValue> params{SqlValue(message.id),
                           SqlValue(message.chatId),
                           SqlValue(message.content),
                           SqlValue(message.messageType),
                           chat_db::textOrNull(message.fileUrl),
                           chat_db::textOrNull(message.fileName),
                           message.fileSize ? SqlValue(*message.fileSize) : SqlValue(),
                           chat_db::textOrNull(message.replyToId),
                           SqlValue(message.senderId),
                           SqlValue(message.senderName),
                           chat_db::textOrNull(message.senderAvatar),
                           SqlValue(chat_db_queues::kPending),
                           SqlValue(0),
                           SqlValue(chat_db_queues::localQueueTime())};
    // The queue copy is what a restart sends from: its failure is the caller's to tell.
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    co_await db->execute(QStringLiteral("INSERT OR REPLACE INTO message_queue (id, chat_id, content, message_type, file_url, "
                                        "file_name, file_size, reply_to_id, sender_id, sender_name, sender_avatar, status, "
                                        "retry_count, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         params);
}

QCoro::Task<QList<Json>> ChatSendQueueStore::getPendingMessages()
{
    QList<Json> rows = co_await dueRows(Queue::Messages, QStringLiteral("getPendingMessages"));
    co_return rows;
}

QCoro::Task<void> ChatSendQueueStore::incrementMessageQueueRetry(QString messageId)
{
    co_await bumpRetry(Queue::Messages, messageId, QStringLiteral("incrementMessageQueueRetry"));
}

QCoro::Task<void> ChatSendQueueStore::removeFromMessageQueue(QString messageId)
{
    co_await removeRow(Queue::Messages, messageId, QStringLiteral("removeFromMessageQueue"));
}

// --- upload_queue ---

QCoro::Task<void> ChatSendQueueStore::queueUpload(QString id, QString chatId, QString filePath, QString fileName,
                                                  QString fileType, std::optional<QString> messageContent)
{
    QList<SqlValue> params{SqlValue(id),       SqlValue(chatId),
                           SqlValue(filePath), SqlValue(fileName),
                           SqlValue(fileType), chat_db::textOrNull(messageContent),
                           SqlValue(chat_db_queues::kPending), SqlValue(0),
                           SqlValue(chat_db_queues::localQueueTime())};
    co_await _file.runSwallowed(QStringLiteral("INSERT OR REPLACE INTO upload_queue (id, chat_id, file_path, file_name, file_type, "
                                         "message_content, status, retry_count, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          params, QStringLiteral("queueUpload"));
}

QCoro::Task<QList<Json>> ChatSendQueueStore::getPendingUploads()
{
    QList<Json> rows = co_await dueRows(Queue::Uploads, QStringLiteral("getPendingUploads"));
    co_return rows;
}

QCoro::Task<void> ChatSendQueueStore::markUploadComplete(QString id)
{
    co_await removeRow(Queue::Uploads, id, QStringLiteral("markUploadComplete"));
}

QCoro::Task<void> ChatSendQueueStore::markUploadFailed(QString id)
{
    co_await bumpRetry(Queue::Uploads, id, QStringLiteral("markUploadFailed"));
}

QCoro::Task<void> ChatSendQueueStore::resetUploadForRetry(QString id)
{
    QList<SqlValue> params{SqlValue(id)};
    co_await _file.runSwallowed(QStringLiteral("UPDATE upload_queue SET status = 'pending', retry_count = 0 WHERE id = ?"), params,
                          QStringLiteral("resetUploadForRetry"));
}

QCoro::Task<int> ChatSendQueueStore::resetStuckUploadsForRetry()
{
    const int changed = co_await resetStuck(Queue::Uploads, QStringLiteral("resetStuckUploadsForRetry"));
    co_return changed;
}

// --- chat_action_queue ---

QCoro::Task<void> ChatSendQueueStore::queueChatAction(QString action, QString actionTs, QString chatId,
                                                      std::optional<QString> blockedUserId)
{
    // One queued action of each kind per room; a newer one replaces it.
    QList<SqlValue> params{SqlValue(action + QLatin1Char(':') + chatId),
                           SqlValue(chatId),
                           SqlValue(action),
                           SqlValue(actionTs),
                           chat_db::textOrNull(blockedUserId),
                           SqlValue(chat_db_queues::kPending),
                           SqlValue(0),
                           SqlValue(formatWireTime(Clock::instance().now()))};
    co_await _file.runSwallowed(QStringLiteral("INSERT OR REPLACE INTO chat_action_queue (id, chat_id, action, action_ts, "
                                         "blocked_user_id, status, retry_count, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          params, QStringLiteral("queueChatAction"));
}

QCoro::Task<QList<Json>> ChatSendQueueStore::getPendingChatActions()
{
    QList<Json> rows = co_await dueRows(Queue::ChatActions, QStringLiteral("getPendingChatActions"));
    co_return rows;
}

QCoro::Task<void> ChatSendQueueStore::markChatActionComplete(QString id)
{
    co_await removeRow(Queue::ChatActions, id, QStringLiteral("markChatActionComplete"));
}

QCoro::Task<void> ChatSendQueueStore::markChatActionFailed(QString id)
{
    co_await bumpRetry(Queue::ChatActions, id, QStringLiteral("markChatActionFailed"));
}

QCoro::Task<void> ChatSendQueueStore::resetStuckChatActionsForRetry()
{
    co_await resetStuck(Queue::ChatActions, QStringLiteral("resetStuckChatActionsForRetry"));
}

} // namespace tolvik
