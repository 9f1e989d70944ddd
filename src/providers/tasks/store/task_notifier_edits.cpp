// The task store's optimistic edits: local first, then the write chain (or the offline queue),
// save indicators, messages and the rollback of a write that did not land.

#include "providers/tasks/store/task_notifier.h"

#include "database/sqlite_error.h"
#include "database/tasks/task_cache_helper.h"
#include "models/sharing/share.h"
#include "providers/auth/auth_notifier.h"
#include "providers/companion/all_companion_notifier.h"
#include "providers/contacts/player_profile_providers.h"
#include "providers/sharing/share_providers.h"
#include "providers/stages/stages_state.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "services/sharing/share_service.h"
#include "services/tasks/task_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& taskEditsLog()
{
    return logCategory("tasks.edits");
}

constexpr qint64 kTaskEditsSavedMs = 2000;

const QString& taskEditsAssigneeFailure()
{
    static const QString text = QStringLiteral("Could not change the assignee");
    return text;
}

// Whether the canonical patch sets the status to done (the enumeration or its wire text).
bool taskEditsSetsDone(const TaskPatchMap& patch)
{
    const TaskPatchValue* value = patch.find(QStringLiteral("status"));
    if (!value)
        return false;
    if (const TaskStatus* status = std::get_if<TaskStatus>(value))
        return *status == TaskStatus::done;
    if (const Json* json = std::get_if<Json>(value))
        return json->is_string() && json->get<std::string>() == "done";
    return false;
}

// Runs a reward refresh without waiting; its failure only reaches the log.
template<typename T>
void taskEditsSpawnQuietly(QCoro::Task<T> task, const char* what)
{
    spawn(std::move(task), what);
}

[[nodiscard]] QCoro::Task<void> taskEditsRefreshProfile(QPointer<StateContainer> container)
{
    if (!container)
        co_return;
    MyProfileNotifier& profile = container->read(myProfileNotifierProvider);
    try {
        static_cast<void>(co_await profile.refreshProfile());
    } catch (...) {
        logCaughtFailure(taskEditsLog(), "refreshing the player profile after a task completion");
    }
    if (!container)
        co_return;
    // The public copy of the user's profile reads afresh next time.
    if (const std::optional<QString> userId = container->read(authProvider).state().signedInUserId())
        container->invalidate(playerProfileProvider(*userId));
}

[[nodiscard]] QCoro::Task<void> taskEditsRefreshCompanion(QPointer<StateContainer> container)
{
    if (!container)
        co_return;
    try {
        static_cast<void>(co_await container->read(allCompanionProvider).refreshCompanion());
    } catch (...) {
        logCaughtFailure(taskEditsLog(), "refreshing the companion after a task completion");
    }
}

[[nodiscard]] QCoro::Task<void> taskEditsRefreshWallet(QPointer<StateContainer> container)
{
    if (!container)
        co_return;
    try {
        co_await container->read(currencyProvider).refreshWallet();
    } catch (...) {
        logCaughtFailure(taskEditsLog(), "refreshing the wallet after a task completion");
    }
}

} // namespace

TaskWriteMessages TaskWriteMessages::defaults()
{
    return TaskWriteMessages{QStringLiteral("Task updated"), std::nullopt, std::nullopt};
}

TaskWriteMessages TaskWriteMessages::forStatus()
{
    return TaskWriteMessages{std::nullopt, QStringLiteral("This task changed elsewhere — reloaded. Try again."),
                             QStringLiteral("Failed to update status")};
}

TaskWriteMessages TaskWriteMessages::forPriority()
{
    return TaskWriteMessages{std::nullopt, QStringLiteral("This task changed elsewhere — reloaded."),
                             QStringLiteral("Failed to update priority")};
}

TaskEditLinks taskEditLinks(StateContainer& container)
{
    QPointer<StateContainer> guard(&container);
    TaskEditLinks links;
    links.signedInUser = [guard]() -> std::optional<User> {
        if (!guard)
            return std::nullopt;
        const AppAuthState& auth = guard->read(authProvider).state();
        return auth.isAuthenticated ? auth.user : std::nullopt;
    };
    links.refreshRewards = [guard] {
        taskEditsSpawnQuietly(taskEditsRefreshWallet(guard), "task reward wallet refresh");
        taskEditsSpawnQuietly(taskEditsRefreshCompanion(guard), "task reward companion refresh");
        taskEditsSpawnQuietly(taskEditsRefreshProfile(guard), "task reward profile refresh");
    };
    links.shareSummaryChanged = [guard](const QString& taskId) {
        if (guard)
            guard->invalidate(shareSummaryProvider(ShareResourceKey{taskId, ResourceType::Task}));
    };
    links.deleteShare = [guard](QString shareId, QString actingUserId) -> QCoro::Task<void> {
        if (!guard)
            throw BackendApiException(std::nullopt, QStringLiteral("gone"), QStringLiteral("The window is gone"));
        const std::shared_ptr<ShareService> service = guard->read(shareServiceProvider).state();
        if (!service)
            throw BackendApiException(std::nullopt, QStringLiteral("not_authenticated"),
                                      QStringLiteral("Not authenticated"));
        co_await service->deleteShare(shareId, actingUserId);
    };
    links.findStageGroup = [guard](const QString& groupKey) -> std::optional<StageGroup> {
        if (!guard)
            return std::nullopt;
        return findStageGroup(guard->read(stagesProvider).state().groupsByTeam, groupKey,
                              guard->read(activeWorkspaceTeamIdProvider).state());
    };
    links.noteTaskStage = [guard](const QString& taskId, const StageGroup& group, const QString& stage) {
        if (guard)
            guard->read(stagesProvider).noteTaskStage(taskId, group, stage);
    };
    links.setTaskStage = [guard](QString taskId, StageGroup group, QString stage) -> QCoro::Task<bool> {
        if (!guard)
            co_return false;
        const auto result =
            co_await guard->read(stagesProvider).setTaskStage(std::move(taskId), std::move(group), std::move(stage));
        co_return result.has_value();
    };
    return links;
}

