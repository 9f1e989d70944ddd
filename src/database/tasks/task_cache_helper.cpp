#include "database/tasks/task_cache_helper.h"

#include "database/sqlite_db.h"
#include "utils/async/cpu_pool.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

const char* const kTaskCacheTasksDdl =
    "CREATE TABLE tasks (id TEXT NOT NULL, user_id TEXT NOT NULL, scope TEXT NOT NULL, json_data TEXT NOT NULL, "
    "updated_at TEXT NOT NULL, PRIMARY KEY (id, user_id))";
const char* const kTaskCacheLinksDdl =
    "CREATE TABLE task_parent_links (user_id TEXT NOT NULL, task_id TEXT NOT NULL, parent_task_id TEXT NOT NULL, "
    "PRIMARY KEY (user_id, task_id, parent_task_id))";
const char* const kTaskCacheQueueDdl =
    "CREATE TABLE offline_task_queue (id TEXT PRIMARY KEY, operation TEXT NOT NULL DEFAULT 'create', json_data TEXT "
    "NOT NULL, status TEXT NOT NULL DEFAULT 'pending', retry_count INTEGER NOT NULL DEFAULT 0, idempotency_key TEXT, "
    "created_at TEXT NOT NULL, owner_user_id TEXT)";

const char* const kTaskQueueColumns =
    "id, operation, json_data, status, retry_count, idempotency_key, created_at, owner_user_id";

constexpr QLatin1StringView kTaskJournalPrefix("sending_");
constexpr QLatin1StringView kTaskUnsavedPrefix("unsaved_");
// The unsaved text's status keeps it out of every read of rows to send.
constexpr QLatin1StringView kTaskUnsavedStatus("unsaved");
constexpr QLatin1StringView kTaskPendingStatus("pending");

void taskCacheCreateTaskTables(SqliteConnection& db)
{
    db.execute(QString::fromLatin1(kTaskCacheTasksDdl));
    db.execute(QString::fromLatin1(kTaskCacheLinksDdl));
}

QString taskCacheOwnerText(const std::optional<QString>& owner)
{
    return owner.value_or(QString());
}

SqlValue taskCacheOwnerValue(const std::optional<QString>& owner)
{
    return owner ? SqlValue(*owner) : SqlValue(nullptr);
}

Json taskCacheObject(const QString& text, const char* what)
{
    std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object())
        throw std::runtime_error(std::string(what) + " is not a JSON object");
    return std::move(*json);
}

// A queued payload that no longer reads comes back as null, never as an error: the replay
// counts its attempt and holds its task's later rows, so one bad row cannot stop every replay.
Json taskCacheQueuedPayload(const QString& text)
{
    std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object())
        return Json();
    return std::move(*json);
}

Json taskCachePayloadWithId(Json payload, const QString& taskId)
{
    if (!payload.is_object())
        throw std::invalid_argument("a queued task payload must be a JSON object");
    payload["id"] = taskId;
    return payload;
}

QString taskCacheNewKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The offline row id of an update or delete.
QString taskCacheMutationRowId(const QString& operation, const std::optional<QString>& owner, const QString& taskId)
{
    return operation + QLatin1Char('_') + taskCacheOwnerText(owner) + QLatin1Char('_') + taskId;
}

bool taskCacheIsMutation(const QString& operation)
{
    return operation == QLatin1String(task_queue_ops::update) || operation == QLatin1String(task_queue_ops::delete_);
}

// The bodies of the transactions and pool jobs are made outside the coroutines, so no lambda's
// type ends up in a coroutine frame.
QCoro::Task<void> taskCacheReplaceRows(SqliteDb& db, QList<CacheRow> rows, QString scope, QString userId)
{
    return db.transaction([rows = std::move(rows), scope, userId](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM tasks WHERE user_id = ? AND scope = ?"), {userId, scope});
        SqliteStatement insert = c.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO tasks (id, user_id, scope, json_data, updated_at) VALUES (?, ?, ?, ?, ?)"));
        for (const CacheRow& row : rows) {
            insert.bindAll({row.value(QStringLiteral("id")), row.value(QStringLiteral("user_id")),
                            row.value(QStringLiteral("scope")), row.value(QStringLiteral("json_data")),
                            row.value(QStringLiteral("updated_at"))});
            insert.run();
            insert.reset();
        }
    });
}

