#include "database/community/community_cache_helper.h"

#include "database/sqlite_connection.h"
#include "database/sqlite_db.h"
#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

namespace tolvik {

QString CommunityCacheHelper::createStatement()
{
    return QStringLiteral("CREATE TABLE entries (user_id TEXT NOT NULL, feed TEXT NOT NULL, id TEXT NOT NULL, "
                          "position INTEGER NOT NULL, json_data TEXT NOT NULL, PRIMARY KEY (user_id, feed, id))");
}

void CommunityCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(createStatement());
}

void CommunityCacheHelper::onUpgradeDb(SqliteConnection& db, int oldVersion, int) const
{
    // Earlier versions kept posts alone; nothing of them is carried over.
    if (oldVersion < 4) {
        db.execute(QStringLiteral("DROP TABLE IF EXISTS posts"));
        db.execute(QStringLiteral("DROP TABLE IF EXISTS entries"));
        db.execute(createStatement());
    }
}

std::optional<PulseEntry> CommunityCacheHelper::entryFromRow(const QString& jsonText)
{
    const std::optional<Json> json = parseJson(jsonText);
    if (!json || !json->is_object()) {
        qCWarning(logCategory("community")) << "skipped a cached Pulse row that is not a JSON object";
        return std::nullopt;
    }
    try {
        return PulseEntry::fromJson(*json);
    } catch (const RecordFormatError& error) {
        qCWarning(logCategory("community")).noquote()
            << QStringLiteral("skipped a cached Pulse row: ") + QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

QCoro::Task<void> CommunityCacheHelper::saveEntries(QList<PulseEntry> entries, QString feed)
{
    const QString userId = CacheDatabaseHelper::userId();
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM entries WHERE user_id = ? AND feed = ?"), {userId, feed}});
    qint64 position = 0;
    for (const PulseEntry& entry : entries) {
        statements.append({QStringLiteral("INSERT OR REPLACE INTO entries (user_id, feed, id, position, json_data) "
                                          "VALUES (?, ?, ?, ?, ?)"),
                           {userId, feed, entry.id, position++, toJsonString(entry.toJson())}});
    }
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<QList<PulseEntry>> CommunityCacheHelper::getEntries(QString feed)
{
    // The parameters outside the awaited call: GCC 12 cannot keep an initializer list's array
    // across the suspension ("array used as initializer").
    const QList<SqlValue> params{CacheDatabaseHelper::userId(), feed};
    SqliteDb* db = co_await database();
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT json_data FROM entries WHERE user_id = ? AND feed = ? ORDER BY position ASC"), params);
    QList<PulseEntry> entries;
    for (const SqlRow& row : rows.rows) {
        // One damaged row must not cost the whole page.
        if (std::optional<PulseEntry> entry = entryFromRow(row.at(0).asText().value_or(QString())))
            entries.append(std::move(*entry));
    }
    co_return entries;
}

} // namespace tolvik
