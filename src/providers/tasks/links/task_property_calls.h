#pragma once

#include "models/goals/goal.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_decision.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// One page of a link search: the tasks found and the next page's cursor.
struct TaskLinkSearchPage
{
    QList<Task> tasks;
    std::optional<QString> nextCursor;
};

// What the task page's property controls ask of the account: linked tasks' titles, the link
// searches and goal membership. forWindow reads the window's account at each call (signed out,
// reads answer none and writes fail); tests hand in their own.
struct TaskPropertyCalls
{
    // None when a batch failed; ids the server does not return are left out.
    std::function<QCoro::Task<std::optional<QList<Task>>>(QStringList ids)> tasksByIds;
    std::function<QCoro::Task<TaskLinkSearchPage>(QString query, std::optional<QString> cursor, QString excludeTaskId,
                                                 std::optional<QString> teamId)>
        searchTasksToLink;
    std::function<QCoro::Task<TaskLinkSearchPage>(QString query, std::optional<QString> cursor, QString teamId)>
        searchGoals;
    // Tasks that may be placed under `parentId`.
    std::function<QCoro::Task<TaskLinkSearchPage>(QString query, std::optional<QString> cursor, QString parentId,
                                                 std::optional<QString> teamId)>
        searchTasksToPlaceUnder;
    // Edits the task's attached document ids (read, edit, write; retried on a concurrent write).
    // False when it could not be read or written, or signed out.
    std::function<QCoro::Task<bool>(QString taskId, std::function<QStringList(const QStringList&)> edit)>
        editAttachedDocuments;
    // A goal titled "New goal" in the workspace; failures are thrown.
    std::function<QCoro::Task<Goal>(QString workspaceId)> createGoalNow;
    // Adds or removes the task's parent link to the goal; the message to show when refused.
    std::function<QCoro::Task<std::optional<QString>>(QString goalId, Task task, bool linked, QString goalTitle)>
        setChildLinked;

    // The task's recorded decisions, and the removal of one; failures are thrown, and so is a
    // call while signed out.
    std::function<QCoro::Task<QList<TaskDecision>>(QString taskId)> decisions;
    std::function<QCoro::Task<void>(QString taskId, QString decisionId)> removeDecision;

    static TaskPropertyCalls forWindow(StateContainer& window);
    // A call that failed for want of a connection (offline, the backend away), not a refusal.
    static bool failedOffline(const std::exception& error);
};

} // namespace tolvik