QCoro::Task<void> taskCacheWriteLinks(SqliteDb& db, QMap<QString, QStringList> links, QString userId)
{
    return db.transaction([links = std::move(links), userId](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM task_parent_links WHERE user_id = ?"), {userId});
        SqliteStatement insert = c.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO task_parent_links (user_id, task_id, parent_task_id) VALUES (?, ?, ?)"));
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            for (const QString& parent : it.value()) {
                insert.bindAll({userId, it.key(), parent});
                insert.run();
                insert.reset();
            }
        }
    });
}

struct TaskCacheMutation
{
    QString rowId;
    QString operation;
    Json body;
    QString now;
    QString key;
    bool merges = false;
    SqlValue owner;
};

QCoro::Task<void> taskCacheWriteMutation(SqliteDb& db, TaskCacheMutation m)
{
    return db.transaction([m = std::move(m)](SqliteConnection& c) {
        Json merged = m.body;
        QString createdAt = m.now;
        if (m.merges) {
            const SqlRows waiting = c.query(QStringLiteral("SELECT json_data, created_at FROM offline_task_queue "
                                                           "WHERE id = ? AND status = 'pending'"),
                                            {m.rowId});
            if (!waiting.isEmpty()) {
                // An unreadable waiting row is taken over by this edit.
                merged = taskCacheQueuedPayload(waiting.rows.first().at(0).asText().value_or(QString()));
                if (!merged.is_object())
                    merged = Json::object();
                // The first edit's ETag is what the merged write was made against.
                const bool keepsEtag = merged.contains(kQueuedEtagKey);
                for (auto it = m.body.begin(); it != m.body.end(); ++it) {
                    if (keepsEtag && it.key() == kQueuedEtagKey)
                        continue;
                    // A later edit's copy already holds the first one's change.
                    if (it.key() == kQueuedMadeFromKey)
                        continue;
                    merged[it.key()] = it.value();
                }
                createdAt = waiting.rows.first().at(1).asText().value_or(m.now);
            }
        }
        c.execute(QStringLiteral("INSERT OR REPLACE INTO offline_task_queue (id, operation, json_data, status, "
                                 "retry_count, idempotency_key, created_at, owner_user_id) VALUES (?, ?, ?, "
                                 "'pending', 0, ?, ?, ?)"),
                  {m.rowId, m.operation, toJsonString(merged), m.key, createdAt, m.owner});
    });
}

// Rows per part of a long list's encoding or decoding: the parts run side by side on the pool.
constexpr qsizetype kTaskCachePartRows = 500;

template<typename Out, typename In, typename Convert>
QList<Out> taskCacheConvertInParts(const QList<In>& input, const Convert& convert)
{
    const qsizetype parts = (input.size() + kTaskCachePartRows - 1) / kTaskCachePartRows;
    std::vector<QList<Out>> done(std::size_t(std::max<qsizetype>(parts, 0)));
    runPartsOnPool(parts, [&](qsizetype part) {
        done[std::size_t(part)] = convert(input.mid(part * kTaskCachePartRows, kTaskCachePartRows));
    });
    QList<Out> out;
    out.reserve(input.size());
    for (QList<Out>& chunk : done)
        out.append(std::move(chunk));
    return out;
}

QCoro::Task<QList<Task>> taskCacheDecodeOnPool(QStringList texts)
{
    return runOnPool([texts = std::move(texts)] {
        return taskCacheConvertInParts<Task>(texts, [](const QStringList& part) {
            return TaskCacheHelper::_parseTasksFromRows(part);
        });
    });
}

