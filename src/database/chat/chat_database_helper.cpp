#include "database/chat/chat_database_helper.h"

#include "database/cache/app_databases_path.h"

#include "database/chat/chat_database_schema.h"
#include "database/chat/chat_db_values.h"
#include "database/sqlite_db.h"
#include "models/chat/chat_message.h"
#include "utils/async/shared_result.h"
#include "utils/logging/logging.h"

#include <QDir>
#include <QStandardPaths>

namespace tolvik {

// Named, not anonymous: these types live in coroutine frames.
namespace chat_db_owner {

const QString kChatOwnerKey = QStringLiteral("owner_user_id");
const QString kChatSharedKey = QStringLiteral("holds_another_accounts_rows");

// Unsent rows of senders other than the bound one.
const QString kChatForeignUnsent = QStringLiteral(
    "SELECT id FROM messages WHERE status IN ('pending', 'failed') AND user_id IS NOT NULL AND user_id != ?");

ChatOwnerRecord readChatOwnerRecord(SqliteConnection& c)
{
    const SqlRows rows = c.query(QStringLiteral("SELECT key, value FROM cache_meta WHERE key IN (?, ?)"),
                                 {kChatOwnerKey, kChatSharedKey});
    ChatOwnerRecord record;
    for (const SqlRow& row : rows.rows) {
        const QString key = row.value(u"key").asText().value_or(QString());
        if (key == kChatOwnerKey)
            record.owner = row.value(u"value").asText();
        else if (key == kChatSharedKey)
            record.shared = true;
    }
    return record;
}

} // namespace chat_db_owner


ChatDatabaseHelper& ChatDatabaseHelper::instance()
{
    static ChatDatabaseHelper helper;
    return helper;
}

QString ChatDatabaseHelper::defaultPath()
{
    return appDatabaseFile(QStringLiteral("brisko_chat.db"));
}

ChatDatabaseHelper::ChatDatabaseHelper(std::function<QString()> path)
    : _path(std::move(path))
    , _opening(std::make_unique<SharedResult<std::shared_ptr<SqliteDb>>>())
{
}

ChatDatabaseHelper::~ChatDatabaseHelper() = default;

QCoro::Task<std::shared_ptr<SqliteDb>> ChatDatabaseHelper::database()
{
    // A copy first: GCC 12 moves a member named in co_return, which would drop
    // the open file and make the next call open a second connection.
    std::shared_ptr<SqliteDb> open = _db;
    if (open)
        co_return open;
    // Two first callers share one open.
    auto flight = _opening->run([this] { return openDatabase(); });
    std::shared_ptr<SqliteDb> db = co_await std::move(flight);
    co_return db;
}

QCoro::Task<std::shared_ptr<SqliteDb>> ChatDatabaseHelper::openDatabase()
{
    const QString path = _path();
    auto db = std::make_shared<SqliteDb>();
    SqliteOpenCallbacks callbacks;
    callbacks.onCreate = [](SqliteConnection& c, int version) { chat_schema::createDatabase(c, version); };
    callbacks.onUpgrade = [](SqliteConnection& c, int from, int to) { chat_schema::upgradeDatabase(c, from, to); };
    callbacks.onDowngrade = [path](SqliteConnection&, int from, int to) {
        chat_schema::preserveOnDowngrade(path, from, to);
    };
    SqliteOpenOptions options;
    options.foreignKeys = false;
    // No fsync per commit: commits survive a crash of the app; a power cut may
    // take back the last few, never the file. Sent rows come back from the
    // server; a message queued in those last moments would be lost.
    options.relaxedSync = true;
    try {
        co_await db->open(path, kSchemaVersion, callbacks, options);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("error "), error, QStringLiteral(" during open, closing..."));
        throw;
    }
    _db = db;
    co_return db;
}

void ChatDatabaseHelper::setActiveOwner(const QString& userId)
{
    _activeOwnerId = userId;
    _signedInUserId = userId;
}

void ChatDatabaseHelper::clearSignedInUser()
{
    _signedInUserId.reset();
}

QCoro::Task<void> ChatDatabaseHelper::claimCacheForOwner(QString userId)
{
    std::shared_ptr<SqliteDb> db = co_await database();
    const bool clearFailed = _clearFailed;
    auto work = db->transaction([userId, clearFailed](SqliteConnection& c) {
        const chat_db_owner::ChatOwnerRecord record = chat_db_owner::readChatOwnerRecord(c);
        const bool mayHoldOthers = record.shared || clearFailed || (record.owner && *record.owner != userId);
        c.execute(QStringLiteral("INSERT OR REPLACE INTO cache_meta (key, value) VALUES (?, ?)"), {chat_db_owner::kChatOwnerKey, userId});
        if (mayHoldOthers) {
            c.execute(QStringLiteral("INSERT OR REPLACE INTO cache_meta (key, value) VALUES (?, ?)"),
                      {chat_db_owner::kChatSharedKey, QStringLiteral("1")});
        }
        // Queue rows first, then the unsent messages they refer to.
        c.execute(QStringLiteral("DELETE FROM message_queue WHERE sender_id != ? OR id IN (") + chat_db_owner::kChatForeignUnsent
                      + QStringLiteral(")"),
                  {userId, userId});
        c.execute(QStringLiteral("DELETE FROM upload_queue WHERE id IN (") + chat_db_owner::kChatForeignUnsent + QStringLiteral(")"),
                  {userId});
        c.execute(QStringLiteral("DELETE FROM messages WHERE id IN (") + chat_db_owner::kChatForeignUnsent + QStringLiteral(")"),
                  {userId});
        return !mayHoldOthers;
    });
    const bool alone = co_await std::move(work);
    if (alone)
        _confirmedOwnerId = userId;
    else
        _confirmedOwnerId.reset();
}

