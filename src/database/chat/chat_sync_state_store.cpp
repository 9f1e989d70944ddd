#include "database/chat/chat_sync_state_store.h"

#include "database/chat/chat_cache_file.h"
#include "database/chat/chat_room_store.h"

#include "database/chat/chat_db_values.h"
#include "database/sqlite_connection.h"
#include "database/sqlite_db.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace chat_db_sync {

constexpr qsizetype kReceiptSlice = 100;
const QString kRoomListCursorKey = QStringLiteral("room_list_after:");
const QString kRoomReconcileCursorKey = QStringLiteral("room_reconcile_after:");

// Server times without a zone are UTC, like every other server time.
std::optional<QString> normalizedWatermark(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const std::optional<Instant> at = parseIsoLenient(*text, ZonelessAs::Utc);
    if (!at)
        return std::nullopt;
    return formatWireTime(*at);
}

// The server's value when it moves the stored one forward, else none.
std::optional<QString> advancedWatermark(const std::optional<QString>& server, const std::optional<QString>& stored)
{
    if (!server)
        return std::nullopt;
    if (!stored)
        return server;
    const std::optional<Instant> serverAt = parseIsoLenient(*server, ZonelessAs::Utc);
    const std::optional<Instant> storedAt = parseIsoLenient(*stored, ZonelessAs::Utc);
    if (serverAt && storedAt)
        return *serverAt > *storedAt ? server : std::nullopt;
    return *server > *stored ? server : std::nullopt;
}

// Joins `userIds` (first, in order) with the ids stored for the message.
// False, writing nothing, when the stored value is not JSON.
bool upsertOneGroupReceipt(SqliteConnection& c, const QString& roomId, const QString& messageId, const QString& kind,
                           const QStringList& userIds, const QString& updatedAt)
{
    QStringList merged;
    for (const QString& id : userIds) {
        if (!merged.contains(id))
            merged.append(id);
    }
    const SqlRows rows = c.query(QStringLiteral("SELECT user_ids FROM group_receipt_cache WHERE message_id = ? AND kind = ? LIMIT 1"),
                                 {SqlValue(messageId), SqlValue(kind)});
    if (!rows.isEmpty()) {
        const SqlValue stored = rows.rows.first().at(0);
        if (stored.asText() && !stored.asText()->isEmpty()) {
            const std::optional<Json> decoded = parseJson(*stored.asText());
            if (!decoded)
                return false;
            if (decoded->is_array()) {
                for (const Json& element : *decoded) {
                    const QString id = element.is_string() ? qStringFromUtf8(element.get_ref<const std::string&>())
                                                           : displayText(element);
                    if (!merged.contains(id))
                        merged.append(id);
                }
            }
        }
    }
    Json list = Json::array();
    for (const QString& id : merged)
        list.push_back(id);
    c.execute(QStringLiteral("INSERT OR REPLACE INTO group_receipt_cache (room_id, message_id, kind, user_ids, updated_at) "
                             "VALUES (?, ?, ?, ?, ?)"),
              {SqlValue(roomId), SqlValue(messageId), SqlValue(kind), chat_db::jsonText(list), SqlValue(updatedAt)});
    return true;
}

} // namespace chat_db_sync

ChatSyncStateStore::ChatSyncStateStore(ChatCacheFile& file, ChatRoomStore& rooms)
    : _file(file)
    , _rooms(rooms)
{
}

// --- read cursors ---

QCoro::Task<void> ChatSyncStateStore::saveReadCursor(QString roomId, qint64 lastReadSeq, std::optional<Instant> readAt)
{
    QList<SqlValue> params{SqlValue(roomId), SqlValue(lastReadSeq), chat_db::timeOrNull(readAt),
                           SqlValue(formatWireTime(Clock::instance().now()))};
    co_await _file.runSwallowed(
        QStringLiteral("INSERT INTO chat_read_state (chat_id, last_read_seq, last_read_at, updated_at) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT(chat_id) DO UPDATE SET "
                       "last_read_seq = MAX(COALESCE(chat_read_state.last_read_seq, 0), excluded.last_read_seq), "
                       "last_read_at = COALESCE(excluded.last_read_at, chat_read_state.last_read_at), "
                       "updated_at = excluded.updated_at"),
        params, QStringLiteral("saveReadCursor"));
}

