#include "services/sync/sync_cursor_store.h"

#include "database/cache/app_cache_database.h"
#include "database/sqlite_db.h"
#include "utils/time/clock.h"

namespace tolvik {

QCoro::Task<std::optional<SyncCursor>> SyncCursorStore::read(QString domain, QString scopeId)
{
    SqliteDb* db = co_await AppCacheDatabase::instance().database();
    const QList<SqlValue> params{domain, scopeId};
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT last_cursor, last_synced_at FROM sync_cursors WHERE domain = ? AND scope_id = ? LIMIT 1"),
        params);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return SyncCursor::fromMap(rows.rows.first());
}

QCoro::Task<void> SyncCursorStore::write(QString domain, QString scopeId, SyncCursor cursor)
{
    const qint64 syncedAt = cursor.lastSyncedAt.value_or(Clock::instance().now()).millis();
    const SqlValue lastCursor = cursor.lastCursor ? SqlValue(*cursor.lastCursor) : SqlValue();
    const QList<SqlValue> params{domain, scopeId, lastCursor, syncedAt};
    SqliteDb* db = co_await AppCacheDatabase::instance().database();
    co_await db->execute(QStringLiteral("INSERT OR REPLACE INTO sync_cursors (domain, scope_id, last_cursor, "
                                        "last_synced_at) VALUES (?, ?, ?, ?)"),
                         params);
}

} // namespace tolvik
