#include "database/cache/app_cache_database.h"

#include "database/sqlite_db.h"
#include "models/agents/agent_task.h"
#include "models/contacts/contact_request.h"
#include "models/contacts/player_profile.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <QCryptographicHash>

#include <stdexcept>

namespace tolvik {

namespace {

struct AppCacheTableDdl
{
    const char* name;
    const char* ddl;
};

// The schema in creation order; the index follows its table.
const AppCacheTableDdl kAppCacheTables[] = {
    {"sync_meta", "CREATE TABLE sync_meta (feature TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
                  "PRIMARY KEY (feature, key))"},
    {"cached_tasks", "CREATE TABLE cached_tasks (id TEXT PRIMARY KEY, data TEXT NOT NULL, cached_at INTEGER NOT NULL)"},
    {"cached_task_parent_links", "CREATE TABLE cached_task_parent_links (task_id TEXT NOT NULL, parent_task_id TEXT "
                                 "NOT NULL, PRIMARY KEY (task_id, parent_task_id))"},
    {"cached_teams", "CREATE TABLE cached_teams (id TEXT PRIMARY KEY, data TEXT NOT NULL, cached_at INTEGER NOT NULL)"},
    {"cached_currency_balances", "CREATE TABLE cached_currency_balances (currency TEXT PRIMARY KEY, amount INTEGER "
                                 "NOT NULL, cached_at INTEGER NOT NULL)"},
    {"cached_currency_transactions", "CREATE TABLE cached_currency_transactions (id TEXT PRIMARY KEY, data TEXT NOT "
                                     "NULL, cached_at INTEGER NOT NULL)"},
    {"cached_documents", "CREATE TABLE cached_documents (id TEXT PRIMARY KEY, data TEXT NOT NULL, cached_at INTEGER "
                         "NOT NULL)"},
    {"cached_marketplace_packs", "CREATE TABLE cached_marketplace_packs (id TEXT PRIMARY KEY, data TEXT NOT NULL, "
                                 "cached_at INTEGER NOT NULL)"},
    {"cached_purchased_packs", "CREATE TABLE cached_purchased_packs (id TEXT PRIMARY KEY, data TEXT NOT NULL, "
                               "cached_at INTEGER NOT NULL)"},
    {"cached_community_posts", "CREATE TABLE cached_community_posts (id TEXT PRIMARY KEY, data TEXT NOT NULL, "
                               "post_type TEXT, cached_at INTEGER NOT NULL)"},
    {"cached_companion_state", "CREATE TABLE cached_companion_state (id TEXT PRIMARY KEY, data TEXT NOT NULL, "
                               "cached_at INTEGER NOT NULL)"},
    {"cached_player_profiles", "CREATE TABLE cached_player_profiles (user_id TEXT PRIMARY KEY, data TEXT NOT NULL, "
                               "cached_at INTEGER NOT NULL)"},
    {"cached_commendations", "CREATE TABLE cached_commendations (id TEXT PRIMARY KEY, target_user_id TEXT NOT NULL, "
                             "data TEXT NOT NULL, cached_at INTEGER NOT NULL)"},
    {nullptr, "CREATE INDEX idx_commendations_target ON cached_commendations(target_user_id)"},
    {"cached_agent_tasks", "CREATE TABLE cached_agent_tasks (id TEXT PRIMARY KEY, data TEXT NOT NULL, cached_at "
                           "INTEGER NOT NULL)"},
    {"cached_contact_requests", "CREATE TABLE cached_contact_requests (id TEXT PRIMARY KEY, data TEXT NOT NULL, "
                                "cached_at INTEGER NOT NULL)"},
    {"sync_cursors", "CREATE TABLE sync_cursors (domain TEXT NOT NULL, scope_id TEXT NOT NULL, last_cursor TEXT, "
                     "last_synced_at INTEGER NOT NULL, PRIMARY KEY (domain, scope_id))"},
    {"sync_status", "CREATE TABLE sync_status (domain TEXT PRIMARY KEY, last_attempt_at INTEGER, last_success_at "
                    "INTEGER, last_error TEXT, is_syncing INTEGER NOT NULL DEFAULT 0)"},
};

QString appCacheDdl(const char* table)
{
    for (const AppCacheTableDdl& entry : kAppCacheTables) {
        if (entry.name && qstrcmp(entry.name, table) == 0)
            return QString::fromLatin1(entry.ddl);
    }
    throw std::logic_error("no such app cache table");
}

// Decodes one cached `data` text; anything but a JSON object fails the read.
Json appCacheObject(const SqlValue& data)
{
    const std::optional<Json> json = parseJson(data.asText().value_or(QString()));
    if (!json || !json->is_object())
        throw std::runtime_error("cached row is not a JSON object");
    return *json;
}

// The owner as the file keeps it: a digest, so the user's id is not left on disk after sign-out.
QString appCacheOwnerMark(const QString& userId)
{
    return QString::fromLatin1(QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A row's cached_at: the app's clock, so a pinned clock pins it.
qint64 appCacheNowMillis()
{
    return Clock::instance().now().millis();
}

template<typename Record>
QList<SqlStatement> appCacheReplaceList(const char* table, const QList<Record>& records)
{
    const qint64 cachedAt = appCacheNowMillis();
    const QString name = QString::fromLatin1(table);
    QList<SqlStatement> statements;
    statements << SqlStatement{QStringLiteral("DELETE FROM ") + name, {}};
    for (const Record& record : records) {
        statements << SqlStatement{QStringLiteral("INSERT OR REPLACE INTO ") + name
                                       + QStringLiteral(" (id, data, cached_at) VALUES (?, ?, ?)"),
                                   {record.id(), toJsonString(record.toJson()), cachedAt}};
    }
    return statements;
}

// The records of a "SELECT data" read, in row order.
template<typename Record>
QList<Record> appCacheRecords(const SqlRows& rows)
{
    QList<Record> records;
    for (const SqlRow& row : rows.rows)
        records << Record::fromJson(appCacheObject(row.at(0)));
    return records;
}

} // namespace

AppCacheDatabase& AppCacheDatabase::instance()
{
    static AppCacheDatabase database;
    return database;
}

QStringList AppCacheDatabase::allTables()
{
    QStringList tables;
    for (const AppCacheTableDdl& entry : kAppCacheTables) {
        if (entry.name)
            tables << QString::fromLatin1(entry.name);
    }
    return tables;
}

QString AppCacheDatabase::dbFileName() const
{
    return QStringLiteral("brisko_cache.db");
}

void AppCacheDatabase::onCreateDb(SqliteConnection& db, int) const
{
    for (const AppCacheTableDdl& entry : kAppCacheTables)
        db.execute(QString::fromLatin1(entry.ddl));
}

void AppCacheDatabase::onUpgradeDb(SqliteConnection& db, int oldVersion, int) const
{
    if (oldVersion < 3) {
        db.execute(appCacheDdl("sync_cursors"));
        db.execute(appCacheDdl("sync_status"));
    }
    if (oldVersion < 5) {
        db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_bot_messages_room"));
        db.execute(QStringLiteral("DROP TABLE IF EXISTS cached_bot_messages"));
    }
    if (oldVersion < 6) {
        db.execute(QStringLiteral("DROP TABLE IF EXISTS cached_dashboard_feed"));
        db.execute(QStringLiteral("DROP TABLE IF EXISTS cached_calendar"));
    }
}

QCoro::Task<void> AppCacheDatabase::savePlayerProfile(PlayerProfile profile)
{
    const qint64 cachedAt = appCacheNowMillis();
    const QString data = toJsonString(profile.toJson());
    SqliteDb* db = co_await database();
    // GCC 12 mishandles braced lists inside co_await: parameters go in a local.
    const QList<SqlValue> params{QStringLiteral("me"), data, cachedAt};
    co_await db->execute(
        QStringLiteral("INSERT OR REPLACE INTO cached_player_profiles (user_id, data, cached_at) VALUES (?, ?, ?)"),
        params);
}

QCoro::Task<std::optional<PlayerProfile>> AppCacheDatabase::getPlayerProfile()
{
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{QStringLiteral("me")};
    const SqlRows rows =
        co_await db->query(QStringLiteral("SELECT data FROM cached_player_profiles WHERE user_id = ? LIMIT 1"), params);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return PlayerProfile::fromRpcResponse(appCacheObject(rows.rows.first().at(0)));
}

QCoro::Task<void> AppCacheDatabase::saveContactRequests(QList<ContactRequest> requests)
{
    QList<SqlStatement> statements = appCacheReplaceList("cached_contact_requests", requests);
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<QList<ContactRequest>> AppCacheDatabase::getContactRequests()
{
    SqliteDb* db = co_await database();
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT data FROM cached_contact_requests"));
    co_return appCacheRecords<ContactRequest>(rows);
}

QCoro::Task<void> AppCacheDatabase::saveAgentTasks(QList<AgentTask> tasks)
{
    // Insert-or-replace: one repeated id must not fail the batch and leave the
    // cache frozen on its old rows.
    QList<SqlStatement> statements = appCacheReplaceList("cached_agent_tasks", tasks);
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<QList<AgentTask>> AppCacheDatabase::getAgentTasks()
{
    SqliteDb* db = co_await database();
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT data FROM cached_agent_tasks"));
    co_return appCacheRecords<AgentTask>(rows);
}

QCoro::Task<bool> AppCacheDatabase::ownedBy(QString ownerId)
{
    const std::optional<QString> kept = co_await ownerMark();
    co_return kept == appCacheOwnerMark(ownerId);
}

QCoro::Task<std::optional<QString>> AppCacheDatabase::ownerMark()
{
    SqliteDb* db = co_await database();
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT value FROM sync_meta WHERE feature = 'cache' AND key = 'owner'"));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.rows.first().at(0).asText();
}

QCoro::Task<void> AppCacheDatabase::claimForOwner(QString ownerId)
{
    if (co_await ownedBy(ownerId))
        co_return;
    co_await clearAll();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{appCacheOwnerMark(ownerId)};
    co_await db->execute(
        QStringLiteral("INSERT OR REPLACE INTO sync_meta (feature, key, value) VALUES ('cache', 'owner', ?)"), params);
}

QCoro::Task<void> AppCacheDatabase::clearAll()
{
    const QStringList tables = allTables();
    SqliteDb* db = co_await database();
    for (const QString& table : tables)
        co_await db->execute(QStringLiteral("DELETE FROM ") + quotedSqlName(table));
}

} // namespace tolvik
