#pragma once

#include "database/cache/cache_database_helper.h"
#include "models/tasks/records/task.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class Clock;

// The operations a queued write can carry.
namespace task_queue_ops {
inline constexpr char create[] = "create";
inline constexpr char update[] = "update";
inline constexpr char delete_[] = "delete";
// A kept write of another area: its payload holds "id" (the entity), "base", "method", "path",
// "query" and "body" (see KeptWrite).
inline constexpr char request[] = "request";
} // namespace task_queue_ops

// What a row of the write queue is.
enum class TaskQueueRowKind {
    offline, // queued while offline; queued updates of one task merge
    journal, // an online write journaled before its send; never merged, removed when settled
    unsavedText, // the task page's text not yet saved; never sent by the replay
};

// One row of "offline_task_queue", its payload decoded.
struct TaskQueueRow
{
    QString id;
    QString operation = QString::fromLatin1(task_queue_ops::create);
    // A JSON object that may hold the private ETag key (see sendablePayload()); null when the
    // stored text no longer reads (the replay counts an attempt and holds the task back).
    Json payload = Json::object();
    QString status = QStringLiteral("pending");
    int retryCount = 0;
    std::optional<QString> idempotencyKey;
    // ISO-8601 local time of the first queueing.
    QString createdAt;
    // None for rows queued before owners were recorded.
    std::optional<QString> ownerUserId;

    TaskQueueRowKind kind() const;
    bool isJournal() const { return kind() == TaskQueueRowKind::journal; }
    // The payload's "id" when it is a text, else empty.
    QString taskId() const;
    // The ETag the write was made against, kept in the payload; none when not known.
    std::optional<QString> etag() const;
    // Without an ETag: the "updated_at" of the server's copy the edit was made on, kept in the
    // payload; none when not known.
    std::optional<QString> madeFrom() const;
    // The payload as it goes to the backend: the private keys stripped.
    Json sendablePayload() const;

    bool operator==(const TaskQueueRow&) const = default;
};

// The ETag a queued write was made against rides in its payload under this key, so the file's
// schema stays as it is; it never reaches the backend (strip it with stripQueuedEtag()).
inline constexpr char kQueuedEtagKey[] = "__if_match";

// Likewise the server stamp of the copy an edit without an ETag was made on. Merged edits keep
// the first one's: the later ones were made on top of it.
inline constexpr char kQueuedMadeFromKey[] = "__made_from";

// The payload with `etag` kept under the private key (none: the payload as it is).
Json withQueuedEtag(Json payload, const std::optional<QString>& etag);
// Removes the private key from `payload` and gives its value (none when absent or not a text).
std::optional<QString> stripQueuedEtag(Json& payload);

// An online write journaled before it is sent, so that a write whose answer never came (the app
// killed while the request was out) is sent again at the next start with the same key.
struct TaskJournaledWrite
{
    QString operation = QString::fromLatin1(task_queue_ops::update);
    QString taskId;
    // The body in the queue's payload form for the operation ("id" is set to the task id).
    Json payload = Json::object();
    // The send's idempotency key; also makes the row id unique.
    QString idempotencyKey;
    // The If-Match the send carries, when it has one.
    std::optional<QString> etag;
};

// "brisko_task_cache.db": the cached task list of each user and scope, each user's parent links,
// and the queue of writes waiting to be sent. Tasks are stored in their camelCase JSON form and
// read back through Task::fromJson; a row that no longer decodes fails the whole read. Nothing
// here catches: callers decide what a failed call means.
class TaskCacheHelper final : public CacheDatabaseHelper
{
public:
    static constexpr int kVersion = 5;
    static constexpr const char* kFileName = "brisko_task_cache.db";
    // The scope of the personal space.
    static constexpr const char* kPersonalScope = "__personal__";
    // Up to this many rows are decoded (and encoded) on the calling thread; more go to the CPU pool.
    static constexpr int kInlineDecodeLimit = 20;

    // Each account session makes its own over the process's clock (the queue's times); so does a
    // test. Rows and queued writes are the bound user's (an empty user queues writes of no owner).
    TaskCacheHelper(CacheBinding binding, const Clock& clock);
    ~TaskCacheHelper() override;

    static QStringList allTables();

    // ---- cached tasks and links ----

    // The user's rows of the scope, newest `updated_at` first.
    [[nodiscard]] QCoro::Task<QList<Task>> getTasks(QString scope);
    // Task id -> its parent ids, in row order.
    [[nodiscard]] QCoro::Task<QMap<QString, QStringList>> getParentLinks();
    // In one transaction: the user's rows of the scope deleted, one row per task written. A task
    // cached under another scope of the user moves to this one.
    [[nodiscard]] QCoro::Task<void> replaceScope(QList<Task> tasks, QString scope);
    // In one transaction: every link row of the user replaced by these.
    [[nodiscard]] QCoro::Task<void> saveParentLinks(QMap<QString, QStringList> links);
    // Inserts or replaces one row per task.
    [[nodiscard]] QCoro::Task<void> saveTasks(QList<Task> tasks, QString scope);
    // The tasks' rows and every link row naming them, of that user; nothing for an empty set.
    [[nodiscard]] QCoro::Task<void> deleteTasks(QSet<QString> taskIds);
    // Every cached task and link of every user; the write queue stays.
    [[nodiscard]] QCoro::Task<void> clearSyncedCache();
    // The cache's whole clearing is the synced part: queued writes are the user's unsent work.
    [[nodiscard]] QCoro::Task<void> clearAll() override;

