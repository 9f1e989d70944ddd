#pragma once

#include "models/tasks/records/task_patch.h"
#include "models/tasks/records/task_write_chain.h"
#include "services/backend/kept_write.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class TaskCacheHelper;
class TaskService;
struct TaskQueueRow;

// Why a queued row was not sent and is worth telling the user about.
enum class OfflineReplayIssueKind {
    // The task (or another area's thing) changed elsewhere (409, 412); the row is gone, its
    // fields are in `failure` (a kept write's: its body's).
    conflict,
    // The server refused the write; the row is gone, the server's text is in `failure`.
    refused,
    // The row has used up its attempts and stays queued until discarded.
    parked,
    // An edit of a thing deleted elsewhere meanwhile (404, 410); the row is gone, its fields are
    // in `failure` so the user keeps what they typed.
    gone,
};

struct OfflineReplayIssue
{
    OfflineReplayIssueKind kind = OfflineReplayIssueKind::refused;
    QString rowId;
    // "create", "update" or "delete".
    QString operation;
    // The task's sync failure as the store records it: an `update` with the queued fields for a
    // conflict, `failed` with the server's text for a refusal or a parked row, `failed` with the
    // queued fields for a thing gone.
    TaskSyncFailure failure;

    // A parked row is removed only by the user's discard (OfflineTaskSyncService::discardQueuedRow).
    bool canDiscard() const { return kind == OfflineReplayIssueKind::parked; }
};

// What one replay did.
struct OfflineReplayReport
{
    // Rows sent and removed.
    int sent = 0;
    // Nothing was tried: another replay was under way, or no user was given.
    bool skipped = false;
    // In queue order.
    QList<OfflineReplayIssue> issues;
    // A send got no answer: the replay stopped there and every row from it on waits, untouched,
    // for the next replay (the backend or the network is away).
    bool unreachable = false;
    // Tasks with a row sent and removed in this replay.
    QSet<QString> sentTaskIds;
    // Tasks whose rows are still queued after this replay (held back, failed or parked).
    QSet<QString> waitingTaskIds;
    // The entities of kept writes of other areas (KeptWrite::entity) sent, and still waiting.
    QSet<QString> sentEntities;
    QSet<QString> waitingEntities;
};

// A kept write that waited in the queue, settled by a replay: landed with the server's answer,
// or dropped (refused for good, out of attempts) with what the user is told.
struct KeptWriteSettled
{
    QString entity; // under the server's id once a create of it landed
    bool landed = false;
    Json answer;
    QString message;
};

// Sends the writes queued in the task cache (offline edits and the journal of online writes that
// never settled): oldest first, one replay at a time per account, each with its row's idempotency
// key, at most kMaxAttempts failed attempts per row, and never a row of a task whose earlier row
// did not go out (so a task's writes land in the order they were made, its create first). A send
// without an answer stops the replay without counting an attempt: the rows wait for the backend.
// Lives on the main thread.
class OfflineTaskSyncService final
{
public:
    // Refreshes the sign-in so the sends carry a fresh token; its failure is ignored.
    using SessionRefresh = std::function<QCoro::Task<void>()>;

    static constexpr int kMaxAttempts = 5;
    // The issue texts.
    static constexpr char kParkedMessage[] = "This change couldn't be sent after several tries. Discard it to stop trying.";
    static constexpr char kKeptGivenUpMessage[] = "A change made offline couldn't be sent after several tries.";
    static constexpr char kRefusedMessage[] = "A change made offline was refused.";
    static constexpr char kKeptConflictMessage[] =
        "A change made offline wasn't applied: it was changed elsewhere meanwhile.";
    // The conflict text of a kept write of `entity` ("goal:<id>"): it names the goal, cycle or
    // library item; another kind gets kKeptConflictMessage.
    static QString keptConflictText(const QString& entity);
    // What an edit of a thing deleted elsewhere says: "task", "goal", "cycle", "library item"...
    static QString goneText(const QString& noun);
    // The same for a thing no longer shared with the user (the service answers it as not found).
    static QString unsharedText(const QString& noun);
    // The same for a kept write of `entity`, named as keptConflictText names it.
    static QString keptGoneText(const QString& entity);

    // `tokens` speak for the account in the kept writes of other areas; without them those wait.
    OfflineTaskSyncService(TaskCacheHelper& cache, TaskService& tasks, SessionRefresh refreshSession,
                           AccessTokenSource tokens = {});
    OfflineTaskSyncService(const OfflineTaskSyncService&) = delete;
    OfflineTaskSyncService& operator=(const OfflineTaskSyncService&) = delete;
    ~OfflineTaskSyncService();

    static OfflineTaskSyncService& of(AccountSession& session);
    // The session's way for another area's service to keep its writes in this queue.
    static KeptWriteSend keptWritesOf(AccountSession& session);
    static KeptWritesRead keptReadsOf(AccountSession& session);