std::unique_ptr<TaskWriteChain> TaskEdits::makeWriteChain()
{
    Q_ASSERT(_steps.taskService());
    QPointer<TaskNotifier> self(&_store);
    // A task whose creation is not on the server yet: its edits wait for the create.
    auto isCreating = [self](const QString& taskId) {
        if (!self || !self->isLive())
            return false;
        const TaskState& held = self->state();
        if (held.pendingCreates.contains(taskId))
            return true;
        const auto failure = held.taskSyncFailures.constFind(taskId);
        return failure != held.taskSyncFailures.constEnd() && failure->kind == TaskSyncFailureKind::create;
    };
    auto replay = [self](TaskSyncFailure failure) -> QCoro::Task<void> {
        if (self && self->isLive())
            co_await self->edits().replayFailure(std::move(failure));
    };
    auto reconcile = [self](const QString& taskId) -> QCoro::Task<void> {
        if (self && self->isLive())
            co_await self->edits().reconcileTask(taskId);
    };
    auto send = [self](const QString& taskId, const TaskPatchMap& fields,
                       const std::optional<QString>& etag) -> QCoro::Task<TaskSendOutcome> {
        if (!self || !self->isLive())
            co_return TaskSendOutcome{};
        co_return co_await self->edits().sendPatch(taskId, fields, etag);
    };
    // The store's replaceable wait, read at each retry.
    auto delay = [self](qint64 ms) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const TaskSyncFailures::Delay wait = self->edits()._steps.retryDelay();
        co_await wait(ms);
    };
    auto chain = std::make_unique<TaskWriteChain>(std::move(delay), *_steps.taskService(), std::move(isCreating),
                                                  std::move(replay), std::move(reconcile), std::move(send));
    chain->setConflictText([self](const QString& taskId) {
        return self ? taskConflictText(self->state(), taskId) : QString::fromUtf8(task_write_messages::conflict);
    });
    return chain;
}

TaskEdits::TaskEdits(TaskNotifier& store, TaskStoreSteps& steps)
    : _store(store)
    , _steps(steps)
{
}

std::function<void()> TaskEdits::listenAnnouncements(std::function<void(const QString&)> listener)
{
    const quint64 id = _nextListener++;
    _listeners.insert(id, std::move(listener));
    return [this, id, alive = _steps.alive().guard()] {
        if (alive.isAlive())
            _listeners.remove(id);
    };
}

void TaskEdits::announce(const QString& text)
{
    // A listener may stop listening while told.
    const auto listeners = _listeners;
    for (const auto& listener : listeners)
        listener(text);
}

void TaskEdits::setEditLinks(TaskEditLinks links)
{
    _editLinks = std::move(links);
}

std::optional<User> TaskEdits::signedInUser() const
{
    return _editLinks.signedInUser ? _editLinks.signedInUser() : std::nullopt;
}

void TaskEdits::stopSaveStatusTimers()
{
    for (TimerHandle& timer : _saveStatusTimers)
        timer.cancel();
    _saveStatusTimers.clear();
}

std::function<void()> TaskEdits::listenNotices(std::function<void(const TaskNotice&)> listener)
{
    const quint64 id = _nextListener++;
    _noticeListeners.insert(id, std::move(listener));
    return [this, id, alive = _steps.alive().guard()] {
        if (alive.isAlive())
            _noticeListeners.remove(id);
    };
}




