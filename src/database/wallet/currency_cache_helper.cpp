#include "database/wallet/currency_cache_helper.h"

#include "database/sqlite_connection.h"
#include "database/sqlite_db.h"

#include <QDateTime>

#include <stdexcept>

namespace tolvik {

namespace {

const char* const kCreateCurrencySnapshots =
    "CREATE TABLE snapshots (user_id TEXT NOT NULL, key TEXT NOT NULL, payload TEXT NOT NULL, "
    "updated_at TEXT NOT NULL, PRIMARY KEY (user_id, key))";

} // namespace

void CurrencyCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(QString::fromLatin1(kCreateCurrencySnapshots));
}

void CurrencyCacheHelper::onUpgradeDb(SqliteConnection& db, int oldVersion, int) const
{
    if (oldVersion >= 2)
        return;
    // The old balance and ledger tables are not carried over: the next read fills the snapshots.
    db.execute(QStringLiteral("DROP TABLE IF EXISTS balances"));
    db.execute(QStringLiteral("DROP TABLE IF EXISTS transactions"));
    const SqlRows existing =
        db.query(QStringLiteral("SELECT name FROM pragma_table_info('snapshots') WHERE name = 'json_data'"));
    if (!existing.rows.isEmpty()) {
        // Our own first layout already kept snapshots; its rows stay under the new column name.
        db.execute(QStringLiteral("ALTER TABLE snapshots RENAME COLUMN json_data TO payload"));
        return;
    }
    db.execute(QStringLiteral("DROP TABLE IF EXISTS snapshots"));
    db.execute(QString::fromLatin1(kCreateCurrencySnapshots));
}

QCoro::Task<std::optional<Json>> CurrencyCacheHelper::read(QString key)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("SELECT payload FROM snapshots WHERE user_id = ? AND key = ?");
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
    // UTC with "Z": a zone-less local time reads differently after a zone change.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO snapshots (user_id, key, payload, updated_at) "
                                        "VALUES (?, ?, ?, ?)");
    const QList<SqlValue> params{userId, key, toJsonString(value), now};
    co_await db->execute(sql, params);
}

} // namespace tolvik