QCoro::Task<QList<CacheRow>> taskCacheEncodeOnPool(QList<Task> tasks, QString scope, QString userId)
{
    return runOnPool([tasks = std::move(tasks), scope = std::move(scope), userId = std::move(userId)] {
        return taskCacheConvertInParts<CacheRow>(tasks, [&scope, &userId](const QList<Task>& part) {
            return TaskCacheHelper::_rows(part, scope, userId);
        });
    });
}

QStringList taskCacheFirstColumnTexts(const SqlRows& rows)
{
    QStringList texts;
    texts.reserve(rows.size());
    for (const SqlRow& row : rows.rows)
        texts.append(row.at(0).asText().value_or(QString()));
    return texts;
}

QList<SqlStatement> taskCacheSyncedClears()
{
    return {SqlStatement{QStringLiteral("DELETE FROM tasks"), {}},
            SqlStatement{QStringLiteral("DELETE FROM task_parent_links"), {}}};
}

} // namespace

// ---- queue rows ----

TaskQueueRowKind TaskQueueRow::kind() const
{
    if (id.startsWith(kTaskJournalPrefix))
        return TaskQueueRowKind::journal;
    if (id.startsWith(kTaskUnsavedPrefix))
        return TaskQueueRowKind::unsavedText;
    return TaskQueueRowKind::offline;
}

QString TaskQueueRow::taskId() const
{
    if (const auto it = payload.find("id"); it != payload.end() && it->is_string())
        return qStringFromUtf8(it->get_ref<const std::string&>());
    return {};
}