QCoro::Task<TaskSendOutcome> TaskEdits::sendPatch(QString taskId, TaskPatchMap fields, std::optional<QString> etag)
{
    QPointer<TaskNotifier> self(&_store);
    if (_store.offlineWrites().queuesWritesFor(taskId)) {
        // Went offline, or an earlier write of the task is queued, while this one waited its turn:
        // it joins the queue behind them instead of going out ahead.
        TaskSendOutcome queued;
        queued.message = co_await _store.offlineWrites().queueEdit(taskId, std::move(fields), std::move(etag));
        queued.unanswered = !queued.message;
        co_return queued;
    }
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const TaskWriteScope scope = _store.writes().scope();
    std::optional<QString> journalRow;
    std::optional<QString> journalFailure;
    if (_steps.cache()) {
        TaskJournaledWrite write;
        write.operation = QString::fromLatin1(task_queue_ops::update);
        write.taskId = taskId;
        write.payload = taskPatchToJson(fields);
        write.payload["id"] = taskId.toStdString();
        write.idempotencyKey = key;
        write.etag = etag;
        _store.offlineWrites().markMadeFrom(taskId, write.payload, etag);
        try {
            journalRow = co_await _steps.cache()->journalWrite(std::move(write));
        } catch (...) {
            // Sent all the same; only a kill before the answer would lose it.
            logCaughtFailure(taskEditsLog(), "journaling a task edit");
            journalFailure = durableWriteFailureText(std::current_exception());
        }
        if (!self || !self->isLive())
            co_return TaskSendOutcome{};
    }
    TaskService& service = *_steps.taskService();
    TaskSendOutcome outcome = co_await service.sendTaskPatch(taskId, fields, etag, key);
    if (!self)
        co_return outcome;
    if (outcome.unanswered && journalRow && self->isLive() && !_store.writes().isStale(scope)) {
        // The write may have landed: it goes out again with the same key from the queue.
        _steps.cache()->releaseJournaledWrite(*journalRow);
        _store.offlineWrites().noteUnansweredWrite(taskId);
        co_return outcome;
    }
    if (outcome.unanswered && journalFailure && self->isLive() && !_store.writes().isStale(scope)) {
        // No answer and no journal row (the disk refused it): the edit stays as typed and is held
        // until the queue can take it; the task tells why.
        _store.offlineWrites().holdUnkeptEdit(taskId, fields, *journalFailure);
        _store.offlineWrites().noteBackendAway();
        co_return outcome;
    }
    // Kept nowhere to be sent again: a failure like any other.
    outcome.unanswered = false;
    // An answer settles the row: the chain records and shows a failure. Without an answer in a
    // scope that went away nothing records it, so the row stays for the next start's replay.
    const bool unsettled =
        outcome.status == TaskSendStatus::failed && !outcome.message && _store.writes().isStale(scope);
    if (journalRow && !unsettled) {
        try {
            static_cast<void>(co_await _steps.cache()->removeJournaledWrite(*journalRow));
        } catch (...) {
            logCaughtFailure(taskEditsLog(), "removing a settled task edit from the journal");
        }
        if (!self)
            co_return outcome;
    }
    // A write of a user or workspace that is gone announces nothing here.
    if (outcome.status == TaskSendStatus::ok && self->isLive() && !_store.writes().isStale(scope)) {
        announceGroupShares(taskId, outcome.groupShares);
        announceStageMoves(outcome.stageMoves);
    }
    co_return outcome;
}