QCoro::Task<QMap<QString, qint64>> ChatSyncStateStore::getReadCursors()
{
    QMap<QString, qint64> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        const SqlRows rows = co_await db->query(QStringLiteral("SELECT chat_id, last_read_seq FROM chat_read_state"));
        for (const SqlRow& row : rows.rows)
            out.insert(row.at(0).asText().value_or(QString()), row.at(1).asInt64().value_or(0));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getReadCursors failed: "), error);
        out.clear();
    }
    co_return out;
}

// --- receipts ---

QCoro::Task<void> ChatSyncStateStore::upsertGroupReceipts(QString roomId, QString messageId, QString kind, QStringList userIds)
{
    QMap<QString, QStringList> one;
    one.insert(messageId, std::move(userIds));
    co_await upsertGroupReceiptsBatch(std::move(roomId), std::move(kind), std::move(one));
}

QCoro::Task<void> ChatSyncStateStore::upsertGroupReceiptsBatch(QString roomId, QString kind, QMap<QString, QStringList> byMessage)
{
    byMessage.remove(QString());
    if (byMessage.isEmpty())
        co_return;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        const QString updatedAt = formatWireTime(Clock::instance().now());
        auto work = db->transaction([roomId, kind, byMessage = std::move(byMessage), updatedAt](SqliteConnection& c) {
            // A message whose stored value is unreadable keeps it; the others are written.
            qsizetype unreadable = 0;
            for (auto it = byMessage.cbegin(); it != byMessage.cend(); ++it) {
                if (!chat_db_sync::upsertOneGroupReceipt(c, roomId, it.key(), kind, it.value(), updatedAt))
                    ++unreadable;
            }
            return unreadable;
        });
        if (const qsizetype unreadable = co_await std::move(work); unreadable > 0)
            throw std::runtime_error(std::to_string(unreadable) + " stored receipts are not JSON");
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("upsertGroupReceipts failed: "), error);
    }
}

QCoro::Task<QMap<QString, QStringList>> ChatSyncStateStore::getGroupReceiptsForMessages(QString roomId, QString kind,
                                                                                      QStringList messageIds)
{
    QMap<QString, QStringList> out;
    messageIds.removeAll(QString());
    if (messageIds.isEmpty())
        co_return out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        for (qsizetype start = 0; start < messageIds.size(); start += chat_db_sync::kReceiptSlice) {
            const QStringList slice = messageIds.mid(start, chat_db_sync::kReceiptSlice);
            QList<SqlValue> params{SqlValue(roomId), SqlValue(kind)};
            for (const QString& id : slice)
                params.append(SqlValue(id));
            const SqlRows rows = co_await db->query(
                QStringLiteral("SELECT message_id, user_ids FROM group_receipt_cache WHERE room_id = ? AND kind = ? AND message_id IN (")
                    + chat_db::placeholders(slice.size(), QStringLiteral(", ")) + QStringLiteral(")"),
                params);
            for (const SqlRow& row : rows.rows) {
                const std::optional<QString> id = row.at(0).asText();
                const std::optional<QString> users = row.at(1).asText();
                if (!id || !users || users->isEmpty())
                    continue;
                const std::optional<Json> decoded = parseJson(*users);
                if (!decoded)
                    throw std::runtime_error("stored receipts are not JSON");
                if (decoded->is_array())
                    out.insert(*id, chat_db::decodeStringList(row.at(1)));
            }
        }
    } catch (const std::exception& error) {
        // What was gathered so far stays.
        chat_db::logFailure(QStringLiteral("getGroupReceiptsForMessages failed: "), error);
    }
    co_return out;
}

QCoro::Task<void> ChatSyncStateStore::deleteGroupReceiptsForRoom(QString roomId)
{
    QList<SqlValue> params{SqlValue(roomId)};
    co_await _file.runSwallowed(QStringLiteral("DELETE FROM group_receipt_cache WHERE room_id = ?"), params,
                          QStringLiteral("deleteGroupReceiptsForRoom"));
}