std::optional<QString> TaskQueueRow::etag() const
{
    if (const auto it = payload.find(kQueuedEtagKey); it != payload.end() && it->is_string())
        return qStringFromUtf8(it->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<QString> TaskQueueRow::madeFrom() const
{
    if (const auto it = payload.find(kQueuedMadeFromKey); it != payload.end() && it->is_string())
        return qStringFromUtf8(it->get_ref<const std::string&>());
    return std::nullopt;
}

Json TaskQueueRow::sendablePayload() const
{
    Json body = payload;
    stripQueuedEtag(body);
    if (body.is_object())
        body.erase(kQueuedMadeFromKey);
    return body;
}

Json withQueuedEtag(Json payload, const std::optional<QString>& etag)
{
    if (etag && payload.is_object())
        payload[kQueuedEtagKey] = *etag;
    return payload;
}

std::optional<QString> stripQueuedEtag(Json& payload)
{
    if (!payload.is_object())
        return std::nullopt;
    const auto it = payload.find(kQueuedEtagKey);
    if (it == payload.end())
        return std::nullopt;
    std::optional<QString> etag;
    if (it->is_string())
        etag = qStringFromUtf8(it->get_ref<const std::string&>());
    payload.erase(it);
    return etag;
}

// ---- the helper ----

TaskCacheHelper::TaskCacheHelper(CacheBinding binding, const Clock& clock)
    : CacheDatabaseHelper(std::move(binding)), _clock(clock)
{
}
TaskCacheHelper::~TaskCacheHelper() = default;

std::optional<QString> TaskCacheHelper::boundOwner() const
{
    const QString& owner = userId();
    return owner.isEmpty() ? std::nullopt : std::optional<QString>(owner);
}

// Local time of the write, ISO-8601 without a zone: the queue's order.
QString TaskCacheHelper::nowText() const
{
    return toLocalDateTime(_clock.now()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QStringList TaskCacheHelper::allTables()
{
    return {QStringLiteral("tasks"), QStringLiteral("task_parent_links"), QStringLiteral("offline_task_queue")};
}

QString TaskCacheHelper::dbFileName() const
{
    return QString::fromLatin1(kFileName);
}

void TaskCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    taskCacheCreateTaskTables(db);
    db.execute(QString::fromLatin1(kTaskCacheQueueDdl));
}

void TaskCacheHelper::onUpgradeDb(SqliteConnection& db, int oldVersion, int) const
{
    // The queue holds unsent work: every step keeps its rows.
    if (oldVersion < 2 && !db.columnExists(QStringLiteral("offline_task_queue"), QStringLiteral("operation")))
        db.execute(QStringLiteral("ALTER TABLE offline_task_queue ADD COLUMN operation TEXT NOT NULL DEFAULT 'create'"));
    if (oldVersion < 3 && !db.columnExists(QStringLiteral("offline_task_queue"), QStringLiteral("idempotency_key")))
        db.execute(QStringLiteral("ALTER TABLE offline_task_queue ADD COLUMN idempotency_key TEXT"));
    if (oldVersion < 4) {
        // The cached list is read again from the backend.
        db.execute(QStringLiteral("DROP TABLE IF EXISTS tasks"));
        db.execute(QStringLiteral("DROP TABLE IF EXISTS task_parent_links"));
        taskCacheCreateTaskTables(db);
    }
    if (oldVersion < 5 && !db.columnExists(QStringLiteral("offline_task_queue"), QStringLiteral("owner_user_id")))
        db.execute(QStringLiteral("ALTER TABLE offline_task_queue ADD COLUMN owner_user_id TEXT"));
}

QList<CacheRow> TaskCacheHelper::_rows(const QList<Task>& tasks, const QString& scope, const QString& userId)
{
    QList<CacheRow> rows;
    rows.reserve(tasks.size());
    for (const Task& task : tasks) {
        const Json json = task.toJson();
        QString updatedAt;
        if (const auto it = json.find("updatedAt"); it != json.end() && it->is_string())
            updatedAt = qStringFromUtf8(it->get_ref<const std::string&>());
        CacheRow row;
        row.insert(QStringLiteral("id"), task->id);
        row.insert(QStringLiteral("user_id"), userId);
        row.insert(QStringLiteral("scope"), scope);
        row.insert(QStringLiteral("json_data"), toJsonString(json));
        row.insert(QStringLiteral("updated_at"), updatedAt);
        rows.append(std::move(row));
    }
    return rows;
}

QList<Task> TaskCacheHelper::_parseTasksFromRows(const QStringList& jsonTexts)
{
    QList<Task> tasks;
    tasks.reserve(jsonTexts.size());
    for (const QString& text : jsonTexts) {
        const std::optional<Json> json = parseJson(text);
        if (!json)
            throw std::runtime_error("cached task row is not JSON");
        tasks.append(Task::fromJson(*json));
    }
    return tasks;
}

TaskQueueRow TaskCacheHelper::queueRowFromColumns(const QList<SqlValue>& columns)
{
    if (columns.size() != 8)
        throw std::invalid_argument("a queue row has eight columns");
    TaskQueueRow row;
    row.id = columns.at(0).asText().value_or(QString());
    row.operation = columns.at(1).asText().value_or(QString::fromLatin1(task_queue_ops::create));
    row.payload = taskCacheQueuedPayload(columns.at(2).asText().value_or(QString()));
    row.status = columns.at(3).asText().value_or(QString(kTaskPendingStatus));
    row.retryCount = int(columns.at(4).asInt64().value_or(0));
    row.idempotencyKey = columns.at(5).asText();
    row.createdAt = columns.at(6).asText().value_or(QString());
    row.ownerUserId = columns.at(7).asText();
    return row;
}

QCoro::Task<QList<Task>> TaskCacheHelper::getTasks(QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId, scope};
    // The result rows go before the decoding: only the texts stay.
    QStringList texts = taskCacheFirstColumnTexts(co_await db->query(
        QStringLiteral("SELECT json_data FROM tasks WHERE user_id = ? AND scope = ? ORDER BY updated_at DESC"), params));
    if (texts.size() <= kInlineDecodeLimit)
        co_return _parseTasksFromRows(texts);
    // A long list would stall the window that opens it.
    auto decoded = taskCacheDecodeOnPool(std::move(texts));
    co_return co_await std::move(decoded);
}

QCoro::Task<QMap<QString, QStringList>> TaskCacheHelper::getParentLinks()
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId};
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT task_id, parent_task_id FROM task_parent_links WHERE user_id = ? ORDER BY rowid"), params);
    QMap<QString, QStringList> links;
    for (const SqlRow& row : rows.rows)
        links[row.at(0).asText().value_or(QString())].append(row.at(1).asText().value_or(QString()));
    co_return links;
}

