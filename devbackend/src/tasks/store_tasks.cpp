// The stand-in's task tables: each task as its wire row with a version, the
// tasks' chat links, and the first answers of keyed writes.
#include "store.h"
#include "store_sql.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace tolvik::devbackend {

void Store::createTaskSchema()
{
    _db->exec(R"SQL(
CREATE TABLE IF NOT EXISTS tasks (
  id TEXT PRIMARY KEY, row_json TEXT NOT NULL, version INTEGER NOT NULL, seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS task_chat_links (
  task_id TEXT NOT NULL, room_id TEXT NOT NULL, link_json TEXT NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY (task_id, room_id));
CREATE INDEX IF NOT EXISTS task_chat_links_room ON task_chat_links (room_id);
CREATE TABLE IF NOT EXISTS task_write_answers (
  user_id TEXT NOT NULL, idempotency_key TEXT NOT NULL, answer_json TEXT NOT NULL,
  PRIMARY KEY (user_id, idempotency_key));
)SQL");
}

void Store::putTask(const TaskRecord& task)
{
    storeExec(*_db,
              "INSERT INTO tasks (id, row_json, version, seq) VALUES (?, ?, ?, "
              "(SELECT COALESCE(MAX(seq), 0) + 1 FROM tasks)) ON CONFLICT (id) DO UPDATE SET "
              "row_json = excluded.row_json, version = excluded.version",
              jsonString(task.row, "id"), StoreJsonText{task.row}, task.version);
}

std::optional<TaskRecord> Store::task(const QString& id)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT row_json, version FROM tasks WHERE id = ?", id);
    if (!q.executeStep())
        return std::nullopt;
    return TaskRecord{storeJson(q, 0), storeInt(q, 1)};
}

QList<TaskRecord> Store::tasks()
{
    SQLite::Statement q(*_db, "SELECT row_json, version FROM tasks ORDER BY seq");
    QList<TaskRecord> out;
    while (q.executeStep())
        out.append(TaskRecord{storeJson(q, 0), storeInt(q, 1)});
    return out;
}

void Store::putTaskChatLink(const Json& link)
{
    storeExec(*_db,
              "INSERT INTO task_chat_links (task_id, room_id, link_json, seq) VALUES (?, ?, ?, "
              "(SELECT COALESCE(MAX(seq), 0) + 1 FROM task_chat_links)) ON CONFLICT (task_id, room_id) "
              "DO UPDATE SET link_json = excluded.link_json",
              jsonString(link, "task_id"), jsonString(link, "chat_room_id"), StoreJsonText{link});
}

bool Store::removeTaskChatLink(const QString& taskId, const QString& roomId)
{
    return storeExec(*_db, "DELETE FROM task_chat_links WHERE task_id = ? AND room_id = ?", taskId, roomId) > 0;
}

QList<Json> Store::taskChatLinks(const QString& taskId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT link_json FROM task_chat_links WHERE task_id = ? ORDER BY seq", taskId);
    QList<Json> out;
    while (q.executeStep())
        out.append(storeJson(q, 0));
    return out;
}

QList<Json> Store::taskChatLinksOfRoom(const QString& roomId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT link_json FROM task_chat_links WHERE room_id = ? ORDER BY seq", roomId);
    QList<Json> out;
    while (q.executeStep())
        out.append(storeJson(q, 0));
    return out;
}

std::optional<Json> Store::taskWriteAnswer(const QString& userId, const QString& key)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT answer_json FROM task_write_answers WHERE user_id = ? AND idempotency_key = ?", userId, key);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

void Store::putTaskWriteAnswer(const QString& userId, const QString& key, const Json& answer)
{
    storeExec(*_db,
              "INSERT OR IGNORE INTO task_write_answers (user_id, idempotency_key, answer_json) VALUES (?, ?, ?)",
              userId, key, StoreJsonText{answer});
}

} // namespace tolvik::devbackend