// --- sync status ---

QCoro::Task<void> ChatSyncStateStore::updateSyncStatus(QString roomId, Instant at)
{
    QList<SqlValue> params{SqlValue(roomId), SqlValue(at.millis())};
    co_await _file.runSwallowed(
        QStringLiteral("INSERT OR REPLACE INTO chat_sync_status (chat_id, last_sync_at, is_fully_synced) VALUES (?, ?, 0)"), params,
        QStringLiteral("updateSyncStatus"));
}

QCoro::Task<std::optional<Instant>> ChatSyncStateStore::getLastSyncTime(QString roomId)
{
    std::optional<Instant> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(roomId)};
        const SqlRows rows =
            co_await db->query(QStringLiteral("SELECT last_sync_at FROM chat_sync_status WHERE chat_id = ? LIMIT 1"), params);
        if (!rows.isEmpty()) {
            if (const std::optional<qint64> ms = rows.rows.first().at(0).asInt64())
                out = Instant::fromMillis(*ms);
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getLastSyncTime failed: "), error);
        out.reset();
    }
    co_return out;
}

QCoro::Task<bool> ChatSyncStateStore::isChatFullySynced(QString roomId)
{
    bool synced = false;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(roomId)};
        const SqlRows rows =
            co_await db->query(QStringLiteral("SELECT is_fully_synced FROM chat_sync_status WHERE chat_id = ? LIMIT 1"), params);
        synced = !rows.isEmpty() && chat_db::isOne(rows.rows.first().at(0));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("isChatFullySynced failed: "), error);
        synced = false;
    }
    co_return synced;
}

QCoro::Task<void> ChatSyncStateStore::markChatFullySynced(QString roomId)
{
    const qint64 nowMs = Clock::instance().now().millis();
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(roomId)};
        const SqlRows rows = co_await db->query(QStringLiteral("SELECT 1 FROM chat_sync_status WHERE chat_id = ? LIMIT 1"), params);
        if (rows.isEmpty()) {
            QList<SqlValue> insert{SqlValue(roomId), SqlValue(nowMs)};
            co_await db->execute(
                QStringLiteral("INSERT INTO chat_sync_status (chat_id, last_sync_at, is_fully_synced) VALUES (?, ?, 1)"), insert);
        } else {
            co_await db->execute(QStringLiteral("UPDATE chat_sync_status SET is_fully_synced = 1 WHERE chat_id = ?"), params);
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("markChatFullySynced failed: "), error);
    }
}

QCoro::Task<qint64> ChatSyncStateStore::getMaxServerSeq(QString roomId)
{
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    QList<SqlValue> params{SqlValue(roomId)};
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT MAX(server_seq_id) AS m FROM messages WHERE room_id = ?"), params);
    if (rows.isEmpty())
        co_return 0;
    co_return rows.rows.first().at(0).asInt64().value_or(0);
}

QCoro::Task<QHash<QString, qint64>> ChatSyncStateStore::getMaxServerSeqs(QStringList roomIds)
{
    if (roomIds.isEmpty())
        co_return QHash<QString, qint64>{};
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    auto read = [roomIds = std::move(roomIds)](SqliteConnection& connection) {
        QHash<QString, qint64> out;
        out.reserve(roomIds.size());
        const QString sql = QStringLiteral("SELECT MAX(server_seq_id) AS m FROM messages WHERE room_id = ?");
        for (const QString& roomId : roomIds) {
            const SqlRows rows = connection.query(sql, {SqlValue(roomId)});
            out.insert(roomId, rows.isEmpty() ? 0 : rows.rows.first().at(0).asInt64().value_or(0));
        }
        return out;
    };
    co_return co_await db->read(std::move(read));
}

QCoro::Task<void> ChatSyncStateStore::clearAllSyncStatus()
{
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        co_await db->execute(QStringLiteral("DELETE FROM chat_sync_status"));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("clearAllSyncStatus failed: "), error);
    }
}

// --- watermarks ---