QCoro::Task<bool> TaskEdits::updateTask(QString taskId, TaskPatchMap patch, std::optional<TaskPatchMap> before,
                                        TaskWriteMessages messages, bool silent)
{
    const std::optional<Task> held = _store.state().taskById(taskId);
    // Signed out: nowhere to send or queue it.
    if (!_steps.taskService())
        co_return false;
    if (!held) {
        // A page still open on a task that went meanwhile: the change goes nowhere, and its
        // person learns why, with what they typed to copy.
        tellEditOfGoneTask(taskId, canonicalTaskPatch(patch), silent);
        co_return false;
    }
    QPointer<TaskNotifier> self(&_store);
    TaskPatchMap canonical = canonicalTaskPatch(patch);
    if (taskEditsSetsDone(canonical) && !canonical.contains(QStringLiteral("completed_by"))) {
        if (const std::optional<QString> userId = _steps.signedInUserId())
            canonical.set(QStringLiteral("completed_by"), Json(userId->toStdString()));
    }
    const bool queues = _store.offlineWrites().queuesWritesFor(taskId);
    _store.offlineWrites().noteEditedCopy(*held);
    const TaskPatchMap heldBefore = taskPatchBefore(*held, canonical);
    patchLocally(taskId, canonical);

    if (queues) {
        if (std::optional<Task> local = _store.state().taskById(taskId)) {
            local->edit().isOfflinePending = true;
            _steps.replaceTask(*local);
        }
        // An edit held back by a full disk goes first, so the queue keeps the order they were typed in.
        TaskOfflineWrites& offline = _store.offlineWrites();
        TaskPatchMap queued = offline.unkeptEdit(taskId);
        for (const auto& [key, value] : canonical)
            queued.set(key, value);
        const std::optional<QString> etag = _steps.taskService() ? _steps.taskService()->etagFor(taskId) : std::nullopt;
        const std::optional<QString> failure = co_await offline.queueEdit(taskId, queued, etag);
        if (!self)
            co_return false;
        if (failure) {
            // Kept nowhere durable: the text stays as typed, the task says why, and the edit is
            // held to be queued again once the disk takes it.
            _store.offlineWrites().holdUnkeptEdit(taskId, queued, *failure);
            setSaveStatus(taskId, SaveState{SaveStatus::error, *failure});
            _store.offlineWrites().scheduleDrainRetry();
            co_return false;
        }
        _store.offlineWrites().forgetUnkeptEdit(taskId);
        co_await persistNow();
        co_return true;
    }

    setSaveStatus(taskId, SaveState{SaveStatus::saving, std::nullopt});
    const TaskPatchMap beforeMap = before.value_or(heldBefore);
    TaskWriteChain::Reapply reapply = [self, taskId](const TaskPatchMap& fields) {
        return self ? self->edits().patchLocally(taskId, fields) : TaskPatchMap{};
    };
    const TaskWriteResult result =
        co_await _store.writes().enqueueUpdate(taskId, canonical, beforeMap, reapply, silent);
    if (!self || result.scopeChanged)
        co_return result.status == TaskWriteStatus::ok;

    if (result.status == TaskWriteStatus::waiting && _store.offlineWrites().holdsUnkeptEdit(taskId)) {
        setSaveStatus(taskId, SaveState{SaveStatus::error, _store.offlineWrites().unkeptReason(taskId)});
        _store.offlineWrites().scheduleDrainRetry();
        co_return false;
    }
    if (result.status == TaskWriteStatus::waiting) {
        // No answer: the write is queued with its key and goes out when the backend answers.
        _store.offlineWrites().noteQueuedWrite(taskId);
        persist();
        co_return true;
    }
    if (result.status == TaskWriteStatus::ok) {
        adoptServerStamp(taskId, result.data);
        applyMirroredAnswer(taskId, result.task);
        setSaveStatus(taskId, SaveState{SaveStatus::saved, std::nullopt});
        persist();
        if (!silent && messages.successText)
            notify(*messages.successText);
        co_return true;
    }

    // Named before the rollback, while the store still says what the task is.
    const QString goneNow = result.gone ? taskGoneText(_store, taskId, false) : QString();
    co_await applyRollback(result.rollback);
    if (!self)
        co_return false;
    const QString fallback = QString::fromUtf8(task_write_messages::updateFailed);
    setSaveStatus(taskId, SaveState{SaveStatus::error, result.message.value_or(fallback)});
    if (result.gone) {
        // Deleted elsewhere meanwhile: what was typed is offered to copy, as nothing can take it.
        const std::optional<QString> kept = taskKeptTextOf(canonical);
        if (!silent || kept) {
            // Told once the change events already here are read: one of them may say the task
            // left the user's reach rather than was deleted.
            _store.feed().whenSettled([self, taskId, goneNow, kept] {
                if (!self || !self->isLive())
                    return;
                const bool leftReach = self->feed().leftReachAs(taskId).has_value();
                TaskNotice gone{leftReach ? taskGoneText(*self, taskId, false) : goneNow,
                                kept ? TaskNotice::kLongMs : TaskNotice::kPlainMs, {}};
                gone.keptText = kept;
                self->edits().notice(std::move(gone));
            });
        }
        co_return false;
    }
    if (!silent) {
        std::optional<QString> shown;
        switch (result.status) {
        case TaskWriteStatus::conflict:
            shown = messages.conflictText ? messages.conflictText : result.message.value_or(fallback);
            break;
        case TaskWriteStatus::denied:
        case TaskWriteStatus::unavailable:
            shown = result.message.value_or(fallback);
            break;
        default:
            shown = messages.failureText;
            break;
        }
        if (shown)
            notify(*shown);
    }
    co_return false;
}

void TaskEdits::tellEditOfGoneTask(const QString& taskId, const TaskPatchMap& fields, bool silent)
{
    const std::optional<QString> leftReach = _store.feed().leftReachAs(taskId);
    const std::optional<QString> deleted = leftReach ? std::nullopt : _store.feed().deletedElsewhereAs(taskId);
    if (!leftReach && !deleted)
        return;
    const std::optional<QString> kept = taskKeptTextOf(fields);
    if (silent && !kept)
        return;
    TaskNotice gone{leftReach ? task_write_messages::unsharedFor(*leftReach) : task_write_messages::goneFor(*deleted),
                    kept ? TaskNotice::kLongMs : TaskNotice::kPlainMs, {}};
    gone.keptText = kept;
    notice(std::move(gone));
}

TaskPatchMap TaskEdits::patchLocally(const QString& taskId, const TaskPatchMap& patch)
{
    const std::optional<Task> held = _store.state().taskById(taskId);
    if (!held)
        return {};
    TaskPatchMap before = taskPatchBefore(*held, patch);
    Task next = applyTaskPatch(*held, patch);
    next.edit().updatedAt = _steps.clock().now();
    _steps.replaceTask(next);
    return before;
}

