#pragma once

#include "providers/tasks/store/task_store_steps.h"
#include "providers/tasks/store/task_store_types.h"

namespace tolvik {

class TaskNotifier;

// The task store's offline queue: writes queued while offline or unanswered, their replays, the
// failures the user may discard, and the page's unsaved text kept across a killed process.
class TaskOfflineWrites final
{
public:
    TaskOfflineWrites(TaskNotifier& store, TaskStoreSteps& steps);
    TaskOfflineWrites(const TaskOfflineWrites&) = delete;
    TaskOfflineWrites& operator=(const TaskOfflineWrites&) = delete;

    // Sends the offline queue (and the writes a previous run left journaled); reads the list
    // again when something was sent.
    [[nodiscard]] QCoro::Task<void> drainOfflineQueue();

    // A row the replay gave up on is shown as a failure the user may discard (its row goes).
    bool canDiscardSyncFailure(const QString& taskId) const;
    [[nodiscard]] QCoro::Task<bool> discardSyncFailure(QString taskId);

    // The task page's text not yet saved, kept in the cache at each change so that a killed
    // process loses none of it: the next start's drain sends it. Empty fields forget it.
    void keepUnsavedText(const QString& taskId, const TaskPatchMap& fields);
    // A save of `saved` landed: forgets the kept text when it is still that very text.
    void settleUnsavedText(const QString& taskId, const TaskPatchMap& saved);
    bool holdsUnsavedText(const QString& taskId) const { return _unsavedText.contains(taskId); }

    // The steps the store's other parts take through the queue.
    // While queued writes wait for the backend: another drain after 1, 2, 4, then every 5 s.
    void scheduleDrainRetry();
    // Writes of the task go to the queue rather than out: offline, the backend not answering, or
    // earlier writes of the task (its create, say) still queued, which must land first.
    bool queuesWritesFor(const QString& taskId) const;
    // The task has a write in the queue now.
    void noteQueuedWrite(const QString& taskId);
    // A send got no answer: its journaled row stays queued under its key, and later writes queue
    // behind it until a replay reaches the backend.
    void noteUnansweredWrite(const QString& taskId);
    bool backendAway() const { return _backendAway; }
    // A send found the backend not answering: later writes queue until a replay reaches it.
    void noteBackendAway() { _backendAway = true; }
    bool holdsUnkeptEdit(const QString& taskId) const { return _unkeptEdits.contains(taskId); }
    TaskPatchMap unkeptEdit(const QString& taskId) const { return _unkeptEdits.value(taskId); }
    QString unkeptReason(const QString& taskId) const { return _unkeptReasons.value(taskId); }
    // Queues an edit as an offline "update" row (merged with the task's waiting one). Answers why
    // it could not be kept (a full disk, say), or nothing once it is in the queue.
    [[nodiscard]] QCoro::Task<std::optional<QString>> queueEdit(QString taskId, TaskPatchMap fields,
                                                                std::optional<QString> etag);
    // An edit is made on `copy`: when nothing of this device is unsent for the task, the copy is
    // the server's, and its stamp is what a queued edit without an ETag was made on.
    void noteEditedCopy(const Task& copy);
    // A write of the task without an ETag carries the stamp of the server's copy it was made on,
    // so its replay can tell whether that copy is still the server's.
    void markMadeFrom(const QString& taskId, Json& payload, const std::optional<QString>& etag) const;
    // Holds an edit the queue could not store (merged into the task's held one), with why.
    void holdUnkeptEdit(const QString& taskId, const TaskPatchMap& fields, const QString& reason);
    void forgetUnkeptEdit(const QString& taskId);
    // Follows another area's writes waiting in the queue: drained on the same steps; once.
    void followKeptQueued();
    // The sign-out: no queued task, held edit or retry of the user who left stays.
    void forgetQueue();
    // Disposal: the kept-queue listener and the retry timer go.
    void stop();

private:
    void recordReplayIssues(const QList<OfflineReplayIssue>& issues);
    // Tells an edit dropped as its thing is gone, with its text, once the change feed has read
    // what came with it: as no longer shared when the feed saw the thing leave the user's reach.
    void tellGone(const OfflineReplayIssue& issue);
    // One replay of the queue and what follows from its report.
    [[nodiscard]] QCoro::Task<void> drainOnce();
    // Queues the edits the queue could not take before; those it still refuses stay held.
    [[nodiscard]] QCoro::Task<void> queueUnkeptEdits();
    [[nodiscard]] QCoro::Task<void> writeUnsavedTexts();

    // The last send or replay got no answer; cleared by a replay that reaches the backend.
    bool _backendAway = false;
    // Tasks with writes in the queue, each with the turn of its latest queueing (so a replay
    // that read the queue earlier does not clear one queued while it ran).
    QHash<QString, quint64> _queuedTasks;
    quint64 _queueTurn = 0;
    // Edits the queue could not store (a full disk), merged per task: shown as typed with the
    // reason, and queued again at each drain until the queue takes them.
    QHash<QString, TaskPatchMap> _unkeptEdits;
    QHash<QString, QString> _unkeptReasons;
    // Per task: "updated_at" of the server's copy the latest edit was made on.
    QHash<QString, Instant> _madeFrom;
    bool _draining = false;
    bool _drainAgain = false;
    TimerHandle _drainRetryTimer;
    int _drainRetryStep = 0;
    // The queue row behind each discardable failure, by task id.
    QHash<QString, QString> _discardableRows;
    // The page's unsaved text of this run per task, and the cache writes still to make (none:
    // forget the row), written one at a time so the last change is the one kept.
    QHash<QString, TaskPatchMap> _unsavedText;
    QHash<QString, std::optional<TaskPatchMap>> _unsavedWrites;
    bool _unsavedWriting = false;
    // Stops the replay's word that another area's write was queued.
    std::function<void()> _stopKeptQueued;

    TaskNotifier& _store;
    TaskStoreSteps& _steps;
};

} // namespace tolvik
