// The stand-in's time entries as their wire objects, and the keyed records beside them.
#include "store.h"
#include "store_sql.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace tolvik::devbackend {

void Store::createTimeSchema()
{
    _db->exec(R"SQL(
CREATE TABLE IF NOT EXISTS time_entries (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL, entry_json TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS time_entries_user ON time_entries (user_id);
CREATE TABLE IF NOT EXISTS time_records (
  kind TEXT NOT NULL, key TEXT NOT NULL, record_json TEXT NOT NULL, PRIMARY KEY (kind, key));
)SQL");
}

void Store::putTimeEntry(const QString& userId, const Json& entry)
{
    storeExec(*_db,
              "INSERT INTO time_entries (id, user_id, entry_json, seq) VALUES (?, ?, ?, "
              "(SELECT COALESCE(MAX(seq), 0) + 1 FROM time_entries)) ON CONFLICT (id) DO UPDATE SET "
              "entry_json = excluded.entry_json",
              jsonString(entry, "id"), userId, StoreJsonText{entry});
}

std::optional<Json> Store::timeEntry(const QString& id)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT entry_json FROM time_entries WHERE id = ?", id);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

QList<Json> Store::timeEntriesOf(const QString& userId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT entry_json FROM time_entries WHERE user_id = ? ORDER BY seq", userId);
    QList<Json> entries;
    while (q.executeStep())
        entries.append(storeJson(q, 0));
    return entries;
}

bool Store::removeTimeEntry(const QString& id)
{
    return storeExec(*_db, "DELETE FROM time_entries WHERE id = ?", id) > 0;
}

void Store::putTimeRecord(const QString& kind, const QString& key, const Json& record)
{
    storeExec(*_db, "INSERT OR REPLACE INTO time_records (kind, key, record_json) VALUES (?, ?, ?)", kind, key,
              StoreJsonText{record});
}

std::optional<Json> Store::timeRecord(const QString& kind, const QString& key)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT record_json FROM time_records WHERE kind = ? AND key = ?", kind, key);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

QList<Json> Store::timeRecords(const QString& kind)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT record_json FROM time_records WHERE kind = ? ORDER BY key", kind);
    QList<Json> records;
    while (q.executeStep())
        records.append(storeJson(q, 0));
    return records;
}

void Store::removeTimeRecord(const QString& kind, const QString& key)
{
    storeExec(*_db, "DELETE FROM time_records WHERE kind = ? AND key = ?", kind, key);
}

} // namespace tolvik::devbackend