QCoro::Task<void> TaskEdits::reconcileTask(QString taskId)
{
    QPointer<TaskNotifier> self(&_store);
    TaskService& service = *_steps.taskService();
    const std::optional<Task> fresh = co_await service.getTaskById(taskId);
    if (!fresh || !self || !self->isLive())
        co_return;
    const std::optional<Task> held = _store.state().taskById(taskId);
    _steps.replaceTask(held ? fresh->withCountsFrom(*held) : *fresh);
}

QCoro::Task<void> TaskEdits::applyRollback(std::optional<RollbackPlan> plan)
{
    if (!plan || plan->isEmpty())
        co_return;
    QPointer<TaskNotifier> self(&_store);
    if (!plan->restore.isEmpty())
        patchLocally(plan->taskId, plan->restore);
    if (plan->refetch.isEmpty())
        co_return;
    std::optional<Task> fresh;
    try {
        TaskService& service = *_steps.taskService();
        fresh = co_await service.getTaskById(plan->taskId);
    } catch (...) {
        logCaughtFailure(taskEditsLog(), "reading a task back after a failed write");
    }
    if (!fresh || !self || !self->isLive())
        co_return;
    TaskPatchMap fromServer;
    for (const QString& field : plan->refetch) {
        if (!_store.writes().writers().hasWriter(plan->taskId, field))
            fromServer.set(field, taskFieldValue(*fresh, field));
    }
    if (!fromServer.isEmpty())
        patchLocally(plan->taskId, fromServer);
}

void TaskEdits::adoptServerStamp(const QString& taskId, const std::optional<Json>& row)
{
    if (!row || !row->is_object())
        return;
    const auto stamp = row->find("updated_at");
    if (stamp == row->end() || !stamp->is_string())
        return;
    const std::optional<Instant> at = parseIsoLenient(QString::fromStdString(stamp->get<std::string>()));
    if (!at || _store.writes().hasQueuedUpdate(taskId) || !_store.writes().writers().fieldsOwned(taskId).isEmpty())
        return;
    std::optional<Task> held = _store.state().taskById(taskId);
    if (!held || (*held)->updatedAt == *at)
        return;
    held->edit().updatedAt = *at;
    _steps.replaceTask(*held);
}

void TaskEdits::applyMirroredAnswer(const QString& taskId, const std::optional<Task>& serverTask)
{
    if (!serverTask)
        return;
    const std::optional<Task> held = _store.state().taskById(taskId);
    if (!held)
        return;
    static const QStringList mirrored{QStringLiteral("title"),    QStringLiteral("description"),
                                      QStringLiteral("status"),   QStringLiteral("priority"),
                                      QStringLiteral("due_date"), QStringLiteral("completed_date"),
                                      QStringLiteral("skill_tags")};
    TaskPatchMap fromServer;
    for (const QString& field : mirrored) {
        if (!_store.writes().writers().hasWriter(taskId, field))
            fromServer.set(field, taskFieldValue(*serverTask, field));
    }
    Task next = applyTaskPatch(*held, fromServer);
    next.edit().source = (*serverTask)->source;
    if (!(next == *held))
        _steps.replaceTask(next);
}

void TaskEdits::setTaskTitleLocal(const QString& taskId, const QString& title)
{
    std::optional<Task> held = _store.state().taskById(taskId);
    if (!held || (*held)->title == title)
        return;
    held->edit().title = title;
    _steps.replaceTask(*held);
}

void TaskEdits::editBlockersLocal(const QString& taskId,
                                  const std::function<QList<Blocker>(const QList<Blocker>&)>& edit,
                                  std::optional<bool> blockedHint)
{
    std::optional<Task> held = _store.state().taskById(taskId);
    if (!held)
        return;
    const bool loaded = (*held)->blockers.has_value() || !(*held)->isBlocked;
    if (loaded) {
        const QList<Blocker> current = (*held)->blockers.value_or(QList<Blocker>{});
        const QList<Blocker> edited = edit ? edit(current) : current;
        if (edited == current && (*held)->blockers)
            return;
        held->edit().blockers = edited;
        held->edit().isBlocked = !edited.isEmpty();
        _steps.replaceTask(*held);
        return;
    }
    if (blockedHint && *blockedHint != (*held)->isBlocked) {
        held->edit().isBlocked = *blockedHint;
        _steps.replaceTask(*held);
    }
}