QCoro::Task<QList<CacheRow>> TaskCacheHelper::rowsOffTheCallingThread(QList<Task> tasks, QString scope, QString ownerId)
{
    if (tasks.size() <= kInlineDecodeLimit)
        co_return _rows(tasks, scope, ownerId);
    // Encoding a long list would stall the window that saves it.
    auto built = taskCacheEncodeOnPool(std::move(tasks), std::move(scope), std::move(ownerId));
    co_return co_await std::move(built);
}

QCoro::Task<void> TaskCacheHelper::replaceScope(QList<Task> tasks, QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    const AliveGuard alive = _alive.guard();
    // The rows are built before the transaction opens: the database thread only binds and steps.
    QList<CacheRow> rows = co_await rowsOffTheCallingThread(std::move(tasks), scope, userId);
    // A long list is built on the pool; its account may have signed out meanwhile.
    if (!alive)
        co_return;
    SqliteDb* db = co_await database();
    auto written = taskCacheReplaceRows(*db, std::move(rows), std::move(scope), std::move(userId));
    co_await std::move(written);
}

QCoro::Task<void> TaskCacheHelper::saveParentLinks(QMap<QString, QStringList> links)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    auto written = taskCacheWriteLinks(*db, std::move(links), std::move(userId));
    co_await std::move(written);
}

QCoro::Task<void> TaskCacheHelper::saveTasks(QList<Task> tasks, QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    const AliveGuard alive = _alive.guard();
    QList<CacheRow> rows = co_await rowsOffTheCallingThread(std::move(tasks), scope, userId);
    if (!alive)
        co_return;
    co_await saveItems(QStringLiteral("tasks"), std::move(rows));
}

