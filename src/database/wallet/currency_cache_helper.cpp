#include "database/wallet/currency_cache_helper.h"

#include "database/sqlite_connection.h"
#include "database/sqlite_db.h"

#include <QDateTime>

#include <stdexcept>

namespace tolvik {

void CurrencyCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(QStringLiteral("CREATE TABLE snapshots (user_id TEXT NOT NULL, key TEXT NOT NULL, "
                              "json_data TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (user_id, key))"));
}

QCoro::Task<std::optional<Json>> CurrencyCacheHelper::read(QString key)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("SELECT json_data FROM snapshots WHERE user_id = ? AND key = ?");
    const QList<SqlValue> params{userId, key};
    const SqlRows rows = co_await db->query(sql, params);
    if (rows.rows.isEmpty())
        co_return std::nullopt;
    const std::optional<Json> json = parseJson(rows.rows.first().at(0).asText().value_or(QString()));
    if (!json)
        throw std::runtime_error("cached snapshot is not JSON");
    co_return json;
}

QCoro::Task<void> CurrencyCacheHelper::save(QString key, Json value)
{
    const QString userId = CacheDatabaseHelper::userId();
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO snapshots (user_id, key, json_data, updated_at) "
                                        "VALUES (?, ?, ?, ?)");
    const QList<SqlValue> params{userId, key, toJsonString(value), now};
    co_await db->execute(sql, params);
}

} // namespace tolvik
