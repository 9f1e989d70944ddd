// The stand-in's share tables. Grants are kept as the wire objects the
// share routes answer with, indexed by resource and link token.
#include "store.h"
#include "document_records.h"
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
    storeExec(*_db,
              "INSERT OR REPLACE INTO share_resources (type, id, owner_id, workspace_id, title, locked, "
              "parent_type, parent_id, parent_role, is_memory) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              resource.type, resource.id, resource.ownerId, resource.workspaceId, resource.title, resource.locked,
              resource.parentType, resource.parentId, resource.parentRole, qint64(resource.isMemory ? 1 : 0));
}

std::optional<ShareResourceRecord> Store::shareResource(const QString& type, const QString& id)
{
    SQLite::Statement q =
        storeStatement(*_db,
                       "SELECT type, id, owner_id, workspace_id, title, locked, parent_type, parent_id, "
                       "parent_role, is_memory FROM share_resources WHERE type = ? AND id = ?",
                       type, id);
    if (!q.executeStep())
        return type == QLatin1String("task")       ? taskShareResource(id)
               : type == QLatin1String("document") ? documentShareResource(id)
                                                   : std::nullopt;
    return ShareResourceRecord{storeText(q, 0), storeText(q, 1), storeText(q, 2), storeText(q, 3),
                               storeText(q, 4), storeText(q, 5), storeText(q, 6), storeText(q, 7),
                               storeText(q, 8), q.getColumn(9).getInt() != 0};
}

// A task made through the task routes has no share row of its own: its record says who owns it,
// its workspace and the task above it, so it can be shared like any other.
std::optional<ShareResourceRecord> Store::taskShareResource(const QString& id)
{
    const std::optional<TaskRecord> found = task(id);
    if (!found)
        return std::nullopt;
    const Json& row = found->row;
    ShareResourceRecord resource{QStringLiteral("task"), id, jsonString(row, "created_by"),
                                 jsonString(row, "team_id"), jsonString(row, "title"), {}, {}, {}, {}, false};
    if (const auto parents = row.find("parent_ids");
        parents != row.end() && parents->is_array() && !parents->empty() && parents->front().is_string()) {
        resource.parentType = QStringLiteral("task");
        resource.parentId = QString::fromStdString(parents->front().get<std::string>());
        resource.parentRole = QStringLiteral("task");
    }
    return resource;
}

// Likewise a library page: its record names its owner, workspace and the page above it.
std::optional<ShareResourceRecord> Store::documentShareResource(const QString& id)
{
    const std::optional<Json> row = documentRoutesRead(*this, id);
    if (!row)
        return std::nullopt;
    QString owner = jsonString(*row, "user_id");
    if (owner.isEmpty())
        owner = jsonString(*row, "created_by");
    ShareResourceRecord resource{QStringLiteral("document"), id, owner, jsonString(*row, "team_id"),
                                 jsonString(*row, "title"), {}, {}, {}, {}, false};
    if (const QString parent = jsonString(*row, "parent_id"); !parent.isEmpty()) {
        resource.parentType = QStringLiteral("document");
        resource.parentId = parent;
        resource.parentRole = QStringLiteral("page");
    }
    return resource;
}

void Store::putShareGrant(const Json& grant)
{
    const QString id = jsonString(grant, "id");
    // A changed grant keeps its place in the list.
    SQLite::Statement existing = storeStatement(*_db, "SELECT seq FROM share_grants WHERE id = ?", id);
    qint64 seq = 0;
    if (existing.executeStep()) {
        seq = existing.getColumn(0).getInt64();
    } else {
        SQLite::Statement next(*_db, "SELECT COALESCE(MAX(seq), 0) + 1 FROM share_grants");
        next.executeStep();
        seq = next.getColumn(0).getInt64();
    }
    storeExec(*_db,
              "INSERT OR REPLACE INTO share_grants (id, resource_type, resource_id, link_token, "
              "grant_json, seq) VALUES (?, ?, ?, ?, ?, ?)",
              id, jsonString(grant, "resource_type"), jsonString(grant, "resource_id"), jsonString(grant, "link_token"),
              StoreJsonText{grant}, seq);
}

std::optional<Json> Store::shareGrant(const QString& id)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT grant_json FROM share_grants WHERE id = ?", id);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

std::optional<Json> Store::shareGrantByLinkToken(const QString& token)
{
    if (token.isEmpty())
        return std::nullopt;
    SQLite::Statement q = storeStatement(*_db, "SELECT grant_json FROM share_grants WHERE link_token = ?", token);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

QList<Json> Store::shareGrants(const QString& type, const QString& id)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT grant_json FROM share_grants WHERE resource_type = ? AND resource_id = ? ORDER BY seq", type, id);
    return shareStoreGrantRows(q);
}

QList<Json> Store::allShareGrants()
{
    SQLite::Statement q(*_db, "SELECT grant_json FROM share_grants ORDER BY seq");
    return shareStoreGrantRows(q);
}

bool Store::removeShareGrant(const QString& id)
{
    return storeExec(*_db, "DELETE FROM share_grants WHERE id = ?", id) > 0;
}

bool Store::addAccessRequest(const QString& type, const QString& id, const QString& userId, qint64 now)
{
    return storeExec(*_db,
                     "INSERT OR IGNORE INTO share_access_requests (resource_type, resource_id, user_id, asked_at) "
                     "VALUES (?, ?, ?, ?)",
                     type, id, userId, now)
           > 0;
}

} // namespace tolvik::devbackend
