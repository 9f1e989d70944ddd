#include "database/chat/chat_database_helper.h"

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

const DurableQueueSql& messageQueue()
{
    static const DurableQueueSql sql = makeDurableQueueSql("message_queue", 5);
    return sql;
}

const DurableQueueSql& uploadQueue()
{
    static const DurableQueueSql sql = makeDurableQueueSql("upload_queue", 3);
    return sql;
}

const DurableQueueSql& chatActionQueue()
{
    static const DurableQueueSql sql = makeDurableQueueSql("chat_action_queue", 5);
    return sql;
}

} // namespace chat_db_queues

QCoro::Task<QList<Json>> ChatDatabaseHelper::readQueueRows(QString sql, QList<SqlValue> params, QString what)
{
    QList<Json> out;
    try {
        const bool readable = co_await cacheReadableNow();
        if (!readable)
            co_return out;
        std::shared_ptr<SqliteDb> db = co_await database();
        const SqlRows rows = co_await db->query(sql, params);
        for (const SqlRow& row : rows.rows)
            out.append(chat_db::rowToJson(row, rows.columns));
    } catch (const std::exception& error) {
        chat_db::logFailure(what + QStringLiteral(" failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<int> ChatDatabaseHelper::changeCount(QList<SqlStatement> statements, QString what)
{
    int changed = 0;
    try {
        std::shared_ptr<SqliteDb> db = co_await database();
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

QCoro::Task<void> ChatDatabaseHelper::updateMessageStatus(QString messageId, QString status)
{
    QList<SqlValue> params{SqlValue(status), SqlValue(messageId)};
    co_await runSwallowed(QStringLiteral("UPDATE messages SET status = ? WHERE id = ?"), params, QStringLiteral("updateMessageStatus"));
}

QCoro::Task<void> ChatDatabaseHelper::incrementMessageRetryCount(QString messageId)
{
    QList<SqlValue> params{SqlValue(messageId)};
    co_await runSwallowed(QStringLiteral("UPDATE messages SET retry_count = retry_count + 1 WHERE id = ?"), params,
                          QStringLiteral("incrementMessageRetryCount"));
}

QCoro::Task<bool> ChatDatabaseHelper::isMessageUnsent(QString messageId)
{
    std::shared_ptr<SqliteDb> db = co_await database();
    QList<SqlValue> params{SqlValue(messageId)};
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT 1 FROM messages WHERE id = ? AND COALESCE(is_deleted, 0) = 0 AND COALESCE(deleted_for_all, 0) = 0 "
                       "AND status IN ('pending', 'failed')"),
        params);
    co_return !rows.isEmpty();
}

QCoro::Task<bool> ChatDatabaseHelper::isMessageQueued(QString messageId)
{
    std::shared_ptr<SqliteDb> db = co_await database();
    QList<SqlValue> params{SqlValue(messageId), SqlValue(messageId)};
    const SqlRows rows = co_await db->query(chat_db_queues::messageQueue().liveCopy, params);
    co_return !rows.isEmpty();
}

QCoro::Task<bool> ChatDatabaseHelper::isUploadQueued(QString messageId)
{
    std::shared_ptr<SqliteDb> db = co_await database();
    QList<SqlValue> params{SqlValue(messageId), SqlValue(messageId)};
    const SqlRows rows = co_await db->query(chat_db_queues::uploadQueue().liveCopy, params);
    co_return !rows.isEmpty();
}

QCoro::Task<QList<Json>> ChatDatabaseHelper::getPendingSyncMessages()
{
    QList<Json> rows = co_await readQueueRows(
        QStringLiteral("SELECT * FROM messages WHERE status IN ('pending', 'failed') AND retry_count < 5 AND "
                       "COALESCE(is_deleted, 0) = 0 AND id NOT LIKE 'local\\_%' ESCAPE '\\' AND id NOT LIKE 'att\\_%' ESCAPE '\\' "
                       "ORDER BY created_at ASC"),
        QList<SqlValue>(), QStringLiteral("getPendingSyncMessages"));
    co_return rows;
}

QCoro::Task<QList<Json>> ChatDatabaseHelper::getOrphanedPendingMessages()
{
    QList<Json> rows = co_await readQueueRows(
        QStringLiteral("SELECT m.* FROM messages m WHERE m.status = 'pending' AND m.retry_count < 5 AND "
                       "COALESCE(m.is_deleted, 0) = 0 AND (m.id LIKE 'local\\_%' ESCAPE '\\' OR m.id LIKE 'att\\_%' ESCAPE '\\') "
                       "AND NOT EXISTS (SELECT 1 FROM message_queue q WHERE q.id = m.id) "
                       "AND NOT EXISTS (SELECT 1 FROM upload_queue u WHERE u.id = m.id) ORDER BY m.created_at ASC"),
        QList<SqlValue>(), QStringLiteral("getOrphanedPendingMessages"));
    co_return rows;
}

QCoro::Task<int> ChatDatabaseHelper::resetStuckMessagesForRetry()
{
    QList<SqlStatement> statements;
    statements.append({chat_db_queues::messageQueue().resetStuck, {}});
    // The row keeps its status: a failed row stays failed and is due again.
    statements.append(
        {QStringLiteral("UPDATE messages SET retry_count = 0 WHERE retry_count >= 5 AND status IN ('pending', 'failed')"), {}});
    const int changed = co_await changeCount(statements, QStringLiteral("resetStuckMessagesForRetry"));
    co_return changed;
}

QCoro::Task<int> ChatDatabaseHelper::deleteCompletedOptimisticMessages()
{
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM messages WHERE (id LIKE 'local\\_%' ESCAPE '\\' OR id LIKE 'att\\_%' ESCAPE '\\') "
                                      "AND status <> 'pending' AND file_url LIKE 'file://%' "
                                      "AND NOT EXISTS (SELECT 1 FROM message_queue q WHERE q.id = messages.id) "
                                      "AND NOT EXISTS (SELECT 1 FROM upload_queue u WHERE u.id = messages.id)"),
                       {}});
    const int changed = co_await changeCount(statements, QStringLiteral("deleteCompletedOptimisticMessages"));
    co_return changed;
}

QCoro::Task<void> ChatDatabaseHelper::dropUnsentCopies(QString messageId, bool landed)
{
    std::shared_ptr<SqliteDb> db = co_await database();
    QList<SqlStatement> statements;
    statements.append({landed ? QStringLiteral("UPDATE messages SET status = 'sent' WHERE id = ?")
                              : QStringLiteral("UPDATE messages SET is_deleted = 1 WHERE id = ?"),
                       {SqlValue(messageId)}});
    statements.append({chat_db_queues::messageQueue().remove, {SqlValue(messageId)}});
    statements.append({chat_db_queues::uploadQueue().remove, {SqlValue(messageId)}});
    co_await db->batch(statements);
}

QCoro::Task<bool> ChatDatabaseHelper::hasRetryExhaustedWork()
{
    bool exhausted = false;
    try {
        static const QString sql = chat_db_queues::messageQueue().exhausted
            + QStringLiteral(" UNION ALL SELECT 1 FROM messages WHERE status IN ('pending', 'failed') AND retry_count >= 5 UNION ALL ")
            + chat_db_queues::chatActionQueue().exhausted + QStringLiteral(" LIMIT 1");
        std::shared_ptr<SqliteDb> db = co_await database();
        const SqlRows rows = co_await db->query(sql);
        exhausted = !rows.isEmpty();
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("hasRetryExhaustedWork failed: "), error);
        exhausted = false;
    }
    co_return exhausted;
}

