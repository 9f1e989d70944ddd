#include "database/companion/companion_cache_helper.h"

#include "database/sqlite_connection.h"
#include "database/sqlite_db.h"
#include "utils/json/json.h"

#include <QDateTime>

#include <stdexcept>

namespace tolvik {

namespace {

Json companionCacheDecode(const SqlRow& row)
{
    const std::optional<Json> json = parseJson(row.at(0).asText().value_or(QString()));
    if (!json)
        throw std::runtime_error("cached companion row is not JSON");
    return *json;
}

} // namespace

QStringList CompanionCacheHelper::allTables()
{
    return {QStringLiteral("companion_state"), QStringLiteral("owned_skins"), QStringLiteral("player_profiles")};
}

void CompanionCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(QStringLiteral("CREATE TABLE companion_state (id INTEGER PRIMARY KEY DEFAULT 1, "
                              "json_data TEXT NOT NULL, updated_at TEXT NOT NULL)"));
    db.execute(QStringLiteral("CREATE TABLE owned_skins (id TEXT PRIMARY KEY, json_data TEXT NOT NULL)"));
    db.execute(QStringLiteral("CREATE TABLE player_profiles (id TEXT PRIMARY KEY, json_data TEXT NOT NULL, "
                              "updated_at TEXT NOT NULL)"));
}

QCoro::Task<std::optional<WendoCompanionState>> CompanionCacheHelper::getCompanionState()
{
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("SELECT json_data FROM companion_state WHERE id = 1");
    const SqlRows rows = co_await db->query(sql);
    if (rows.rows.isEmpty())
        co_return std::nullopt;
    co_return WendoCompanionState::fromJson(companionCacheDecode(rows.rows.first()));
}

QCoro::Task<void> CompanionCacheHelper::saveCompanionState(WendoCompanionState state)
{
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO companion_state (id, json_data, updated_at) "
                                        "VALUES (1, ?, ?)");
    const QList<SqlValue> params{toJsonString(state.toJson()), now};
    co_await db->execute(sql, params);
}

QCoro::Task<QList<MarketplacePack>> CompanionCacheHelper::getOwnedSkins()
{
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("SELECT json_data FROM owned_skins");
    const SqlRows rows = co_await db->query(sql);
    QList<MarketplacePack> packs;
    for (const SqlRow& row : rows.rows)
        packs.append(MarketplacePack::fromJson(companionCacheDecode(row)));
    co_return packs;
}

QCoro::Task<void> CompanionCacheHelper::saveOwnedSkins(QList<MarketplacePack> packs)
{
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM owned_skins"), {}});
    for (const MarketplacePack& pack : packs)
        statements.append({QStringLiteral("INSERT OR REPLACE INTO owned_skins (id, json_data) VALUES (?, ?)"),
                           {pack.id, toJsonString(pack.toJson())}});
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

} // namespace tolvik
