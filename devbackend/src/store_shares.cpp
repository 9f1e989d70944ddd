// The stand-in's share tables. Grants are kept as the wire objects the
// share routes answer with, indexed by resource and link token.
#include "store.h"
#include "store_sql.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace tolvik::devbackend {

namespace {

QList<Json> shareStoreGrantRows(SQLite::Statement& q)
{
    QList<Json> grants;
    while (q.executeStep())
        grants.append(storeJson(q, 0));
    return grants;
}

} // namespace

void Store::createShareSchema()
{
    _db->exec(R"SQL(
CREATE TABLE IF NOT EXISTS share_resources (
  type TEXT NOT NULL, id TEXT NOT NULL, owner_id TEXT NOT NULL, workspace_id TEXT NOT NULL,
  title TEXT NOT NULL, locked TEXT NOT NULL, parent_type TEXT NOT NULL, parent_id TEXT NOT NULL,
  parent_role TEXT NOT NULL, is_memory INTEGER NOT NULL, PRIMARY KEY (type, id));
CREATE TABLE IF NOT EXISTS share_grants (
  id TEXT PRIMARY KEY, resource_type TEXT NOT NULL, resource_id TEXT NOT NULL,
  link_token TEXT NOT NULL, grant_json TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS share_grants_resource ON share_grants (resource_type, resource_id);
CREATE TABLE IF NOT EXISTS share_access_requests (
  resource_type TEXT NOT NULL, resource_id TEXT NOT NULL, user_id TEXT NOT NULL, asked_at INTEGER NOT NULL,
  PRIMARY KEY (resource_type, resource_id, user_id));
)SQL");
}

void Store::putShareResource(const ShareResourceRecord& resource)
{
    SQLite::Statement q(*_db, "INSERT OR REPLACE INTO share_resources (type, id, owner_id, workspace_id, title, locked, "
                              "parent_type, parent_id, parent_role, is_memory) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString values[] = {resource.type,  resource.id,         resource.ownerId,  resource.workspaceId, resource.title,
                              resource.locked, resource.parentType, resource.parentId, resource.parentRole};
    int index = 1;
    for (const QString& value : values)
        storeBind(q, index++, value);
    q.bind(index, resource.isMemory ? 1 : 0);
    q.exec();
}

std::optional<ShareResourceRecord> Store::shareResource(const QString& type, const QString& id)
{
    SQLite::Statement q(*_db, "SELECT type, id, owner_id, workspace_id, title, locked, parent_type, parent_id, "
                              "parent_role, is_memory FROM share_resources WHERE type = ? AND id = ?");
    storeBind(q, 1, type);
    storeBind(q, 2, id);
    if (!q.executeStep())
        return std::nullopt;
    return ShareResourceRecord{storeText(q, 0), storeText(q, 1), storeText(q, 2), storeText(q, 3),
                               storeText(q, 4), storeText(q, 5), storeText(q, 6), storeText(q, 7),
                               storeText(q, 8), q.getColumn(9).getInt() != 0};
}

void Store::putShareGrant(const Json& grant)
{
    const QString id = jsonString(grant, "id");
    // A changed grant keeps its place in the list.
    SQLite::Statement existing(*_db, "SELECT seq FROM share_grants WHERE id = ?");
    storeBind(existing, 1, id);
    qint64 seq = 0;
    if (existing.executeStep()) {
        seq = existing.getColumn(0).getInt64();
    } else {
        SQLite::Statement next(*_db, "SELECT COALESCE(MAX(seq), 0) + 1 FROM share_grants");
        next.executeStep();
        seq = next.getColumn(0).getInt64();
    }
    SQLite::Statement q(*_db, "INSERT OR REPLACE INTO share_grants (id, resource_type, resource_id, link_token, "
                              "grant_json, seq) VALUES (?, ?, ?, ?, ?, ?)");
    storeBind(q, 1, id);
    storeBind(q, 2, jsonString(grant, "resource_type"));
    storeBind(q, 3, jsonString(grant, "resource_id"));
    storeBind(q, 4, jsonString(grant, "link_token"));
    q.bind(5, grant.dump());
    q.bind(6, static_cast<int64_t>(seq));
    q.exec();
}

std::optional<Json> Store::shareGrant(const QString& id)
{
    SQLite::Statement q(*_db, "SELECT grant_json FROM share_grants WHERE id = ?");
    storeBind(q, 1, id);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

std::optional<Json> Store::shareGrantByLinkToken(const QString& token)
{
    if (token.isEmpty())
        return std::nullopt;
    SQLite::Statement q(*_db, "SELECT grant_json FROM share_grants WHERE link_token = ?");
    storeBind(q, 1, token);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

QList<Json> Store::shareGrants(const QString& type, const QString& id)
{
    SQLite::Statement q(*_db, "SELECT grant_json FROM share_grants WHERE resource_type = ? AND resource_id = ? ORDER BY seq");
    storeBind(q, 1, type);
    storeBind(q, 2, id);
    return shareStoreGrantRows(q);
}

QList<Json> Store::allShareGrants()
{
    SQLite::Statement q(*_db, "SELECT grant_json FROM share_grants ORDER BY seq");
    return shareStoreGrantRows(q);
}

bool Store::removeShareGrant(const QString& id)
{
    SQLite::Statement q(*_db, "DELETE FROM share_grants WHERE id = ?");
    storeBind(q, 1, id);
    return q.exec() > 0;
}

bool Store::addAccessRequest(const QString& type, const QString& id, const QString& userId, qint64 now)
{
    SQLite::Statement q(*_db, "INSERT OR IGNORE INTO share_access_requests (resource_type, resource_id, user_id, asked_at) "
                              "VALUES (?, ?, ?, ?)");
    storeBind(q, 1, type);
    storeBind(q, 2, id);
    storeBind(q, 3, userId);
    q.bind(4, static_cast<int64_t>(now));
    return q.exec() > 0;
}

} // namespace tolvik::devbackend
