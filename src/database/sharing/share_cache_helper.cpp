#include "database/sharing/share_cache_helper.h"

#include "database/sqlite_db.h"
#include "utils/json/json.h"

#include <stdexcept>

namespace tolvik {

namespace {

QString shareCacheKey(const std::optional<ResourceType>& type)
{
    return type ? wireValue(*type) : QStringLiteral("*");
}

} // namespace

QStringList ShareCacheHelper::allTables()
{
    return {QStringLiteral("shared_grants")};
}

QString ShareCacheHelper::dbFileName() const
{
    return QString::fromLatin1(kFileName);
}

void ShareCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(QStringLiteral("CREATE TABLE shared_grants (user_id TEXT NOT NULL, resource_type TEXT NOT NULL, "
                              "id TEXT NOT NULL, json_data TEXT NOT NULL, PRIMARY KEY (user_id, resource_type, id))"));
}

void ShareCacheHelper::onUpgradeDb(SqliteConnection&, int, int) const {}

QCoro::Task<void> ShareCacheHelper::saveShares(std::optional<ResourceType> resourceType,
                                               QList<Share> shares)
{
    const QString userId = CacheDatabaseHelper::userId();
    const QString key = shareCacheKey(resourceType);
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM shared_grants WHERE user_id = ? AND resource_type = ?"), {userId, key}});
    for (const Share& share : shares) {
        statements.append({QStringLiteral("INSERT OR REPLACE INTO shared_grants (user_id, resource_type, id, json_data) "
                                          "VALUES (?, ?, ?, ?)"),
                           {userId, key, share.id, toJsonString(share.toJson())}});
    }
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<QList<Share>> ShareCacheHelper::getShares(std::optional<ResourceType> resourceType)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId, shareCacheKey(resourceType)};
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT json_data FROM shared_grants WHERE user_id = ? AND resource_type = ?"), params);
    QList<Share> out;
    for (const SqlRow& row : rows.rows) {
        const std::optional<Json> json = parseJson(row.at(0).asText().value_or(QString()));
        if (!json)
            throw std::runtime_error("cached grant is not JSON");
        out.append(Share::fromJson(*json));
    }
    co_return out;
}

} // namespace tolvik
