// The stand-in's terminal sessions: runs as their wire objects, the live output of every
// execution as numbered frames, its timeline and the files sent into it.
#include "store.h"
#include "store_sql.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDateTime>

namespace tolvik::devbackend {

void Store::createTerminalSchema()
{
    _db->exec(R"SQL(
CREATE TABLE IF NOT EXISTS terminal_runs (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL, run_json TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS terminal_runs_user ON terminal_runs (user_id);
CREATE TABLE IF NOT EXISTS terminal_run_executions (
  execution_id TEXT PRIMARY KEY, run_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS terminal_frames (
  execution_id TEXT NOT NULL, seq INTEGER NOT NULL, kind TEXT NOT NULL, bytes BLOB NOT NULL,
  PRIMARY KEY (execution_id, seq));
CREATE TABLE IF NOT EXISTS terminal_events (
  execution_id TEXT NOT NULL, sequence INTEGER NOT NULL, event_type TEXT NOT NULL,
  payload TEXT NOT NULL, created_ms INTEGER NOT NULL, PRIMARY KEY (execution_id, sequence));
CREATE TABLE IF NOT EXISTS terminal_files (
  execution_id TEXT NOT NULL, path TEXT NOT NULL, bytes BLOB NOT NULL, PRIMARY KEY (execution_id, path));
CREATE TABLE IF NOT EXISTS terminal_frame_times (
  execution_id TEXT NOT NULL, seq INTEGER NOT NULL, at_ms INTEGER NOT NULL, PRIMARY KEY (execution_id, seq));
CREATE TABLE IF NOT EXISTS terminal_recording_files (
  token TEXT PRIMARY KEY, execution_id TEXT NOT NULL, bytes BLOB NOT NULL);
)SQL");
}

void Store::putTerminalRun(const QString& userId, const Json& run)
{
    const QString runId = jsonString(run, "id");
    storeExec(*_db,
              "INSERT INTO terminal_runs (id, user_id, run_json, seq) VALUES (?, ?, ?, "
              "(SELECT COALESCE(MAX(seq), 0) + 1 FROM terminal_runs)) ON CONFLICT (id) DO UPDATE SET "
              "run_json = excluded.run_json",
              runId, userId, StoreJsonText{run});
    const auto executions = run.find("executions");
    if (executions == run.end() || !executions->is_array())
        return;
    for (const Json& execution : *executions) {
        storeExec(*_db, "INSERT OR REPLACE INTO terminal_run_executions (execution_id, run_id) VALUES (?, ?)",
                  jsonString(execution, "id"), runId);
    }
}

std::optional<Json> Store::terminalRun(const QString& runId)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT run_json FROM terminal_runs WHERE id = ?", runId);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

std::optional<std::pair<QString, Json>> Store::terminalRunOfExecution(const QString& executionId)
{
    SQLite::Statement q = storeStatement(*_db,
                                         "SELECT r.user_id, r.run_json FROM terminal_run_executions e "
                                         "JOIN terminal_runs r ON r.id = e.run_id WHERE e.execution_id = ?",
                                         executionId);
    if (!q.executeStep())
        return std::nullopt;
    return std::pair<QString, Json>(storeText(q, 0), storeJson(q, 1));
}

QList<Json> Store::terminalRunsOf(const QString& userId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT run_json FROM terminal_runs WHERE user_id = ? ORDER BY seq DESC", userId);
    QList<Json> runs;
    while (q.executeStep())
        runs.append(storeJson(q, 0));
    return runs;
}

qint64 Store::appendTerminalFrame(const QString& executionId, const QString& kind, const QByteArray& bytes)
{
    SQLite::Statement next = storeStatement(
        *_db, "SELECT COALESCE(MAX(seq), 0) + 1 FROM terminal_frames WHERE execution_id = ?", executionId);
    next.executeStep();
    const qint64 seq = storeInt(next, 0);
    storeExec(*_db, "INSERT INTO terminal_frames (execution_id, seq, kind, bytes) VALUES (?, ?, ?, ?)", executionId,
              seq, kind, StoreBlob{bytes});
    // When each frame was produced: the recording's timing file.
    storeExec(*_db, "INSERT OR REPLACE INTO terminal_frame_times (execution_id, seq, at_ms) VALUES (?, ?, ?)",
              executionId, seq, QDateTime::currentMSecsSinceEpoch());
    return seq;
}

QList<Store::TerminalFrameRow> Store::terminalFramesAfter(const QString& executionId, qint64 seq)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT seq, kind, bytes FROM terminal_frames WHERE execution_id = ? AND seq > ? ORDER BY seq",
        executionId, seq);
    QList<TerminalFrameRow> rows;
    while (q.executeStep()) {
        const auto blob = q.getColumn(2);
        rows.append(TerminalFrameRow{storeInt(q, 0), storeText(q, 1),
                                     QByteArray(static_cast<const char*>(blob.getBlob()), blob.getBytes())});
    }
    return rows;
}

qint64 Store::terminalFrameTime(const QString& executionId, qint64 seq)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT at_ms FROM terminal_frame_times WHERE execution_id = ? AND seq = ?", executionId, seq);
    return q.executeStep() ? storeInt(q, 0) : 0;
}