    // ---- the write queue ----

    // The create row of an offline create: id and idempotency key are the task id.
    [[nodiscard]] QCoro::Task<void> queueOfflineTask(QString taskId, Json payload);
    // An offline update or delete of the task (operation "update" or "delete"). A second update of
    // the task merges into the waiting one (the new keys win, the first queueing time and the first
    // ETag stay, a new idempotency key and no attempts); a second delete replaces the first.
    // `etag` is what the edit was made against.
    [[nodiscard]] QCoro::Task<void> queueOfflineMutation(QString taskId, QString operation, Json payload,
                                                         std::optional<QString> etag = std::nullopt);
    // Removes the waiting offline delete of the task; whether there was one.
    [[nodiscard]] QCoro::Task<bool> dequeueOfflineMutation(QString taskId);
    // The owner's rows to send, oldest first: offline rows and journaled writes of earlier runs.
    // Writes this helper journaled and has not removed are left out: their sends are still under
    // way in this process. Unsaved texts are never among them.
    [[nodiscard]] QCoro::Task<QList<TaskQueueRow>> getPendingOfflineTasksFor();
    // Adds a failed attempt to the row (only when its key matches, if one is given).
    [[nodiscard]] QCoro::Task<void> incrementOfflineRetry(QString rowId,
                                                          std::optional<QString> idempotencyKey = std::nullopt);
    // Deletes the row (only when its key matches, if one is given).
    [[nodiscard]] QCoro::Task<void> removeFromOfflineQueue(QString rowId,
                                                           std::optional<QString> idempotencyKey = std::nullopt);
    // After a queued write of the task landed: the owner's later rows of the task that were made
    // against the same version (`fromEtag`) are made against the version it produced (`toEtag`),
    // so they are not refused as stale for the change queued before them. Gives how many.
    // `fromEtag` none: the rows made without an ETag on the server's copy (a made-from stamp).
    [[nodiscard]] QCoro::Task<int> rebaseQueuedEtags(QString taskId, std::optional<QString> fromEtag, QString toEtag);

    // The pending row's payload replaced (a kept write re-addressed once its entity has the
    // server's id); nothing when the row is gone.
    [[nodiscard]] QCoro::Task<void> replaceQueuedPayload(QString rowId, Json payload);

    // ---- the journal of online writes ----

    // "sending_<operation>_<owner or empty>_<task id>_<idempotency key>".
    static QString journalRowId(const QString& operation, const std::optional<QString>& ownerUserId,
                                const QString& taskId, const QString& idempotencyKey);
    // Writes the row before the send goes out; gives its id. Never merges with any other row.
    [[nodiscard]] QCoro::Task<QString> journalWrite(TaskJournaledWrite write);
    // Once the write is settled (it landed, or its failure was recorded and shown): removes the
    // row; whether there was one.
    [[nodiscard]] QCoro::Task<bool> removeJournaledWrite(QString rowId);
    // A journaled write whose send got no answer: the row becomes an ordinary queued write that
    // this run's next replay sends again with the same key.
    void releaseJournaledWrite(const QString& rowId) { _liveJournalRows.remove(rowId); }

    // ---- the task page's unsaved text ----

    // "unsaved_<owner or empty>_<task id>".
    static QString unsavedTextRowId(const std::optional<QString>& ownerUserId, const QString& taskId);
    // One row per task and owner, replaced at each change; `fields` is a JSON object.
    [[nodiscard]] QCoro::Task<void> saveUnsavedText(QString taskId, Json fields);
    // The fields last saved, or none.
    [[nodiscard]] QCoro::Task<std::optional<Json>> unsavedText(QString taskId);
    [[nodiscard]] QCoro::Task<void> clearUnsavedText(QString taskId);
    // Turns the owner's unsaved text left by an earlier run into journaled updates (a fresh
    // idempotency key each), so the next replay sends it; the tasks in `liveTaskIds` are still
    // being edited in this run and stay. Gives the task ids turned.
    [[nodiscard]] QCoro::Task<QStringList> promoteUnsavedTexts(QSet<QString> liveTaskIds);

    // ---- row forms, shared with the decoding harness ----

    // The "tasks" rows of a list: id, user_id, scope, json_data, updated_at.
    static QList<CacheRow> _rows(const QList<Task>& tasks, const QString& scope, const QString& userId);
    // Decodes cached "json_data" texts; throws on the first one that is not a task.
    static QList<Task> _parseTasksFromRows(const QStringList& jsonTexts);
    // One queue row from its columns (id, operation, json_data, status, retry_count,
    // idempotency_key, created_at, owner_user_id); throws when json_data is not a JSON object.
    static TaskQueueRow queueRowFromColumns(const QList<SqlValue>& columns);

protected:
    QString dbFileName() const override;
    int dbVersion() const override { return kVersion; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const override;
    QStringList tableNames() const override { return allTables(); }

private:
    // _rows(), on the CPU pool for more than kInlineDecodeLimit tasks.
    [[nodiscard]] static QCoro::Task<QList<CacheRow>> rowsOffTheCallingThread(QList<Task> tasks, QString scope,
                                                                             QString ownerId);

    QString nowText() const;
    // The bound user as the queue's owner column holds it: none for an empty user.
    std::optional<QString> boundOwner() const;

    const Clock& _clock;
    // Journal rows written by this helper and not yet removed.
    QSet<QString> _liveJournalRows;
    AliveToken _alive;
};

} // namespace tolvik