void TaskEdits::setSaveStatus(const QString& taskId, SaveState next)
{
    if (!_store.isLive())
        return;
    if (auto timer = _saveStatusTimers.find(taskId); timer != _saveStatusTimers.end()) {
        timer->cancel();
        _saveStatusTimers.erase(timer);
    }
    const bool saved = next.status == SaveStatus::saved;
    TaskState state = _store.state();
    state.taskSaveStatuses.insert(taskId, std::move(next));
    _steps.setTaskState(std::move(state));
    if (!saved)
        return;
    QPointer<TaskNotifier> self(&_store);
    _saveStatusTimers.insert(taskId, _steps.scheduler().singleShot(kTaskEditsSavedMs, [self, taskId] {
        if (!self)
            return;
        self->edits()._saveStatusTimers.remove(taskId);
        if (!self->isLive())
            return;
        const auto shown = self->state().taskSaveStatuses.constFind(taskId);
        if (shown == self->state().taskSaveStatuses.constEnd() || shown->status != SaveStatus::saved)
            return;
        TaskState idle = self->state();
        idle.taskSaveStatuses.remove(taskId);
        self->edits()._steps.setTaskState(std::move(idle));
    }));
}

void TaskEdits::markTaskSaving(const QString& taskId)
{
    setSaveStatus(taskId, SaveState{SaveStatus::saving, std::nullopt});
}

void TaskEdits::markTaskSaved(const QString& taskId)
{
    setSaveStatus(taskId, SaveState{SaveStatus::saved, std::nullopt});
}

void TaskEdits::failTaskSave(const QString& taskId, const QString& message)
{
    if (_steps.taskService())
        _store.writes().failures().recordSaveError(taskId, message, false);
    setSaveStatus(taskId, SaveState{SaveStatus::error, message});
}

void TaskEdits::settleRefusal(const QString& taskId, const QString& message, bool quiet)
{
    if (_steps.taskService()) {
        _store.writes().failures().clearAttempts(taskId);
        _store.writes().failures().recordSaveError(taskId, message, true);
    }
    setSaveStatus(taskId, SaveState{SaveStatus::error, message});
    if (!quiet)
        notify(message);
}

void TaskEdits::retrySyncFailure(const QString& taskId)
{
    if (_steps.taskService())
        _store.writes().failures().retry(taskId);
}

QCoro::Task<void> TaskEdits::replayFailure(TaskSyncFailure failure)
{
    switch (failure.kind) {
    case TaskSyncFailureKind::update:
        static_cast<void>(co_await updateTask(failure.taskId, failure.fields, std::nullopt,
                                              TaskWriteMessages::defaults(), true));
        break;
    case TaskSyncFailureKind::create:
        // The store's copy carries the edits made while the create was failing.
        if (failure.task)
            _store.creates().runCreate(_store.state().taskById(failure.taskId).value_or(*failure.task));
        break;
    case TaskSyncFailureKind::delete_:
        // The user's retry of a failed delete: its messages show again.
        static_cast<void>(co_await _store.trash().deleteTask(failure.taskId));
        break;
    case TaskSyncFailureKind::failed:
        break;
    }
}

void TaskEdits::notify(const QString& text)
{
    notice(TaskNotice{text, TaskNotice::kPlainMs, {}});
}

void TaskEdits::notice(TaskNotice notice)
{
    if (!_store.isLive())
        return;
    const auto listeners = _noticeListeners;
    for (const auto& listener : listeners)
        listener(notice);
}

void TaskEdits::persist()
{
    spawn(persistNow(), "caching the task list after an edit");
}

QCoro::Task<void> TaskEdits::persistNow()
{
    const std::optional<QString> userId = _steps.cacheUserId();
    if (!_steps.cache() || !userId)
        co_return;
    try {
        co_await _steps.cache()->saveTasks(_store.state().tasks, _steps.cacheScope());
    } catch (...) {
        logCaughtFailure(taskEditsLog(), "caching the task list after an edit");
    }
}

void TaskEdits::refreshRewardProviders()
{
    if (_editLinks.refreshRewards)
        _editLinks.refreshRewards();
}

void TaskEdits::fireDeferredCompleterRewards(const Task& serverTask)
{
    const std::optional<QString> userId = _steps.signedInUserId();
    if (!userId || serverTask->confirmedByUserId == *userId)
        return;
    const QString completer = serverTask->completedBy.value_or(serverTask->createdBy);
    if (completer == *userId)
        refreshRewardProviders();
}

QCoro::Task<bool> TaskEdits::updateTaskStatus(QString taskId, TaskStatus status, bool silent)
{
    QPointer<TaskNotifier> self(&_store);
    const std::optional<Task> held = _store.state().taskById(taskId);
    const bool wasDone = held && (*held)->status == TaskStatus::done;
    const bool isTeamTask = held && (*held)->teamId && !(*held)->teamId->isEmpty();
    const bool done = status == TaskStatus::done;

    TaskPatchMap patch;
    patch.set(QStringLiteral("status"), status);
    patch.set(QStringLiteral("completedDate"), done ? TaskPatchValue(_steps.clock().now()) : TaskPatchValue(Json()));
    if (done) {
        if (const std::optional<QString> userId = _steps.signedInUserId())
            patch.set(QStringLiteral("completed_by"), Json(userId->toStdString()));
    } else {
        patch.set(QStringLiteral("completed_by"), Json());
        patch.set(QStringLiteral("confirmation_state"), Json("confirmed"));
        patch.set(QStringLiteral("confirmed_by_user_id"), Json());
        patch.set(QStringLiteral("confirmed_at"), Json());
    }
    const bool updated = co_await updateTask(taskId, patch, std::nullopt, TaskWriteMessages::forStatus(), silent);
    if (!self)
        co_return updated;
    if ((wasDone && !done) || (done && !isTeamTask))
        refreshRewardProviders();
    if (updated && done && !wasDone)
        static_cast<void>(co_await _store.loadSubtasks(taskId));
    co_return updated;
}

