#include "database/companion/companion_cache_helper.h"

#include "database/sqlite_connection.h"
#include "database/sqlite_db.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QDateTime>

#include <stdexcept>

namespace tolvik {

namespace {

// A stored row's record, none when it does not read (logged): a damaged row is dropped, and
// the rows beside it still show.
template<typename Record>
std::optional<Record> companionCacheDecode(const SqlRow& row, const char* what)
{
    const std::optional<Json> json = parseJson(row.at(0).asText().value_or(QString()));
    if (!json || !json->is_object()) {
        qCWarning(logCategory("companion")) << "skipped a cached" << what << "row that is not a JSON object";
        return std::nullopt;
    }
    try {
        return Record::fromJson(*json);
    } catch (const std::exception& error) {
        qCWarning(logCategory("companion")).noquote()
            << QStringLiteral("skipped a cached %1 row: ").arg(QLatin1String(what)) + QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

} // namespace

QStringList CompanionCacheHelper::allTables()
{
    return {QStringLiteral("companion_state"), QStringLiteral("owned_skins"), QStringLiteral("player_profiles")};
}

void CompanionCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(QStringLiteral("CREATE TABLE companion_state (user_id TEXT PRIMARY KEY, "
                              "json_data TEXT NOT NULL, updated_at TEXT NOT NULL)"));
    db.execute(QStringLiteral("CREATE TABLE owned_skins (user_id TEXT NOT NULL, id TEXT NOT NULL, "
                              "json_data TEXT NOT NULL, PRIMARY KEY (user_id, id))"));
    db.execute(QStringLiteral("CREATE TABLE player_profiles (id TEXT PRIMARY KEY, json_data TEXT NOT NULL, "
                              "updated_at TEXT NOT NULL)"));
}

void CompanionCacheHelper::onUpgradeDb(SqliteConnection& db, int oldVersion, int) const
{
    // Version 1 kept one companion and one skin list for whoever signed in: whose they were is not
    // known, so they are dropped and fetched again.
    if (oldVersion < 2) {
        db.execute(QStringLiteral("DROP TABLE IF EXISTS companion_state"));
        db.execute(QStringLiteral("DROP TABLE IF EXISTS owned_skins"));
        db.execute(QStringLiteral("CREATE TABLE companion_state (user_id TEXT PRIMARY KEY, "
                                  "json_data TEXT NOT NULL, updated_at TEXT NOT NULL)"));
        db.execute(QStringLiteral("CREATE TABLE owned_skins (user_id TEXT NOT NULL, id TEXT NOT NULL, "
                                  "json_data TEXT NOT NULL, PRIMARY KEY (user_id, id))"));
    }
}

QCoro::Task<std::optional<WendoCompanionState>> CompanionCacheHelper::getCompanionState()
{
    const QList<SqlValue> params{CacheDatabaseHelper::userId()};
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("SELECT json_data FROM companion_state WHERE user_id = ?");
    const SqlRows rows = co_await db->query(sql, params);
    if (rows.rows.isEmpty())
        co_return std::nullopt;
    co_return companionCacheDecode<WendoCompanionState>(rows.rows.first(), "companion");
}

QCoro::Task<void> CompanionCacheHelper::saveCompanionState(WendoCompanionState state)
{
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    const QList<SqlValue> params{CacheDatabaseHelper::userId(), toJsonString(state.toJson()), now};
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO companion_state (user_id, json_data, updated_at) "
                                        "VALUES (?, ?, ?)");
    co_await db->execute(sql, params);
}

QCoro::Task<QList<MarketplacePack>> CompanionCacheHelper::getOwnedSkins()
{
    const QList<SqlValue> params{CacheDatabaseHelper::userId()};
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("SELECT json_data FROM owned_skins WHERE user_id = ?");
    const SqlRows rows = co_await db->query(sql, params);
    QList<MarketplacePack> packs;
    for (const SqlRow& row : rows.rows)
        if (std::optional<MarketplacePack> pack = companionCacheDecode<MarketplacePack>(row, "skin"))
            packs.append(std::move(*pack));
    co_return packs;
}

QCoro::Task<void> CompanionCacheHelper::saveOwnedSkins(QList<MarketplacePack> packs)
{
    const QString userId = CacheDatabaseHelper::userId();
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM owned_skins WHERE user_id = ?"), {userId}});
    for (const MarketplacePack& pack : packs)
        statements.append({QStringLiteral("INSERT OR REPLACE INTO owned_skins (user_id, id, json_data) VALUES (?, ?, ?)"),
                           {userId, pack.id, toJsonString(pack.toJson())}});
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

} // namespace tolvik
