// The stand-in's website embeds: the wire objects the embed routes answer
// with, indexed by their workspace.
#include "store.h"
#include "store_sql.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace tolvik::devbackend {

void Store::createEmbedSchema()
{
    _db->exec(R"SQL(
CREATE TABLE IF NOT EXISTS embeds (
  id TEXT PRIMARY KEY, team_id TEXT NOT NULL, embed_json TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS embeds_team ON embeds (team_id);
)SQL");
}

void Store::putEmbed(const Json& embed)
{
    // A changed embed keeps its place in the list.
    storeExec(*_db,
              "INSERT INTO embeds (id, team_id, embed_json, seq) VALUES (?, ?, ?, "
              "(SELECT COALESCE(MAX(seq), 0) + 1 FROM embeds)) ON CONFLICT (id) DO UPDATE SET "
              "team_id = excluded.team_id, embed_json = excluded.embed_json",
              jsonString(embed, "id"), jsonString(embed, "team_id"), StoreJsonText{embed});
}

QList<Json> Store::embedsOfTeam(const QString& teamId)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT embed_json FROM embeds WHERE team_id = ? ORDER BY seq", teamId);
    QList<Json> embeds;
    while (q.executeStep())
        embeds.append(storeJson(q, 0));
    return embeds;
}

std::optional<Json> Store::embed(const QString& id)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT embed_json FROM embeds WHERE id = ?", id);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

} // namespace tolvik::devbackend