QCoro::Task<void> TaskEdits::updateTaskPriority(QString taskId, TaskPriority priority)
{
    // Built before the await: GCC cannot take a nested braced list inside a co_await expression.
    TaskPatchMap patch{{QStringLiteral("priority"), priority}};
    static_cast<void>(co_await updateTask(taskId, std::move(patch), std::nullopt, TaskWriteMessages::forPriority()));
}

QCoro::Task<bool> TaskEdits::setSubTeamId(QString taskId, std::optional<QString> subTeamId)
{
    const Json value = subTeamId ? Json(subTeamId->toStdString()) : Json();
    TaskPatchMap patch{{QStringLiteral("sub_team_id"), value}};
    co_return co_await updateTask(taskId, std::move(patch));
}

QCoro::Task<bool> TaskEdits::assignUserToTask(QString taskId, TaskAssignment assignment)
{
    if (!_steps.taskService())
        co_return false;
    QPointer<TaskNotifier> self(&_store);
    std::optional<QList<TaskAssignment>> earlier;
    if (std::optional<Task> held = _store.state().taskById(taskId)) {
        const bool present = std::any_of((*held)->questTeam.begin(), (*held)->questTeam.end(),
                                         [&](const TaskAssignment& a) { return a.actorId == assignment.actorId; });
        if (!present) {
            earlier = (*held)->questTeam;
            held->edit().questTeam.append(assignment);
            _steps.replaceTask(*held);
        }
    }
    bool assigned = false;
    try {
        TaskService& service = *_steps.taskService();
        assigned = co_await service.assignUserToTask(assignment.actorId, assignment.assignedBy, taskId,
                                                     assignment.userAvatar.value_or(QString()),
                                                     assignment.userName.value_or(QString()));
    } catch (...) {
        logCaughtFailure(taskEditsLog(), "assigning a user to a task");
    }
    if (!assigned && earlier && self && self->isLive()) {
        if (std::optional<Task> held = _store.state().taskById(taskId)) {
            held->edit().questTeam = *earlier;
            _steps.replaceTask(*held);
        }
    }
    co_return assigned;
}

QCoro::Task<bool> TaskEdits::removeUserFromTask(QString taskId, QString userId)
{
    if (!_steps.taskService())
        co_return false;
    QPointer<TaskNotifier> self(&_store);
    std::optional<QList<TaskAssignment>> earlier;
    if (std::optional<Task> held = _store.state().taskById(taskId)) {
        const auto before = (*held)->questTeam.size();
        QList<TaskAssignment> kept = (*held)->questTeam;
        kept.removeIf([&](const TaskAssignment& a) { return a.actorId == userId; });
        if (kept.size() != before) {
            earlier = (*held)->questTeam;
            held->edit().questTeam = kept;
            _steps.replaceTask(*held);
        }
    }
    bool removed = false;
    try {
        TaskService& service = *_steps.taskService();
        removed = co_await service.removeUserFromTask(taskId, userId);
    } catch (...) {
        logCaughtFailure(taskEditsLog(), "removing a user from a task");
    }
    if (!removed && earlier && self && self->isLive()) {
        if (std::optional<Task> held = _store.state().taskById(taskId)) {
            held->edit().questTeam = *earlier;
            _steps.replaceTask(*held);
        }
    }
    co_return removed;
}

TaskAssignment TaskEdits::soleAssignment(const Task& task, const QString& userId,
                                         const std::optional<QString>& userName,
                                         const std::optional<QString>& userAvatar) const
{
    const std::optional<User> me = _editLinks.signedInUser ? _editLinks.signedInUser() : std::nullopt;
    const bool isMe = me && me->id == userId;
    TaskAssignment assignment;
    assignment.id = task->id + QLatin1Char(':') + userId;
    assignment.taskId = task->id;
    assignment.actorId = userId;
    assignment.isAdmin = false;
    assignment.assignedAt = _steps.clock().now();
    assignment.assignedBy = _store.state().currentUserId.value_or(userId);
    if (userName)
        assignment.userName = userName;
    else if (isMe)
        assignment.userName = me->displayName.trimmed().isEmpty() ? me->email : me->displayName;
    if (userAvatar)
        assignment.userAvatar = userAvatar;
    else if (isMe)
        assignment.userAvatar = me->avatarUrl;
    return assignment;
}

