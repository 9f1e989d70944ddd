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
    const QString id = jsonString(embed, "id");
    // A changed embed keeps its place in the list.
    SQLite::Statement existing(*_db, "SELECT seq FROM embeds WHERE id = ?");
    storeBind(existing, 1, id);
    qint64 seq = 0;
    if (existing.executeStep()) {
        seq = storeInt(existing, 0);
    } else {
        SQLite::Statement next(*_db, "SELECT COALESCE(MAX(seq), 0) + 1 FROM embeds");
        next.executeStep();
        seq = storeInt(next, 0);
    }
    SQLite::Statement q(*_db, "INSERT OR REPLACE INTO embeds (id, team_id, embed_json, seq) VALUES (?, ?, ?, ?)");
    storeBind(q, 1, id);
    storeBind(q, 2, jsonString(embed, "team_id"));
    storeBindJson(q, 3, embed);
    storeBind(q, 4, seq);
    q.exec();
}

QList<Json> Store::embedsOfTeam(const QString& teamId)
{
    SQLite::Statement q(*_db, "SELECT embed_json FROM embeds WHERE team_id = ? ORDER BY seq");
    storeBind(q, 1, teamId);
    QList<Json> embeds;
    while (q.executeStep())
        embeds.append(storeJson(q, 0));
    return embeds;
}

} // namespace tolvik::devbackend