QCoro::Task<void> ChatSyncStateStore::reconcileServerWatermarks(QList<QPair<QString, Watermarks>> watermarks)
{
    const AliveGuard alive = _alive.guard();
    try {
        for (const auto& [roomId, pair] : watermarks) {
            const std::optional<QString> cleared = chat_db_sync::normalizedWatermark(pair.clearedAt);
            const std::optional<QString> deleted = chat_db_sync::normalizedWatermark(pair.deletedAt);
            if (!cleared && !deleted)
                continue;
            if (!alive)
                co_return;
            std::shared_ptr<SqliteDb> db = co_await _file.database();
            QList<SqlValue> params{SqlValue(roomId)};
            const SqlRows rows = co_await db->query(
                QStringLiteral("SELECT deleted_at, cleared_at FROM chat_room_user_state WHERE chat_id = ? LIMIT 1"), params);
            std::optional<QString> storedDeleted;
            std::optional<QString> storedCleared;
            if (!rows.isEmpty()) {
                storedDeleted = rows.rows.first().at(0).asText();
                storedCleared = rows.rows.first().at(1).asText();
            }
            ChatRoomStore::RoomUserStateFields fields;
            fields.deletedAt = chat_db_sync::advancedWatermark(deleted, storedDeleted);
            fields.clearedAt = chat_db_sync::advancedWatermark(cleared, storedCleared);
            if (!fields.deletedAt && !fields.clearedAt)
                continue;
            if (!alive)
                co_return;
            co_await _rooms.upsertRoomUserState(roomId, fields);
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("reconcileServerWatermarks failed: "), error);
    }
}

// --- keyset cursors ---

std::optional<ChatSyncStateStore::KeysetCursor> ChatSyncStateStore::parseKeysetCursor(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    const qsizetype bar = value->indexOf(QLatin1Char('|'));
    if (bar < 0)
        return KeysetCursor{*value, std::nullopt};
    const QString afterId = value->mid(bar + 1);
    return KeysetCursor{value->left(bar), afterId.isEmpty() ? std::nullopt : std::optional<QString>(afterId)};
}

QCoro::Task<std::optional<ChatSyncStateStore::KeysetCursor>> ChatSyncStateStore::keysetCursor(QString key)
{
    std::optional<KeysetCursor> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(key)};
        const SqlRows rows = co_await db->query(QStringLiteral("SELECT value FROM cache_meta WHERE key = ? LIMIT 1"), params);
        if (!rows.isEmpty())
            out = parseKeysetCursor(rows.rows.first().at(0).asText());
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("reading a keyset cursor failed: "), error);
        out.reset();
    }
    co_return out;
}

QCoro::Task<void> ChatSyncStateStore::setKeysetCursor(QString key, QString after, std::optional<QString> afterId)
{
    QList<SqlValue> params{SqlValue(key), SqlValue(after + QLatin1Char('|') + afterId.value_or(QString()))};
    co_await _file.runSwallowed(QStringLiteral("INSERT OR REPLACE INTO cache_meta (key, value) VALUES (?, ?)"), params,
                          QStringLiteral("writing a keyset cursor"));
}

QCoro::Task<std::optional<ChatSyncStateStore::KeysetCursor>> ChatSyncStateStore::roomListCursor(QString userId)
{
    std::optional<KeysetCursor> cursor = co_await keysetCursor(chat_db_sync::kRoomListCursorKey + userId);
    co_return cursor;
}

QCoro::Task<void> ChatSyncStateStore::setRoomListCursor(QString userId, QString after, std::optional<QString> afterId)
{
    co_await setKeysetCursor(chat_db_sync::kRoomListCursorKey + userId, after, afterId);
}

QCoro::Task<std::optional<ChatSyncStateStore::KeysetCursor>> ChatSyncStateStore::roomReconcileCursor(QString roomId)
{
    std::optional<KeysetCursor> cursor = co_await keysetCursor(chat_db_sync::kRoomReconcileCursorKey + roomId);
    co_return cursor;
}

QCoro::Task<void> ChatSyncStateStore::setRoomReconcileCursor(QString roomId, QString after, std::optional<QString> afterId)
{
    co_await setKeysetCursor(chat_db_sync::kRoomReconcileCursorKey + roomId, after, afterId);
}

} // namespace tolvik
