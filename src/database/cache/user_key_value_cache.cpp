#include "database/cache/user_key_value_cache.h"

#include "database/sql_rows.h"
#include "database/sqlite_connection.h"
#include "database/sqlite_db.h"
#include "utils/json/json.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>

#include <algorithm>

namespace tolvik {

namespace {
Q_LOGGING_CATEGORY(userSnapshotsLog, "tolvik.database.snapshots")

// Parameters: the user, the key, the text and when it was written.
QString userSnapshotWriteSql()
{
    return QStringLiteral("INSERT OR REPLACE INTO user_snapshots (user_id, key, value, written_at) VALUES (?, ?, ?, ?)");
}
} // namespace

UserKeyValueCache::UserKeyValueCache(CacheBinding binding, Clock& clock)
    : CacheDatabaseHelper(std::move(binding)), _clock(&clock)
{
}

void UserKeyValueCache::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(QStringLiteral("CREATE TABLE user_snapshots (user_id TEXT NOT NULL, key TEXT NOT NULL, "
                              "value TEXT NOT NULL, written_at INTEGER NOT NULL, PRIMARY KEY (user_id, key))"));
}

QCoro::Task<std::optional<QString>> UserKeyValueCache::read(QString key)
{
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId(), key};
    auto query = db->query(QStringLiteral("SELECT value FROM user_snapshots WHERE user_id = ? AND key = ?"), params);
    const SqlRows rows = co_await std::move(query);
    if (rows.rows.isEmpty())
        co_return std::nullopt;
    co_return rows.rows.first().at(0).asText();
}

QCoro::Task<std::optional<QByteArray>> UserKeyValueCache::readUtf8(QString key)
{
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId(), key};
    auto query =
        db->query(QStringLiteral("SELECT CAST(value AS BLOB) FROM user_snapshots WHERE user_id = ? AND key = ?"), params);
    const SqlRows rows = co_await std::move(query);
    if (rows.rows.isEmpty())
        co_return std::nullopt;
    co_return rows.rows.first().at(0).asBlob().value_or(QByteArray());
}

QCoro::Task<void> UserKeyValueCache::write(QString key, QString text)
{
    const qint64 now = _clock->now().micros();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId(), key, text, now};
    auto written = db->execute(userSnapshotWriteSql(), params);
    co_await std::move(written);
}

QCoro::Task<void> UserKeyValueCache::remove(QString key)
{
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId(), key};
    auto removed = db->execute(QStringLiteral("DELETE FROM user_snapshots WHERE user_id = ? AND key = ?"), params);
    co_await std::move(removed);
}

QCoro::Task<std::optional<UserKeyValueEntry>> UserKeyValueCache::readEntry(QString key)
{
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId(), key};
    auto query = db->query(QStringLiteral("SELECT value, written_at FROM user_snapshots WHERE user_id = ? AND key = ?"),
                           params);
    const SqlRows rows = co_await std::move(query);
    if (rows.rows.isEmpty())
        co_return std::nullopt;
    const SqlRow& row = rows.rows.first();
    co_return UserKeyValueEntry{key, row.at(0).asText().value_or(QString()),
                                Instant::fromMicros(row.at(1).asInt64().value_or(0))};
}

QCoro::Task<void> UserKeyValueCache::removeWithPrefix(QString prefix)
{
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId(), prefix, prefix};
    auto removed = db->execute(QStringLiteral("DELETE FROM user_snapshots WHERE user_id = ? AND substr(key, 1, length(?)) = ?"),
                               params);
    co_await std::move(removed);
}