QCoro::Task<void> ChatDatabaseHelper::bindOwner(QString userId)
{
    setActiveOwner(userId);
    try {
        co_await claimCacheForOwner(userId);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("claiming the chat cache failed: "), error);
    }
}

QCoro::Task<void> ChatDatabaseHelper::signOut()
{
    clearSignedInUser();
    try {
        co_await clearForSignOut();
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("clearForSignOut failed: "), error);
    }
}

QCoro::Task<std::optional<QString>> ChatDatabaseHelper::cacheOwnerId()
{
    std::shared_ptr<SqliteDb> db = co_await database();
    auto work = db->read([](SqliteConnection& c) { return chat_db_owner::readChatOwnerRecord(c); });
    const chat_db_owner::ChatOwnerRecord record = co_await std::move(work);
    applyOwnerRecord(record);
    co_return record.owner;
}

void ChatDatabaseHelper::applyOwnerRecord(const chat_db_owner::ChatOwnerRecord& record)
{
    if (record.shared)
        _confirmedOwnerId.reset();
    else
        _confirmedOwnerId = record.owner;
}

QCoro::Task<bool> ChatDatabaseHelper::cacheBelongsTo(QString userId)
{
    const std::optional<QString> owner = co_await cacheOwnerId();
    co_return !owner || *owner == userId;
}

QCoro::Task<bool> ChatDatabaseHelper::cacheReadableNow()
{
    const std::optional<QString> active = _activeOwnerId;
    if (!active)
        co_return true;
    const bool belongs = co_await cacheBelongsTo(*active);
    co_return belongs;
}

bool ChatDatabaseHelper::mayStoreUnsentFrom(const QString& senderId) const
{
    if (_activeOwnerId)
        return senderId == *_activeOwnerId;
    return !_refusedUnsentSenders.contains(senderId);
}

bool ChatDatabaseHelper::storableNow(const ChatMessage& message) const
{
    if (message.status != MessageStatus::pending && message.status != MessageStatus::failed)
        return true;
    return mayStoreUnsentFrom(message.senderId);
}

std::optional<QString> ChatDatabaseHelper::unsentRowsOwner() const
{
    if (_signedInUserId && _confirmedOwnerId && *_signedInUserId == *_confirmedOwnerId)
        return _signedInUserId;
    return std::nullopt;
}

void ChatDatabaseHelper::refuseUnsentFrom(const QString& userId)
{
    _refusedUnsentSenders.insert(userId);
}

QCoro::Task<void> ChatDatabaseHelper::clearAll(bool reportErrors)
{
    std::exception_ptr firstFailure;
    std::shared_ptr<SqliteDb> db;
    try {
        db = co_await database();
    } catch (...) {
        firstFailure = std::current_exception();
    }
    if (db) {
        for (const QString& table : chat_schema::tableNames()) {
            try {
                co_await db->execute(QStringLiteral("DELETE FROM ") + table);
            } catch (...) {
                if (!firstFailure)
                    firstFailure = std::current_exception();
            }
        }
    }
    if (!firstFailure) {
        _activeOwnerId.reset();
        _confirmedOwnerId.reset();
        _clearFailed = false;
        co_return;
    }
    _confirmedOwnerId.reset();
    _clearFailed = true;
    if (reportErrors)
        std::rethrow_exception(firstFailure);
}

QCoro::Task<void> ChatDatabaseHelper::clearForSignOut()
{
    std::shared_ptr<SqliteDb> db = co_await database();
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM messages WHERE status IS NULL OR status NOT IN (?, ?)"),
                       {QStringLiteral("pending"), QStringLiteral("failed")}});
    static const QStringList signedOutTables = {
        QStringLiteral("group_receipt_cache"), QStringLiteral("chat_sync_status"),     QStringLiteral("chat_rooms"),
        QStringLiteral("chat_participants"),   QStringLiteral("media"),                QStringLiteral("chat_room_user_state"),
        QStringLiteral("chat_read_state"),
    };
    for (const QString& table : signedOutTables)
        statements.append(SqlStatement{QStringLiteral("DELETE FROM ") + table, {}});
    co_await db->batch(statements);
}

QCoro::Task<void> ChatDatabaseHelper::clearSyncedCache()
{
    std::shared_ptr<SqliteDb> db = co_await database();
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM messages WHERE status IS NULL OR status NOT IN (?, ?)"),
                       {QStringLiteral("pending"), QStringLiteral("failed")}});
    statements.append({QStringLiteral("DELETE FROM group_receipt_cache"), {}});
    statements.append({QStringLiteral("DELETE FROM chat_sync_status"), {}});
    co_await db->batch(statements);
}

QCoro::Task<void> ChatDatabaseHelper::clearAllSyncStatus()
{
    try {
        std::shared_ptr<SqliteDb> db = co_await database();
        co_await db->execute(QStringLiteral("DELETE FROM chat_sync_status"));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("clearAllSyncStatus failed: "), error);
    }
}

} // namespace tolvik
