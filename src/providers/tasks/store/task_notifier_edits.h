#pragma once

#include "providers/tasks/store/task_store_steps.h"
#include "providers/tasks/store/task_store_types.h"

namespace tolvik {

class TaskNotifier;

// The task store's optimistic edits: shown at once, sent through the write chain, put back on
// failure, with their save indicators and notices.
class TaskEdits final
{
public:
    TaskEdits(TaskNotifier& store, TaskStoreSteps& steps);
    TaskEdits(const TaskEdits&) = delete;
    TaskEdits& operator=(const TaskEdits&) = delete;

    // Shows the edit at once and sends it through the write chain (offline: queues it).
    // True when stored: sent and accepted, or queued offline. Nothing is sent for a task the
    // store does not hold; one the change feed saw deleted or leave the user's reach tells so,
    // offering the typed text. `before`: the values to put back on failure (none: the held task's).
    [[nodiscard]] QCoro::Task<bool> updateTask(QString taskId, TaskPatchMap patch,
                                               std::optional<TaskPatchMap> before = std::nullopt,
                                               TaskWriteMessages messages = TaskWriteMessages::defaults(),
                                               bool silent = false);
    // Done adds the completer and a completion date; any other status clears them and
    // confirms the task.
    [[nodiscard]] QCoro::Task<bool> updateTaskStatus(QString taskId, TaskStatus status, bool silent = false);
    [[nodiscard]] QCoro::Task<void> updateTaskPriority(QString taskId, TaskPriority priority);
    [[nodiscard]] QCoro::Task<bool> setSubTeamId(QString taskId, std::optional<QString> subTeamId);
    // Makes `userId` the only assignee of `task`'s list (none: no assignee); stops at the
    // first failed call with "Could not change the assignee".
    [[nodiscard]] QCoro::Task<bool> setSoleAssignee(Task task, std::optional<QString> userId,
                                                    std::optional<QString> userName = std::nullopt,
                                                    std::optional<QString> userAvatar = std::nullopt);
    // Outside the write chain: shown at once, put back on failure.
    [[nodiscard]] QCoro::Task<bool> assignUserToTask(QString taskId, TaskAssignment assignment);
    [[nodiscard]] QCoro::Task<bool> removeUserFromTask(QString taskId, QString userId);
    // Local only (the editor's autosave sends it).
    void setTaskTitleLocal(const QString& taskId, const QString& title);
    // Local only (the blockers' own service sends it). `blockedHint` serves a blocked task
    // whose blockers are not loaded.
    void editBlockersLocal(const QString& taskId, const std::function<QList<Blocker>(const QList<Blocker>&)>& edit,
                           std::optional<bool> blockedHint = std::nullopt);
    // The save indicator of edits other components send themselves.
    void markTaskSaving(const QString& taskId);
    void markTaskSaved(const QString& taskId);
    void failTaskSave(const QString& taskId, const QString& message);
    // Replays the task's recorded failure now.
    void retrySyncFailure(const QString& taskId);
    void setEditLinks(TaskEditLinks links);
    // Short notices for the user ("Task restored"); the returned function stops listening.
    std::function<void()> listenAnnouncements(std::function<void(const QString& text)> listener);
    // Tells every announcement listener.
    void announce(const QString& text);
    // The store's messages, plain and with "Undo"; the returned function stops listening.
    std::function<void()> listenNotices(std::function<void(const TaskNotice& notice)> listener);
    // A plain notice of the store's callers (a child made beside the store that failed, say).
    void showNotice(const QString& text) { notify(text); }
    // A completion confirmed elsewhere: the completer's rewards follow now.
    void fireDeferredCompleterRewards(const Task& serverTask);

    // The steps the store's other parts take through the edits: save indicators, notices and
    // the journal's persistence.
    void setSaveStatus(const QString& taskId, SaveState next);
    void settleRefusal(const QString& taskId, const QString& message, bool quiet);
    void notify(const QString& text);
    void notice(TaskNotice notice);
    void persist();
    [[nodiscard]] QCoro::Task<void> persistNow();
    void announceGroupShares(const QString& taskId, const QList<GroupShare>& shares);
    // Whom the edit links say is signed in (none without links).
    std::optional<User> signedInUser() const;
    // The store's write chain with its sends, reconciles and replays wired to the edits.
    std::unique_ptr<TaskWriteChain> makeWriteChain();
    // The sign-out and rescoping: no save indicator goes on changing.
    void stopSaveStatusTimers();

private:
    TaskPatchMap patchLocally(const QString& taskId, const TaskPatchMap& patch);
    // An edit of a task the store no longer holds, told as deleted elsewhere or no longer shared
    // when the change feed saw it go so.
    void tellEditOfGoneTask(const QString& taskId, const TaskPatchMap& fields, bool silent);
    [[nodiscard]] QCoro::Task<void> reconcileTask(QString taskId);
    [[nodiscard]] QCoro::Task<void> applyRollback(std::optional<RollbackPlan> plan);
    void adoptServerStamp(const QString& taskId, const std::optional<Json>& row);
    void applyMirroredAnswer(const QString& taskId, const std::optional<Task>& serverTask);
    void refreshRewardProviders();
    [[nodiscard]] QCoro::Task<void> replayFailure(TaskSyncFailure failure);
    [[nodiscard]] QCoro::Task<TaskSendOutcome> sendPatch(QString taskId, TaskPatchMap fields,
                                                         std::optional<QString> etag);
    void announceStageMoves(const QList<StageMove>& moves);
    TaskAssignment soleAssignment(const Task& task, const QString& userId, const std::optional<QString>& userName,
                                  const std::optional<QString>& userAvatar) const;

    TaskEditLinks _editLinks;
    QMap<quint64, std::function<void(const TaskNotice&)>> _noticeListeners;
    QMap<quint64, std::function<void(const QString&)>> _listeners;
    quint64 _nextListener = 1;
    // The save indicators' timers by task id.
    QHash<QString, TimerHandle> _saveStatusTimers;

    TaskNotifier& _store;
    TaskStoreSteps& _steps;
};

} // namespace tolvik