QCoro::Task<bool> TaskEdits::setSoleAssignee(Task task, std::optional<QString> userId, std::optional<QString> userName,
                                             std::optional<QString> userAvatar)
{
    QPointer<TaskNotifier> self(&_store);
    const QList<TaskAssignment> assignees = task->questTeam;
    if (userId) {
        const bool present = std::any_of(assignees.begin(), assignees.end(),
                                         [&](const TaskAssignment& a) { return a.actorId == *userId; });
        if (!present) {
            const bool assigned =
                co_await assignUserToTask(task->id, soleAssignment(task, *userId, userName, userAvatar));
            if (!self)
                co_return false;
            if (!assigned) {
                failTaskSave(task->id, taskEditsAssigneeFailure());
                co_return false;
            }
        }
    }
    for (const TaskAssignment& assignee : assignees) {
        if (userId && assignee.actorId == *userId)
            continue;
        const bool removed = co_await removeUserFromTask(task->id, assignee.actorId);
        if (!self)
            co_return false;
        if (!removed) {
            failTaskSave(task->id, taskEditsAssigneeFailure());
            co_return false;
        }
    }
    co_return true;
}

void TaskEdits::announceGroupShares(const QString& taskId, const QList<GroupShare>& shares)
{
    if (shares.isEmpty() || !_store.isLive())
        return;
    if (_editLinks.shareSummaryChanged)
        _editLinks.shareSummaryChanged(taskId);
    // The undo belongs to the user and workspace that made the write: after a switch it does nothing.
    const int epoch = _store.writes().epoch();
    const std::optional<QString> scopeKey = _store.writes().scopeKey();
    const QString actingUser = _steps.signedInUserId().value_or(QString());
    QPointer<TaskNotifier> self(&_store);
    for (const GroupShare& share : shares) {
        const QString name = share.name.isEmpty() ? QStringLiteral("the group") : share.name;
        const QString shareId = share.shareId;
        const TaskEditLinks links = _editLinks;
        TaskNotice message;
        message.text = QStringLiteral("Shared with ") + name + QStringLiteral(" because the task is in that group");
        message.durationMs = TaskNotice::kLongMs;
        message.undo = [self, links, epoch, scopeKey, actingUser, shareId, name,
                       taskId]() -> QCoro::Task<std::optional<QString>> {
            if (!self || !self->isLive() || self->writes().epoch() != epoch || self->writes().scopeKey() != scopeKey)
                co_return std::nullopt;
            if (!links.deleteShare)
                co_return std::nullopt;
            try {
                co_await links.deleteShare(shareId, actingUser);
            } catch (...) {
                logCaughtFailure(taskEditsLog(), "undoing a group share");
                co_return QStringLiteral("Couldn't stop sharing with ") + name;
            }
            if (self && self->isLive() && links.shareSummaryChanged)
                links.shareSummaryChanged(taskId);
            co_return std::nullopt;
        };
        notice(std::move(message));
    }
}

void TaskEdits::announceStageMoves(const QList<StageMove>& moves)
{
    if (moves.isEmpty() || !_store.isLive())
        return;
    const int epoch = _store.writes().epoch();
    const std::optional<QString> scopeKey = _store.writes().scopeKey();
    QPointer<TaskNotifier> self(&_store);
    for (const StageMove& move : moves) {
        const std::optional<StageGroup> group =
            _editLinks.findStageGroup ? _editLinks.findStageGroup(move.group) : std::nullopt;
        if (group && _editLinks.noteTaskStage)
            _editLinks.noteTaskStage(move.taskId, *group, move.toStage);
        const QString title = move.title.isEmpty() ? QStringLiteral("A task") : move.title;
        QString stage = move.toStage;
        if (group) {
            for (const StageDefinition& definition : group->stages) {
                if (definition.key == move.toStage) {
                    stage = definition.name;
                    break;
                }
            }
        }
        TaskNotice message;
        message.text = title + QStringLiteral(" moved to ") + stage;
        message.durationMs = TaskNotice::kLongMs;
        if (group) {
            const TaskEditLinks links = _editLinks;
            const StageGroup found = *group;
            const StageMove moved = move;
            message.undo = [self, links, epoch, scopeKey, found, moved, title]() -> QCoro::Task<std::optional<QString>> {
                if (!self || !self->isLive() || self->writes().epoch() != epoch
                    || self->writes().scopeKey() != scopeKey || !links.setTaskStage)
                    co_return std::nullopt;
                bool back = false;
                try {
                    back = co_await links.setTaskStage(moved.taskId, found, moved.fromStage);
                } catch (...) {
                    logCaughtFailure(taskEditsLog(), "moving a task back to its stage");
                }
                if (back)
                    co_return std::nullopt;
                co_return QStringLiteral("Couldn't move ") + title + QStringLiteral(" back.");
            };
        }
        notice(std::move(message));
    }
}

// ---- the page's unsaved text ----

} // namespace tolvik