QCoro::Task<void> TaskCacheHelper::deleteTasks(QSet<QString> taskIds)
{
    const QString userId = CacheDatabaseHelper::userId();
    if (taskIds.isEmpty())
        co_return;
    QList<SqlStatement> statements;
    for (const QString& id : std::as_const(taskIds)) {
        statements.append({QStringLiteral("DELETE FROM tasks WHERE id = ? AND user_id = ?"), {id, userId}});
        statements.append({QStringLiteral("DELETE FROM task_parent_links WHERE user_id = ? AND (task_id = ? OR "
                                          "parent_task_id = ?)"),
                           {userId, id, id}});
    }
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<void> TaskCacheHelper::clearSyncedCache()
{
    SqliteDb* db = co_await database();
    co_await db->batchForgetting(taskCacheSyncedClears());
}

QCoro::Task<void> TaskCacheHelper::clearAll()
{
    co_await clearSyncedCache();
}

QCoro::Task<void> TaskCacheHelper::queueOfflineTask(QString taskId, Json payload)
{
    const std::optional<QString> ownerUserId = boundOwner();
    const QString text = toJsonString(taskCachePayloadWithId(std::move(payload), taskId));
    const QList<SqlValue> params{taskId, text, taskId, nowText(), taskCacheOwnerValue(ownerUserId)};
    SqliteDb* db = co_await database();
    co_await db->execute(QStringLiteral("INSERT OR REPLACE INTO offline_task_queue (id, json_data, status, "
                                        "retry_count, idempotency_key, created_at, owner_user_id) VALUES (?, ?, "
                                        "'pending', 0, ?, ?, ?)"),
                         params);
}

QCoro::Task<void> TaskCacheHelper::queueOfflineMutation(QString taskId, QString operation, Json payload,
                                                        std::optional<QString> etag)
{
    const std::optional<QString> ownerUserId = boundOwner();
    if (!taskCacheIsMutation(operation))
        throw std::invalid_argument("a queued mutation is an update or a delete");
    TaskCacheMutation mutation;
    mutation.body = withQueuedEtag(taskCachePayloadWithId(std::move(payload), taskId), etag);
    mutation.rowId = taskCacheMutationRowId(operation, ownerUserId, taskId);
    mutation.now = nowText();
    mutation.key = taskCacheNewKey();
    mutation.merges = operation == QLatin1String(task_queue_ops::update);
    mutation.owner = taskCacheOwnerValue(ownerUserId);
    mutation.operation = std::move(operation);
    SqliteDb* db = co_await database();
    auto written = taskCacheWriteMutation(*db, std::move(mutation));
    co_await std::move(written);
}

QCoro::Task<bool> TaskCacheHelper::dequeueOfflineMutation(QString taskId)
{
    const std::optional<QString> ownerUserId = boundOwner();
    const QList<SqlValue> params{taskCacheMutationRowId(QString::fromLatin1(task_queue_ops::delete_), ownerUserId, taskId)};
    SqliteDb* db = co_await database();
    const SqlExecResult result = co_await db->execute(QStringLiteral("DELETE FROM offline_task_queue WHERE id = ?"), params);
    co_return result.rowsChanged > 0;
}

QCoro::Task<QList<TaskQueueRow>> TaskCacheHelper::getPendingOfflineTasksFor()
{
    const QString ownerUserId = CacheDatabaseHelper::userId();
    const AliveGuard alive = _alive.guard();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{ownerUserId};
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT ") + QString::fromLatin1(kTaskQueueColumns)
                                                + QStringLiteral(" FROM offline_task_queue WHERE status = 'pending' "
                                                                 "AND owner_user_id = ? ORDER BY created_at, rowid"),
                                            params);
    QList<TaskQueueRow> out;
    // Which rows are another send's own is known only to a live helper.
    if (!alive)
        co_return out;
    out.reserve(rows.size());
    for (const SqlRow& row : rows.rows) {
        TaskQueueRow decoded = queueRowFromColumns(row.values());
        if (decoded.kind() == TaskQueueRowKind::unsavedText || _liveJournalRows.contains(decoded.id))
            continue;
        out.append(std::move(decoded));
    }
    co_return out;
}

QCoro::Task<void> TaskCacheHelper::incrementOfflineRetry(QString rowId, std::optional<QString> idempotencyKey)
{
    SqliteDb* db = co_await database();
    if (idempotencyKey) {
        const QList<SqlValue> params{rowId, *idempotencyKey};
        co_await db->execute(QStringLiteral("UPDATE offline_task_queue SET retry_count = retry_count + 1 WHERE id = ? "
                                            "AND idempotency_key = ?"),
                             params);
    } else {
        const QList<SqlValue> params{rowId};
        co_await db->execute(QStringLiteral("UPDATE offline_task_queue SET retry_count = retry_count + 1 WHERE id = ?"),
                             params);
    }
}

QCoro::Task<void> TaskCacheHelper::removeFromOfflineQueue(QString rowId, std::optional<QString> idempotencyKey)
{
    SqliteDb* db = co_await database();
    if (idempotencyKey) {
        const QList<SqlValue> params{rowId, *idempotencyKey};
        co_await db->execute(QStringLiteral("DELETE FROM offline_task_queue WHERE id = ? AND idempotency_key = ?"), params);
    } else {
        const QList<SqlValue> params{rowId};
        co_await db->execute(QStringLiteral("DELETE FROM offline_task_queue WHERE id = ?"), params);
    }
}