    // Replays the pending rows of `ownerUserId`, which must be the cache's own user. A request while a
    // replay runs, without a user, for another user or after the session ended does nothing and
    // reports `skipped` with nothing sent. Never throws.
    [[nodiscard]] QCoro::Task<OfflineReplayReport> syncPendingTasks(std::optional<QString> ownerUserId);
    bool isSyncing() const { return _syncing; }

    // The discard action of a parked row: removes it from the queue.
    [[nodiscard]] QCoro::Task<void> discardQueuedRow(QString rowId);

    // A write of another area, kept in this queue (see KeptWrite): journaled under a fresh
    // idempotency key, then sent; without an answer it stays queued and none is given. While the
    // backend is known to be away, or an earlier write of the entity waits, it is queued without
    // a send. Throws when the row cannot be written (nothing is sent then).
    [[nodiscard]] QCoro::Task<std::optional<BackendAnswer>> sendKept(KeptWrite write);
    // The kept writes waiting in the queue, oldest first (none of them under way in this run).
    [[nodiscard]] QCoro::Task<QList<KeptWrite>> keptWaiting();
    // The entities of kept writes waiting in the queue, as far as this run knows (readWaiting
    // reads the queue the first time).
    const QSet<QString>& waitingEntities() const { return _queuedEntities; }
    [[nodiscard]] QCoro::Task<void> readWaiting();
    // Called whenever waitingEntities changes, and whenever a waiting kept write settles; each
    // gives the call that stops it.
    std::function<void()> listenWaiting(std::function<void()> listener);
    std::function<void()> listenSettled(std::function<void(const KeptWriteSettled&)> listener);
    // Called whenever a write joins the queue this way (a replay is then worth scheduling); gives
    // the call that stops it.
    std::function<void()> listenQueued(std::function<void()> listener);

private:
    // The people a replayed create assigns (and the creator it takes off), as its row says.
    [[nodiscard]] QCoro::Task<void> assignQueuedCreate(QString taskId, QString creatorId, Json payload);
    [[nodiscard]] QCoro::Task<void> replay(OfflineReplayReport& report);
    // The If-Match of a queued edit made without an ETag on the server's copy of `madeFrom`
    // ("updated_at"): the current ETag when that copy is still the server's. Throws when the read
    // got no answer.
    [[nodiscard]] QCoro::Task<std::optional<QString>> ifMatchOfCopy(QString taskId, QString madeFrom);

    // conflict: refused because the thing changed elsewhere (409, 412); gone: an edit of a thing
    // deleted meanwhile (404, 410).
    enum class KeptRowResult { sent, failed, refused, conflict, gone, unanswered };
    struct KeptRowOutcome
    {
        KeptRowResult result = KeptRowResult::failed;
        QString message;
        Json answer; // a sent one's body
    };
    // A thing made offline that the server has named: its entity and ids before and after.
    struct KeptRename
    {
        QString entity; // under the server's id
        QString localId;
        QString serverId;
    };
    static Json keptPayloadRenamed(Json payload, const KeptRename& rename);
    // Later writes of `entity` (queued and to come in this run) go out under the server's id.
    [[nodiscard]] QCoro::Task<void> renameEntity(QString entity, QString localId, QString serverId);
    [[nodiscard]] QCoro::Task<KeptRowOutcome> sendKeptRow(TaskQueueRow row);
    [[nodiscard]] QCoro::Task<void> replayKeptRow(TaskQueueRow row, QSet<QString>& held, OfflineReplayReport& report);
    void tellQueued();
    // Sets the waiting entities, telling the listeners when they changed.
    void setWaiting(QSet<QString> entities);
    void tellSettled(const KeptWriteSettled& settled);

    TaskCacheHelper& _cache;
    TaskService& _tasks;
    SessionRefresh _refreshSession;
    AccessTokenSource _tokens;
    bool _syncing = false;
    // A kept write got no answer and no replay has reached the backend since.
    bool _keptAway = false;
    // Entities with a kept write in the queue, as far as this run knows (the queue read once).
    QSet<QString> _queuedEntities;
    bool _entitiesRead = false;
    QSet<QString> _queuedInReplay;
    // By the entity under its local id.
    QHash<QString, KeptRename> _renamed;
    // Entities made offline whose create was refused or given up.
    QSet<QString> _abandoned;
    QHash<int, std::function<void()>> _queuedListeners;
    QHash<int, std::function<void()>> _waitingListeners;
    QHash<int, std::function<void(const KeptWriteSettled&)>> _settledListeners;
    int _nextListener = 0;
    // Expires with the service: a replay under way when the session ends stops at its next step.
    std::shared_ptr<int> _alive;
};

} // namespace tolvik