// --- message_queue ---

QCoro::Task<void> ChatDatabaseHelper::queueMessageForRetry(QueuedMessage message)
{
    if (_refusedUnsentSenders.contains(message.senderId))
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
    co_await runSwallowed(QStringLiteral("INSERT OR REPLACE INTO message_queue (id, chat_id, content, message_type, file_url, "
                                         "file_name, file_size, reply_to_id, sender_id, sender_name, sender_avatar, status, "
                                         "retry_count, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          params, QStringLiteral("queueMessageForRetry"));
}

QCoro::Task<QList<Json>> ChatDatabaseHelper::getPendingMessages()
{
    QList<SqlValue> params{SqlValue(chat_db_queues::kPending)};
    QList<Json> rows = co_await readQueueRows(chat_db_queues::messageQueue().due, params, QStringLiteral("getPendingMessages"));
    co_return rows;
}

QCoro::Task<void> ChatDatabaseHelper::incrementMessageQueueRetry(QString messageId)
{
    QList<SqlValue> params{SqlValue(messageId)};
    co_await runSwallowed(chat_db_queues::messageQueue().bumpRetry, params, QStringLiteral("incrementMessageQueueRetry"));
}

QCoro::Task<void> ChatDatabaseHelper::removeFromMessageQueue(QString messageId)
{
    QList<SqlValue> params{SqlValue(messageId)};
    co_await runSwallowed(chat_db_queues::messageQueue().remove, params, QStringLiteral("removeFromMessageQueue"));
}

// --- upload_queue ---

QCoro::Task<void> ChatDatabaseHelper::queueUpload(QString id, QString chatId, QString filePath, QString fileName,
                                                  QString fileType, std::optional<QString> messageContent)
{
    QList<SqlValue> params{SqlValue(id),       SqlValue(chatId),
                           SqlValue(filePath), SqlValue(fileName),
                           SqlValue(fileType), chat_db::textOrNull(messageContent),
                           SqlValue(chat_db_queues::kPending), SqlValue(0),
                           SqlValue(chat_db_queues::localQueueTime())};
    co_await runSwallowed(QStringLiteral("INSERT OR REPLACE INTO upload_queue (id, chat_id, file_path, file_name, file_type, "
                                         "message_content, status, retry_count, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          params, QStringLiteral("queueUpload"));
}

QCoro::Task<QList<Json>> ChatDatabaseHelper::getPendingUploads()
{
    QList<SqlValue> params{SqlValue(chat_db_queues::kPending)};
    QList<Json> rows = co_await readQueueRows(chat_db_queues::uploadQueue().due, params, QStringLiteral("getPendingUploads"));
    co_return rows;
}

QCoro::Task<void> ChatDatabaseHelper::markUploadComplete(QString id)
{
    QList<SqlValue> params{SqlValue(id)};
    co_await runSwallowed(chat_db_queues::uploadQueue().remove, params, QStringLiteral("markUploadComplete"));
}

QCoro::Task<void> ChatDatabaseHelper::markUploadFailed(QString id)
{
    QList<SqlValue> params{SqlValue(id)};
    co_await runSwallowed(chat_db_queues::uploadQueue().bumpRetry, params, QStringLiteral("markUploadFailed"));
}

QCoro::Task<void> ChatDatabaseHelper::resetUploadForRetry(QString id)
{
    QList<SqlValue> params{SqlValue(id)};
    co_await runSwallowed(QStringLiteral("UPDATE upload_queue SET status = 'pending', retry_count = 0 WHERE id = ?"), params,
                          QStringLiteral("resetUploadForRetry"));
}

QCoro::Task<int> ChatDatabaseHelper::resetStuckUploadsForRetry()
{
    QList<SqlStatement> statements;
    statements.append({chat_db_queues::uploadQueue().resetStuck, {}});
    const int changed = co_await changeCount(statements, QStringLiteral("resetStuckUploadsForRetry"));
    co_return changed;
}

// --- chat_action_queue ---

QCoro::Task<void> ChatDatabaseHelper::queueChatAction(QString action, QString actionTs, QString chatId,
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
    co_await runSwallowed(QStringLiteral("INSERT OR REPLACE INTO chat_action_queue (id, chat_id, action, action_ts, "
                                         "blocked_user_id, status, retry_count, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          params, QStringLiteral("queueChatAction"));
}

QCoro::Task<QList<Json>> ChatDatabaseHelper::getPendingChatActions()
{
    QList<SqlValue> params{SqlValue(chat_db_queues::kPending)};
    QList<Json> rows = co_await readQueueRows(chat_db_queues::chatActionQueue().due, params, QStringLiteral("getPendingChatActions"));
    co_return rows;
}

QCoro::Task<void> ChatDatabaseHelper::markChatActionComplete(QString id)
{
    QList<SqlValue> params{SqlValue(id)};
    co_await runSwallowed(chat_db_queues::chatActionQueue().remove, params, QStringLiteral("markChatActionComplete"));
}

QCoro::Task<void> ChatDatabaseHelper::markChatActionFailed(QString id)
{
    QList<SqlValue> params{SqlValue(id)};
    co_await runSwallowed(chat_db_queues::chatActionQueue().bumpRetry, params, QStringLiteral("markChatActionFailed"));
}

QCoro::Task<void> ChatDatabaseHelper::resetStuckChatActionsForRetry()
{
    QList<SqlStatement> statements;
    statements.append({chat_db_queues::chatActionQueue().resetStuck, {}});
    co_await changeCount(statements, QStringLiteral("resetStuckChatActionsForRetry"));
}

} // namespace tolvik