QCoro::Task<int> TaskCacheHelper::rebaseQueuedEtags(QString taskId, std::optional<QString> fromEtag, QString toEtag)
{
    const std::optional<QString> ownerUserId = boundOwner();
    if (fromEtag == toEtag)
        co_return 0;
    SqliteDb* db = co_await database();
    // Read and written in one transaction: an edit merged into a row meanwhile is never
    // overwritten by the row as it was read.
    co_return co_await db->transaction([taskId, fromEtag, toEtag, owner = taskCacheOwnerValue(ownerUserId)](
                                           SqliteConnection& c) {
        const SqlRows rows = c.query(QStringLiteral("SELECT ") + QString::fromLatin1(kTaskQueueColumns)
                                         + QStringLiteral(" FROM offline_task_queue WHERE status = 'pending' "
                                                          "AND owner_user_id IS ?"),
                                     {owner});
        int rebased = 0;
        for (const SqlRow& columns : rows.rows) {
            TaskQueueRow row;
            try {
                row = queueRowFromColumns(columns.values());
            } catch (const std::invalid_argument&) {
                continue; // a row that no longer reads is the replay's to count
            }
            if (row.kind() == TaskQueueRowKind::unsavedText || row.taskId() != taskId || row.etag() != fromEtag
                || (!fromEtag && !row.madeFrom()))
                continue;
            c.execute(QStringLiteral("UPDATE offline_task_queue SET json_data = ? WHERE id = ?"),
                      {toJsonString(withQueuedEtag(row.payload, toEtag)), row.id});
            ++rebased;
        }
        return rebased;
    });
}

QCoro::Task<void> TaskCacheHelper::replaceQueuedPayload(QString rowId, Json payload)
{
    SqliteDb* db = co_await database();
    const QList<SqlValue> update{toJsonString(payload), rowId};
    co_await db->execute(QStringLiteral("UPDATE offline_task_queue SET json_data = ? WHERE id = ? AND status = 'pending'"),
                         update);
}

// ---- the journal ----

QString TaskCacheHelper::journalRowId(const QString& operation, const std::optional<QString>& ownerUserId,
                                      const QString& taskId, const QString& idempotencyKey)
{
    return kTaskJournalPrefix + operation + QLatin1Char('_') + taskCacheOwnerText(ownerUserId) + QLatin1Char('_')
           + taskId + QLatin1Char('_') + idempotencyKey;
}

QCoro::Task<QString> TaskCacheHelper::journalWrite(TaskJournaledWrite write)
{
    const QString& op = write.operation;
    if (op != QLatin1String(task_queue_ops::create) && op != QLatin1String(task_queue_ops::request)
        && !taskCacheIsMutation(op))
        throw std::invalid_argument("a journaled write is a create, an update, a delete or a kept request");
    if (write.idempotencyKey.isEmpty())
        throw std::invalid_argument("a journaled write needs its send's idempotency key");
    const std::optional<QString> ownerUserId = boundOwner();
    const QString rowId = journalRowId(op, ownerUserId, write.taskId, write.idempotencyKey);
    const QString text = toJsonString(withQueuedEtag(taskCachePayloadWithId(std::move(write.payload), write.taskId),
                                                     write.etag));
    const QList<SqlValue> params{rowId,
                                 op,
                                 text,
                                 write.idempotencyKey,
                                 nowText(),
                                 taskCacheOwnerValue(ownerUserId)};
    // Marked live before the row exists: a drain reading meanwhile must not send it beside us.
    _liveJournalRows.insert(rowId);
    const AliveGuard alive = _alive.guard();
    SqliteDb* db = nullptr;
    try {
        db = co_await database();
        co_await db->execute(QStringLiteral("INSERT OR REPLACE INTO offline_task_queue (id, operation, json_data, "
                                            "status, retry_count, idempotency_key, created_at, owner_user_id) VALUES "
                                            "(?, ?, ?, 'pending', 0, ?, ?, ?)"),
                             params);
    } catch (...) {
        if (alive)
            _liveJournalRows.remove(rowId);
        throw;
    }
    co_return rowId;
}