void Store::putTerminalRecordingFile(const QString& token, const QString& executionId, const QByteArray& bytes)
{
    storeExec(*_db, "INSERT OR REPLACE INTO terminal_recording_files (token, execution_id, bytes) VALUES (?, ?, ?)",
              token, executionId, StoreBlob{bytes});
}

std::optional<QByteArray> Store::terminalRecordingFile(const QString& token)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT bytes FROM terminal_recording_files WHERE token = ?", token);
    if (!q.executeStep())
        return std::nullopt;
    const auto blob = q.getColumn(0);
    return QByteArray(static_cast<const char*>(blob.getBlob()), blob.getBytes());
}

void Store::appendTerminalEvent(const QString& executionId, const QString& type, const Json& payload, qint64 nowMs)
{
    storeExec(*_db,
              "INSERT INTO terminal_events (execution_id, sequence, event_type, payload, created_ms) VALUES (?, "
              "(SELECT COALESCE(MAX(sequence), 0) + 1 FROM terminal_events WHERE execution_id = ?), ?, ?, ?)",
              executionId, executionId, type, StoreJsonText{payload}, nowMs);
}

QList<Json> Store::terminalEventsAfter(const QString& executionId, qint64 sequence)
{
    SQLite::Statement q = storeStatement(*_db,
                                         "SELECT sequence, event_type, payload, created_ms FROM terminal_events "
                                         "WHERE execution_id = ? AND sequence > ? ORDER BY sequence",
                                         executionId, sequence);
    QList<Json> events;
    while (q.executeStep()) {
        events.append(Json{{"sequence", storeInt(q, 0)},
                           {"event_type", toStd(storeText(q, 1))},
                           {"payload", storeJson(q, 2)},
                           {"created_ms", storeInt(q, 3)}});
    }
    return events;
}

void Store::putTerminalFile(const QString& executionId, const QString& path, const QByteArray& bytes)
{
    storeExec(*_db, "INSERT OR REPLACE INTO terminal_files (execution_id, path, bytes) VALUES (?, ?, ?)", executionId,
              path, StoreBlob{bytes});
}

std::optional<QByteArray> Store::terminalFile(const QString& executionId, const QString& path)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT bytes FROM terminal_files WHERE execution_id = ? AND path = ?", executionId, path);
    if (!q.executeStep())
        return std::nullopt;
    const auto blob = q.getColumn(0);
    return QByteArray(static_cast<const char*>(blob.getBlob()), blob.getBytes());
}

QStringList Store::terminalFilePaths(const QString& executionId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT path FROM terminal_files WHERE execution_id = ? ORDER BY path", executionId);
    QStringList paths;
    while (q.executeStep())
        paths.append(storeText(q, 0));
    return paths;
}

} // namespace tolvik::devbackend
