// The task store's offline queue and unsaved texts.
#include "providers/tasks/store/task_notifier.h"

#include "database/sqlite_error.h"
#include "database/tasks/task_cache_helper.h"
#include "services/tasks/offline_task_sync_service.h"
#include "services/tasks/task_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QPointer>

namespace tolvik {

namespace {

const QLoggingCategory& taskOfflineWritesLog()
{
    return logCategory("tasks.edits");
}

const QLoggingCategory& taskOfflineQueueLog()
{
    return logCategory("tasks.store");
}

} // namespace

// The texts a lost change wrote (a title, a name, a description), one paragraph each; none when
// it wrote no text worth copying.
std::optional<QString> taskKeptTextOf(const TaskPatchMap& fields)
{
    static const char* const kTextKeys[] = {"title", "name", "description", "content", "text"};
    QStringList texts;
    for (const char* key : kTextKeys) {
        const TaskPatchValue* value = fields.find(QString::fromLatin1(key));
        const Json* json = value ? std::get_if<Json>(value) : nullptr;
        if (json && json->is_string() && !json->get_ref<const std::string&>().empty())
            texts.append(QString::fromStdString(json->get<std::string>()));
    }
    if (texts.isEmpty())
        return std::nullopt;
    return texts.join(QStringLiteral("\n\n"));
}


TaskOfflineWrites::TaskOfflineWrites(TaskNotifier& store, TaskStoreSteps& steps)
    : _store(store)
    , _steps(steps)
{
}

void TaskOfflineWrites::followKeptQueued()
{
    if (!_steps.offline())
        return;
    QPointer<TaskNotifier> self(&_store);
    _stopKeptQueued = _steps.offline()->listenQueued([self] {
        if (self && self->isLive() && self->offlineWrites()._steps.isOnline())
            self->offlineWrites().scheduleDrainRetry();
    });
}

void TaskOfflineWrites::forgetQueue()
{
    _discardableRows.clear();
    _queuedTasks.clear();
    _unkeptEdits.clear();
    _unkeptReasons.clear();
    _backendAway = false;
    _drainRetryTimer.cancel();
    _drainRetryTimer = TimerHandle();
    _drainRetryStep = 0;
}

void TaskOfflineWrites::stop()
{
    if (auto stopListening = std::exchange(_stopKeptQueued, nullptr))
        stopListening();
    _drainRetryTimer.cancel();
}

QCoro::Task<void> TaskOfflineWrites::drainOfflineQueue()
{
    QPointer<TaskNotifier> self(&_store);
    if (!_steps.offline() || !_steps.taskService())
        co_return;
    // One replay at a time; a trigger meanwhile (the gateway back, a queued edit) runs one more
    // right after it, so nothing queued waits for a trigger that was dropped.
    if (_draining) {
        _drainAgain = true;
        co_return;
    }
    _draining = true;
    do {
        _drainAgain = false;
        co_await drainOnce();
    } while (self && !self->isDisposed() && self->offlineWrites()._drainAgain);
    if (self)
        self->offlineWrites()._draining = false;
}

QCoro::Task<void> TaskOfflineWrites::drainOnce()
{
    QPointer<TaskNotifier> self(&_store);
    OfflineTaskSyncService* offline = _steps.offline();
    if (!offline || !_steps.taskService() || _store.isDisposed())
        co_return;
    if (TaskCacheHelper* cache = _steps.cache()) {
        // Text a killed page left unsaved goes out with this replay; this run's pages keep theirs.
        QSet<QString> live;
        for (auto it = _unsavedText.cbegin(); it != _unsavedText.cend(); ++it)
            live.insert(it.key());
        for (auto it = _unsavedWrites.cbegin(); it != _unsavedWrites.cend(); ++it)
            live.insert(it.key());
        try {
            static_cast<void>(co_await cache->promoteUnsavedTexts(std::move(live)));
        } catch (...) {
            logCaughtFailure(taskOfflineQueueLog(), "sending the task page's text left unsaved");
        }
        if (!self || self->isDisposed())
            co_return;
    }
    if (!_unkeptEdits.isEmpty()) {
        co_await queueUnkeptEdits();
        if (!self || self->isDisposed())
            co_return;
    }
    const quint64 turnAtStart = _queueTurn;
    const OfflineReplayReport report = co_await offline->syncPendingTasks(_steps.signedInUserId());
    if (!self || self->isDisposed())
        co_return;
    if (report.skipped) {
        // Signed out, or a replay of this account under way elsewhere: try again shortly.
        if (_steps.signedInUserId())
            scheduleDrainRetry();
        co_return;
    }
    _backendAway = report.unreachable;
    // Tasks whose every write went out: their headers say so; the ones still queued keep waiting.
    QSet<QString> settled = report.sentTaskIds;
    for (const OfflineReplayIssue& issue : report.issues) {
        if (issue.kind != OfflineReplayIssueKind::parked)
            settled.insert(issue.failure.taskId);
    }
    for (const QString& taskId : std::as_const(settled)) {
        if (report.waitingTaskIds.contains(taskId))
            continue;
        const auto queued = _queuedTasks.constFind(taskId);
        if (queued != _queuedTasks.constEnd() && *queued > turnAtStart)
            continue; // queued again while the replay ran
        _queuedTasks.remove(taskId);
        if (std::optional<Task> held = _store.state().taskById(taskId); held && (*held)->isOfflinePending) {
            held->edit().isOfflinePending = false;
            _steps.replaceTask(*held);
        }
        const auto shown = _store.state().taskSaveStatuses.constFind(taskId);
        if (report.sentTaskIds.contains(taskId) && shown != _store.state().taskSaveStatuses.constEnd()
            && shown->status == SaveStatus::waiting)
            _store.edits().setSaveStatus(taskId, SaveState::saved());
    }
    for (const QString& taskId : report.waitingTaskIds)
        _queuedTasks.insert(taskId, std::max(_queuedTasks.value(taskId), turnAtStart));
    recordReplayIssues(report.issues);
    // Offline, the connectivity coming back starts the next drain.
    // Edits a full disk held back are tried again on the same steps, online or not.
    if ((_steps.isOnline()
         && (report.unreachable
             || ((!report.waitingTaskIds.isEmpty() || !report.waitingEntities.isEmpty())
                 && (report.sent > 0 || !report.sentEntities.isEmpty()))))
        || !_unkeptEdits.isEmpty())
        scheduleDrainRetry();
    else
        _drainRetryStep = 0;
    // Every view takes the stored value: what was sent, and what a refused or stale row left.
    bool tellsOfDrop = false;
    for (const OfflineReplayIssue& issue : report.issues)
        tellsOfDrop = tellsOfDrop || issue.kind != OfflineReplayIssueKind::parked;
    if (report.sent > 0 || tellsOfDrop)
        static_cast<void>(co_await _store.list().loadTasks(true));
}

void TaskOfflineWrites::scheduleDrainRetry()
{
    if (_store.isDisposed() || _drainRetryTimer.isActive())
        return;
    static constexpr qint64 kSteps[] = {1000, 2000, 4000, 5000};
    const qint64 delay = kSteps[std::min(_drainRetryStep, 3)];
    _drainRetryStep = std::min(_drainRetryStep + 1, 3);
    QPointer<TaskNotifier> self(&_store);
    _drainRetryTimer = _steps.scheduler().singleShot(delay, [self] {
        if (!self || !self->isLive())
            return;
        self->offlineWrites()._drainRetryTimer = TimerHandle();
        spawn(self->offlineWrites().drainOfflineQueue(), "tasks.drain.retry");
    });
}

bool TaskOfflineWrites::queuesWritesFor(const QString& taskId) const
{
    if (!_steps.isOnline() || _backendAway || _queuedTasks.contains(taskId) || _unkeptEdits.contains(taskId))
        return true;
    const std::optional<Task> held = _store.state().taskById(taskId);
    return held && (*held)->isOfflinePending;
}

void TaskOfflineWrites::noteQueuedWrite(const QString& taskId)
{
    _queuedTasks.insert(taskId, ++_queueTurn);
    if (std::optional<Task> held = _store.state().taskById(taskId); held && !(*held)->isOfflinePending) {
        held->edit().isOfflinePending = true;
        _steps.replaceTask(*held);
    }
    _store.edits().setSaveStatus(taskId, SaveState::waiting());
    if (_steps.isOnline())
        scheduleDrainRetry();
}

void TaskOfflineWrites::noteUnansweredWrite(const QString& taskId)
{
    _backendAway = true;
    _queuedTasks.insert(taskId, ++_queueTurn);
}

void TaskOfflineWrites::recordReplayIssues(const QList<OfflineReplayIssue>& issues)
{
    if (issues.isEmpty())
        return;
    TaskSyncFailures& failures = _store.writes().failures();
    // Rows of one task refused alike in one replay (its journaled send and the edits queued after
    // it) are one refusal: told once, their fields kept together.
    QList<OfflineReplayIssue> merged;
    for (const OfflineReplayIssue& issue : issues) {
        auto same = std::find_if(merged.begin(), merged.end(), [&issue](const OfflineReplayIssue& earlier) {
            return earlier.kind == issue.kind && issue.kind != OfflineReplayIssueKind::parked
                   && earlier.operation == issue.operation && earlier.failure.kind == issue.failure.kind
                   && earlier.failure.taskId == issue.failure.taskId && !issue.failure.taskId.isEmpty()
                   && earlier.failure.message == issue.failure.message;
        });
        if (same == merged.end()) {
            merged.append(issue);
            continue;
        }
        for (const auto& [field, value] : issue.failure.fields)
            same->failure.fields.set(field, value);
        same->rowId = issue.rowId;
    }
    for (OfflineReplayIssue& issue : merged) {
        // The replay knows rows, not what they are: a goal's row lost to another change says goal.
        if (issue.kind == OfflineReplayIssueKind::conflict && issue.operation != QLatin1String(task_queue_ops::request)
            && issue.failure.message == QString::fromUtf8(task_write_messages::conflict))
            issue.failure.message = taskConflictText(_store.state(), issue.failure.taskId);
        if (issue.kind == OfflineReplayIssueKind::gone && issue.operation != QLatin1String(task_queue_ops::request))
            issue.failure.message = taskGoneText(_store, issue.failure.taskId, true);
        const TaskSyncFailure& failure = issue.failure;
        // A dropped row is told once, as it is dropped; a parked one stays on the task's record.
        // One that lost to another change, or to a delete, offers the user's own text, which the
        // reload replaces or takes away.
        if (issue.kind == OfflineReplayIssueKind::gone && !failure.message.isEmpty()) {
            tellGone(issue);
        } else if (issue.kind == OfflineReplayIssueKind::conflict && !failure.message.isEmpty()) {
            TaskNotice notice{failure.message, TaskNotice::kLongMs, {}};
            notice.keptText = taskKeptTextOf(failure.fields);
            _store.edits().notice(std::move(notice));
        } else if (issue.kind != OfflineReplayIssueKind::parked && !failure.message.isEmpty()) {
            _store.edits().notify(failure.message);
        }
        // Another area's write: told, with no task record to keep.
        if (issue.operation == QLatin1String(task_queue_ops::request))
            continue;
        if (issue.kind != OfflineReplayIssueKind::parked)
            _store.edits().setSaveStatus(failure.taskId, SaveState::idle());
        if (issue.kind == OfflineReplayIssueKind::gone) {
            // Nothing left to reapply it to: the list read after the replay takes the task out.
            _discardableRows.remove(failure.taskId);
            continue;
        }
        if (failure.kind == TaskSyncFailureKind::update) {
            // A change made elsewhere: the user reapplies; retrying the same fields would fail again.
            failures.recordUpdateFailure(failure.taskId, failure.fields, failure.message, false);
        } else {
            failures.recordSaveError(failure.taskId, failure.message, true);
        }
        if (issue.canDiscard())
            _discardableRows.insert(failure.taskId, issue.rowId);
        else
            _discardableRows.remove(failure.taskId);
    }
}

void TaskOfflineWrites::tellGone(const OfflineReplayIssue& issue)
{
    // The task's id; a kept write names its goal or its task's stage so ("goal:<id>").
    QString taskId = issue.failure.taskId;
    const bool kept = issue.operation == QLatin1String(task_queue_ops::request);
    if (kept) {
        const QString kind = taskId.section(QLatin1Char(':'), 0, 0);
        taskId = kind == QLatin1String("goal") || kind == QLatin1String("stage") ? taskId.section(QLatin1Char(':'), 1)
                                                                                 : QString();
    }
    TaskNotice told{issue.failure.message, TaskNotice::kLongMs, {}};
    told.keptText = taskKeptTextOf(issue.failure.fields);
    // After the change events that came with the reconnection: one may say the thing left the
    // user's reach, which the service answers as not found too.
    QPointer<TaskNotifier> self(&_store);
    _store.feed().whenSettled([self, taskId, told]() mutable {
        if (!self || !self->isLive())
            return;
        if (const std::optional<QString> was = taskId.isEmpty() ? std::nullopt : self->feed().leftReachAs(taskId))
            told.text = OfflineTaskSyncService::unsharedText(*was);
        self->edits().notice(std::move(told));
    });
}

bool TaskOfflineWrites::canDiscardSyncFailure(const QString& taskId) const
{
    return _discardableRows.contains(taskId);
}

QCoro::Task<bool> TaskOfflineWrites::discardSyncFailure(QString taskId)
{
    QPointer<TaskNotifier> self(&_store);
    const auto row = _discardableRows.constFind(taskId);
    if (row == _discardableRows.cend() || !_steps.offline())
        co_return false;
    const QString rowId = *row;
    try {
        co_await _steps.offline()->discardQueuedRow(rowId);
    } catch (...) {
        logCaughtFailure(taskOfflineQueueLog(), "discarding a queued task write");
        co_return false;
    }
    if (self && !self->isDisposed() && self->offlineWrites()._discardableRows.value(taskId) == rowId) {
        self->offlineWrites()._discardableRows.remove(taskId);
        self->writes().failures().clear(taskId);
    }
    co_return true;
}

// Sends one PUT. The edit is journaled first under the send's idempotency key, so a process
// killed before the answer sends it again at the next start (the server answers a repeated key
// with its first answer).
QCoro::Task<std::optional<QString>> TaskOfflineWrites::queueEdit(QString taskId, TaskPatchMap fields,
                                                                  std::optional<QString> etag)
{
    QPointer<TaskNotifier> self(&_store);
    if (!_steps.cache())
        co_return durableWriteFailureText(nullptr);
    Json payload = taskPatchToJson(fields);
    payload["id"] = taskId.toStdString();
    markMadeFrom(taskId, payload, etag);
    try {
        co_await _steps.cache()->queueOfflineMutation(taskId, QString::fromLatin1(task_queue_ops::update),
                                                     std::move(payload), std::move(etag));
    } catch (...) {
        logCaughtFailure(taskOfflineWritesLog(), "queueing an offline task edit");
        co_return durableWriteFailureText(std::current_exception());
    }
    if (self && self->isLive())
        self->offlineWrites().noteQueuedWrite(taskId);
    co_return std::nullopt;
}

void TaskOfflineWrites::noteEditedCopy(const Task& copy)
{
    const QString& taskId = copy->id;
    if (copy->isOfflinePending || _queuedTasks.contains(taskId) || _unkeptEdits.contains(taskId)
        || _store.writes().hasQueuedUpdate(taskId) || !_store.writes().writers().fieldsOwned(taskId).isEmpty())
        return; // a copy with this device's unsent changes: the earlier stamp stands
    _madeFrom.insert(taskId, copy->updatedAt);
}

void TaskOfflineWrites::markMadeFrom(const QString& taskId, Json& payload, const std::optional<QString>& etag) const
{
    // Without an ETag the replay asks whether the copy is still the server's before it writes.
    if (const auto copy = _madeFrom.constFind(taskId); !etag && copy != _madeFrom.cend() && payload.is_object())
        payload[kQueuedMadeFromKey] = formatWireTime(*copy).toStdString();
}

void TaskOfflineWrites::holdUnkeptEdit(const QString& taskId, const TaskPatchMap& fields, const QString& reason)
{
    TaskPatchMap held = _unkeptEdits.value(taskId);
    for (const auto& [field, value] : fields)
        held.set(field, value);
    _unkeptEdits.insert(taskId, held);
    _unkeptReasons.insert(taskId, reason);
}

void TaskOfflineWrites::forgetUnkeptEdit(const QString& taskId)
{
    _unkeptEdits.remove(taskId);
    _unkeptReasons.remove(taskId);
}

QCoro::Task<void> TaskOfflineWrites::queueUnkeptEdits()
{
    QPointer<TaskNotifier> self(&_store);
    const QStringList taskIds = _unkeptEdits.keys();
    for (const QString& taskId : taskIds) {
        if (!self || !self->isLive())
            co_return;
        const TaskPatchMap fields = self->offlineWrites()._unkeptEdits.value(taskId);
        if (fields.isEmpty())
            continue;
        TaskService* service = self->offlineWrites()._steps.taskService();
        const std::optional<QString> etag = service ? service->etagFor(taskId) : std::nullopt;
        const std::optional<QString> failure = co_await self->offlineWrites().queueEdit(taskId, fields, etag);
        if (!self)
            co_return;
        // An edit typed meanwhile was merged into the held one and went with it, or is held again.
        if (failure) {
            self->edits().setSaveStatus(taskId, SaveState{SaveStatus::error, *failure});
            continue;
        }
        if (self->offlineWrites()._unkeptEdits.value(taskId) == fields)
            self->offlineWrites().forgetUnkeptEdit(taskId);
    }
}

void TaskOfflineWrites::keepUnsavedText(const QString& taskId, const TaskPatchMap& fields)
{
    if (!_steps.cache() || taskId.isEmpty())
        return;
    if (fields.isEmpty()) {
        if (!_unsavedText.remove(taskId))
            return;
        _unsavedWrites.insert(taskId, std::nullopt);
    } else {
        if (_unsavedText.value(taskId) == fields)
            return;
        _unsavedText.insert(taskId, fields);
        _unsavedWrites.insert(taskId, fields);
    }
    if (!_unsavedWriting)
        spawn(writeUnsavedTexts(), "keep the task page's unsaved text");
}

void TaskOfflineWrites::settleUnsavedText(const QString& taskId, const TaskPatchMap& saved)
{
    const auto kept = _unsavedText.constFind(taskId);
    // A newer change stays kept until its own save lands.
    if (kept == _unsavedText.cend() || !(*kept == saved))
        return;
    keepUnsavedText(taskId, {});
}

QCoro::Task<void> TaskOfflineWrites::writeUnsavedTexts()
{
    QPointer<TaskNotifier> self(&_store);
    TaskCacheHelper* cache = _steps.cache();
    _unsavedWriting = true;
    while (self && !self->offlineWrites()._unsavedWrites.isEmpty()) {
        const QString taskId = self->offlineWrites()._unsavedWrites.begin().key();
        const std::optional<TaskPatchMap> fields = self->offlineWrites()._unsavedWrites.take(taskId);
        try {
            if (fields)
                co_await cache->saveUnsavedText(taskId, taskPatchToJson(*fields));
            else
                co_await cache->clearUnsavedText(taskId);
        } catch (...) {
            logCaughtFailure(taskOfflineWritesLog(), "keeping the task page's unsaved text");
        }
    }
    if (self)
        self->offlineWrites()._unsavedWriting = false;
}

} // namespace tolvik