namespace {

// Of one user's entries under a prefix, all but the `keep` written last. A replaced row is
// inserted again, so among equal stamps the higher rowid was written last.
SqlStatement userSnapshotsTrim(const QString& user, const QString& prefix, int keep)
{
    return {QStringLiteral("DELETE FROM user_snapshots WHERE user_id = ? AND substr(key, 1, length(?)) = ? AND rowid NOT IN "
                           "(SELECT rowid FROM user_snapshots WHERE user_id = ? AND substr(key, 1, length(?)) = ? "
                           "ORDER BY written_at DESC, rowid DESC LIMIT ?)"),
            {user, prefix, prefix, user, prefix, prefix, qint64(std::max(keep, 0))}};
}

} // namespace

QCoro::Task<void> UserKeyValueCache::keepNewestWithPrefix(QString prefix, int keep)
{
    SqliteDb* db = co_await database();
    const SqlStatement trim = userSnapshotsTrim(userId(), prefix, keep);
    auto removed = db->execute(trim.sql, trim.params);
    co_await std::move(removed);
}

QCoro::Task<void> UserKeyValueCache::writeKeepingNewest(QString key, QString text, QString prefix, int keep)
{
    const qint64 now = _clock->now().micros();
    SqliteDb* db = co_await database();
    const QString user = userId();
    QList<SqlStatement> statements{
        {userSnapshotWriteSql(), {user, key, text, now}},
        userSnapshotsTrim(user, prefix, keep)};
    auto written = db->batch(std::move(statements));
    co_await std::move(written);
}

QCoro::Task<QList<UserKeyValueEntry>> UserKeyValueCache::entriesWithPrefix(QString prefix)
{
    SqliteDb* db = co_await database();
    // A plain comparison of the key's start: LIKE would read "_" and "%" in the prefix as patterns.
    // SQLite measures both sides in characters.
    const QList<SqlValue> params{userId(), prefix, prefix};
    auto query = db->query(QStringLiteral("SELECT key, value, written_at FROM user_snapshots "
                                          "WHERE user_id = ? AND substr(key, 1, length(?)) = ? ORDER BY key"),
                           params);
    const SqlRows rows = co_await std::move(query);
    QList<UserKeyValueEntry> entries;
    entries.reserve(rows.size());
    for (const SqlRow& row : rows.rows) {
        entries.append(UserKeyValueEntry{row.at(0).asText().value_or(QString()), row.at(1).asText().value_or(QString()),
                                         Instant::fromMicros(row.at(2).asInt64().value_or(0))});
    }
    co_return entries;
}

QCoro::Task<void> UserKeyValueCache::clearUser()
{
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId()};
    auto cleared = db->execute(QStringLiteral("DELETE FROM user_snapshots WHERE user_id = ?"), params);
    co_await std::move(cleared);
}

QCoro::Task<std::optional<Json>> UserKeyValueCache::readSnapshot(QString key, QString what)
{
    std::optional<QByteArray> text;
    try {
        auto stored = readUtf8(std::move(key));
        text = co_await std::move(stored);
    } catch (const std::exception&) {
        logCaughtFailure(userSnapshotsLog(), what, QtInfoMsg);
        co_return std::nullopt;
    }
    if (!text)
        co_return std::nullopt;
    // A snapshot is a whole answer as it came, however long the service made it.
    auto parsed = parseLargeJson(std::move(*text));
    co_return co_await std::move(parsed);
}

QCoro::Task<void> UserKeyValueCache::writeSnapshot(QString key, Json value, QString what)
{
    try {
        const qint64 now = _clock->now().micros();
        SqliteDb* db = co_await database();
        // Written out on the database's thread and freed there, a snapshot being a whole answer
        // however long; that thread takes writes in the order they were asked for.
        auto stored = db->transaction([user = userId(), key = std::move(key), value = std::move(value),
                                       now](SqliteConnection& connection) mutable {
            const Json held = std::move(value);
            connection.execute(userSnapshotWriteSql(), {user, key, toJsonString(held), now});
        });
        co_await std::move(stored);
    } catch (const std::exception&) {
        logCaughtFailure(userSnapshotsLog(), what, QtInfoMsg);
    }
}

} // namespace tolvik
