#include "database/chat/chat_database_helper.h"

#include "database/cache/app_databases_path.h"
#include "database/chat/chat_cache_file.h"
#include "database/chat/chat_cache_ownership.h"
#include "database/chat/chat_database_schema.h"
#include "database/chat/chat_db_values.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat/chat_media_store.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "database/sqlite_db.h"

namespace tolvik {

// The file, its ownership and every store on them, built once; stores keep
// references to the file and to each other, so the parts never move.
struct ChatDatabaseHelper::Parts
{
    explicit Parts(std::function<QString()> path)
        : file(std::move(path))
        , ownership(file)
        , messages(file, ownership)
        , rooms(file, ownership)
        , participants(file)
        , queues(file, ownership)
        , media(file)
        , drafts(file)
        , syncState(file, rooms)
    {
    }

    ChatCacheFile file;
    ChatCacheOwnership ownership;
    ChatMessageStore messages;
    ChatRoomStore rooms;
    ChatParticipantStore participants;
    ChatSendQueueStore queues;
    ChatMediaStore media;
    ChatDraftStore drafts;
    ChatSyncStateStore syncState;
};

QString ChatDatabaseHelper::defaultPath()
{
    return appDatabaseFile(QStringLiteral("brisko_chat.db"));
}

ChatDatabaseHelper::ChatDatabaseHelper(std::function<QString()> path)
    : _parts(std::make_unique<Parts>(std::move(path)))
{
}

ChatDatabaseHelper::~ChatDatabaseHelper() = default;

QCoro::Task<std::shared_ptr<SqliteDb>> ChatDatabaseHelper::database()
{
    std::shared_ptr<SqliteDb> db = co_await _parts->file.database();
    co_return db;
}

ChatCacheOwnership& ChatDatabaseHelper::ownership()
{
    return _parts->ownership;
}

ChatMessageStore& ChatDatabaseHelper::messages()
{
    return _parts->messages;
}

ChatRoomStore& ChatDatabaseHelper::rooms()
{
    return _parts->rooms;
}

ChatParticipantStore& ChatDatabaseHelper::participants()
{
    return _parts->participants;
}

ChatSendQueueStore& ChatDatabaseHelper::queues()
{
    return _parts->queues;
}

ChatMediaStore& ChatDatabaseHelper::media()
{
    return _parts->media;
}

ChatDraftStore& ChatDatabaseHelper::drafts()
{
    return _parts->drafts;
}

ChatSyncStateStore& ChatDatabaseHelper::syncState()
{
    return _parts->syncState;
}

QCoro::Task<void> ChatDatabaseHelper::claimCacheForOwner(QString userId)
{
    co_await _parts->ownership.claimCacheForOwner(userId);
}

QCoro::Task<void> ChatDatabaseHelper::bindOwner(QString userId)
{
    _parts->ownership.setActiveOwner(userId);
    try {
        co_await _parts->ownership.claimCacheForOwner(userId);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("claiming the chat cache failed: "), error);
    }
}

QCoro::Task<void> ChatDatabaseHelper::signOut()
{
    _parts->ownership.clearSignedInUser();
    try {
        co_await clearForSignOut();
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("clearForSignOut failed: "), error);
    }
}

QCoro::Task<void> ChatDatabaseHelper::clearAll(bool reportErrors)
{
    const AliveGuard alive = _alive.guard();
    std::exception_ptr firstFailure;
    std::shared_ptr<SqliteDb> db;
    try {
        db = co_await _parts->file.database();
    } catch (...) {
        // Kept to report below; the file stays marked as not cleared.
        firstFailure = std::current_exception();
    }
    if (db) {
        for (const QString& table : chat_schema::tableNames()) {
            try {
                co_await db->execute(QStringLiteral("DELETE FROM ") + table);
            } catch (...) {
                // Every table is tried; the first failure is the one reported.
                if (!firstFailure)
                    firstFailure = std::current_exception();
            }
        }
    }
    if (db) {
        try {
            co_await db->forgetDeleted();
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (alive)
        _parts->ownership.noteClearAll(!firstFailure);
    if (firstFailure && reportErrors)
        std::rethrow_exception(firstFailure);
}

QCoro::Task<void> ChatDatabaseHelper::clearForSignOut()
{
    std::shared_ptr<SqliteDb> db = co_await _parts->file.database();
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
    // The account's room cursors; the owner markers stay.
    for (const QString& prefix : {QStringLiteral("room_list_after:"), QStringLiteral("room_reconcile_after:")})
        statements.append(SqlStatement{QStringLiteral("DELETE FROM cache_meta WHERE substr(key, 1, length(?)) = ?"),
                                       {prefix, prefix}});
    co_await db->batchForgetting(statements);
}

QCoro::Task<void> ChatDatabaseHelper::close()
{
    co_await _parts->file.close();
}

bool ChatDatabaseHelper::isClosed() const
{
    return _parts->file.isClosed();
}

QCoro::Task<void> ChatDatabaseHelper::clearSyncedCache()
{
    std::shared_ptr<SqliteDb> db = co_await _parts->file.database();
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM messages WHERE status IS NULL OR status NOT IN (?, ?)"),
                       {QStringLiteral("pending"), QStringLiteral("failed")}});
    statements.append({QStringLiteral("DELETE FROM group_receipt_cache"), {}});
    statements.append({QStringLiteral("DELETE FROM chat_sync_status"), {}});
    co_await db->batch(statements);
}

} // namespace tolvik