QCoro::Task<bool> TaskCacheHelper::removeJournaledWrite(QString rowId)
{
    if (!rowId.startsWith(kTaskJournalPrefix))
        throw std::invalid_argument("not a journaled write's row id");
    const AliveGuard alive = _alive.guard();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{rowId};
    const SqlExecResult result = co_await db->execute(QStringLiteral("DELETE FROM offline_task_queue WHERE id = ?"), params);
    if (alive)
        _liveJournalRows.remove(rowId);
    co_return result.rowsChanged > 0;
}

// ---- unsaved text ----

QString TaskCacheHelper::unsavedTextRowId(const std::optional<QString>& ownerUserId, const QString& taskId)
{
    return kTaskUnsavedPrefix + taskCacheOwnerText(ownerUserId) + QLatin1Char('_') + taskId;
}

QCoro::Task<void> TaskCacheHelper::saveUnsavedText(QString taskId, Json fields)
{
    const std::optional<QString> ownerUserId = boundOwner();
    const QString text = toJsonString(taskCachePayloadWithId(std::move(fields), taskId));
    const QList<SqlValue> params{unsavedTextRowId(ownerUserId, taskId), QString::fromLatin1(task_queue_ops::update),
                                 text, QString(kTaskUnsavedStatus), nowText(),
                                 taskCacheOwnerValue(ownerUserId)};
    SqliteDb* db = co_await database();
    co_await db->execute(QStringLiteral("INSERT OR REPLACE INTO offline_task_queue (id, operation, json_data, status, "
                                        "retry_count, created_at, owner_user_id) VALUES (?, ?, ?, ?, 0, ?, ?)"),
                         params);
}

QCoro::Task<std::optional<Json>> TaskCacheHelper::unsavedText(QString taskId)
{
    const std::optional<QString> ownerUserId = boundOwner();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{unsavedTextRowId(ownerUserId, taskId), QString(kTaskUnsavedStatus)};
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT json_data FROM offline_task_queue WHERE id = ? AND status = ?"), params);
    if (rows.isEmpty())
        co_return std::nullopt;
    Json fields = taskCacheObject(rows.rows.first().at(0).asText().value_or(QString()), "an unsaved task text");
    fields.erase("id");
    co_return fields;
}

QCoro::Task<void> TaskCacheHelper::clearUnsavedText(QString taskId)
{
    const std::optional<QString> ownerUserId = boundOwner();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{unsavedTextRowId(ownerUserId, taskId), QString(kTaskUnsavedStatus)};
    co_await db->execute(QStringLiteral("DELETE FROM offline_task_queue WHERE id = ? AND status = ?"), params);
}

QCoro::Task<QStringList> TaskCacheHelper::promoteUnsavedTexts(QSet<QString> liveTaskIds)
{
    const std::optional<QString> ownerUserId = boundOwner();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{QString(kTaskUnsavedStatus)};
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT id, json_data FROM offline_task_queue WHERE status = ? ORDER BY created_at, rowid"),
        params);
    const QString ownPrefix = unsavedTextRowId(ownerUserId, QString());
    QStringList promoted;
    for (const SqlRow& row : rows.rows) {
        const QString rowId = row.at(0).asText().value_or(QString());
        if (!rowId.startsWith(ownPrefix))
            continue;
        const QString taskId = rowId.mid(ownPrefix.size());
        if (taskId.isEmpty() || liveTaskIds.contains(taskId))
            continue;
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString journalId = journalRowId(QString::fromLatin1(task_queue_ops::update), ownerUserId, taskId, key);
        // One statement per row: a kill in between leaves each row either unsaved or journaled.
        const QList<SqlValue> update{journalId, key, rowId, QString(kTaskUnsavedStatus)};
        const SqlExecResult result = co_await db->execute(
            QStringLiteral("UPDATE offline_task_queue SET id = ?, status = 'pending', retry_count = 0, "
                           "idempotency_key = ? WHERE id = ? AND status = ?"),
            update);
        if (result.rowsChanged > 0)
            promoted.append(taskId);
    }
    co_return promoted;
}

} // namespace tolvik
