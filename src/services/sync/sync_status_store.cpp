#include "services/sync/sync_status_store.h"

#include "database/cache/app_cache_database.h"
#include "database/sqlite_db.h"
#include "utils/time/clock.h"

#include <QPointer>

namespace tolvik {

SyncStatusStore::SyncStatusStore(CacheDatabaseHelper& database, QObject* parent) : QObject(parent), _database(database) {}

QCoro::Task<void> SyncStatusStore::markSyncing(QString domain)
{
    const QList<SqlValue> params{domain, Clock::instance().now().millis()};
    const QPointer<SyncStatusStore> self(this);
    SqliteDb* db = co_await _database.database();
    co_await db->execute(QStringLiteral("INSERT INTO sync_status (domain, last_attempt_at, is_syncing) VALUES (?, ?, 1) "
                                        "ON CONFLICT(domain) DO UPDATE SET last_attempt_at = excluded.last_attempt_at, "
                                        "is_syncing = excluded.is_syncing"),
                         params);
    // A store ended with its session while the write ran tells no one.
    if (self)
        Q_EMIT self->changed();
}

QCoro::Task<void> SyncStatusStore::markSuccess(QString domain)
{
    const QList<SqlValue> params{domain, Clock::instance().now().millis()};
    const QPointer<SyncStatusStore> self(this);
    SqliteDb* db = co_await _database.database();
    co_await db->execute(
        QStringLiteral("INSERT INTO sync_status (domain, last_success_at, is_syncing, last_error) VALUES (?, ?, 0, NULL) "
                       "ON CONFLICT(domain) DO UPDATE SET last_success_at = excluded.last_success_at, "
                       "is_syncing = excluded.is_syncing, last_error = excluded.last_error"),
        params);
    // A store ended with its session while the write ran tells no one.
    if (self)
        Q_EMIT self->changed();
}

QCoro::Task<void> SyncStatusStore::markError(QString domain, QString error)
{
    const QList<SqlValue> params{domain, error};
    const QPointer<SyncStatusStore> self(this);
    SqliteDb* db = co_await _database.database();
    co_await db->execute(QStringLiteral("INSERT INTO sync_status (domain, last_error, is_syncing) VALUES (?, ?, 0) "
                                        "ON CONFLICT(domain) DO UPDATE SET last_error = excluded.last_error, "
                                        "is_syncing = excluded.is_syncing"),
                         params);
    // A store ended with its session while the write ran tells no one.
    if (self)
        Q_EMIT self->changed();
}

} // namespace tolvik
