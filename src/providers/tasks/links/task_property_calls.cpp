#include "providers/tasks/links/task_property_calls.h"

#include "services/backend/failure_wording.h"
#include "providers/goals/goals_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/goals/goals_service.h"
#include "services/tasks/task_decisions_service.h"
#include "services/tasks/task_service.h"

#include <QPointer>

namespace tolvik {

TaskPropertyCalls TaskPropertyCalls::forWindow(StateContainer& window)
{
    QPointer<StateContainer> guarded(&window);
    TaskPropertyCalls calls;
    calls.tasksByIds = [guarded](QStringList ids) -> QCoro::Task<std::optional<QList<Task>>> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            co_return std::nullopt;
        QCoro::Task<std::optional<QList<Task>>> read = TaskService::of(*session).getTasksByIds(std::move(ids));
        co_return co_await std::move(read);
    };
    calls.searchTasksToLink = [guarded](QString query, std::optional<QString> cursor, QString excludeTaskId,
                                        std::optional<QString> teamId) -> QCoro::Task<TaskLinkSearchPage> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            throw BackendApiException::notAuthenticated();
        QCoro::Task<TaskSearchPage> read = TaskService::of(*session).searchTasksToLink(
            std::move(query), std::move(cursor), std::move(excludeTaskId), std::move(teamId));
        TaskSearchPage page = co_await std::move(read);
        co_return TaskLinkSearchPage{std::move(page.tasks), std::move(page.nextCursor)};
    };
    calls.searchGoals = [guarded](QString query, std::optional<QString> cursor,
                                  QString teamId) -> QCoro::Task<TaskLinkSearchPage> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            throw BackendApiException::notAuthenticated();
        QCoro::Task<TaskSearchPage> read =
            TaskService::of(*session).searchGoals(std::move(query), std::move(cursor), std::move(teamId));
        TaskSearchPage page = co_await std::move(read);
        co_return TaskLinkSearchPage{std::move(page.tasks), std::move(page.nextCursor)};
    };
    calls.searchTasksToPlaceUnder = [guarded](QString query, std::optional<QString> cursor, QString parentId,
                                              std::optional<QString> teamId) -> QCoro::Task<TaskLinkSearchPage> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            throw BackendApiException::notAuthenticated();
        QCoro::Task<TaskSearchPage> read = TaskService::of(*session).searchTasksToPlaceUnder(
            std::move(query), std::move(cursor), std::move(parentId), std::move(teamId));
        TaskSearchPage page = co_await std::move(read);
        co_return TaskLinkSearchPage{std::move(page.tasks), std::move(page.nextCursor)};
    };
    calls.editAttachedDocuments = [guarded](QString taskId,
                                            std::function<QStringList(const QStringList&)> edit) -> QCoro::Task<bool> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            co_return false;
        QCoro::Task<std::optional<Task>> writing =
            TaskService::of(*session).editAttachedDocuments(std::move(taskId), std::move(edit));
        const std::optional<Task> written = co_await std::move(writing);
        co_return written.has_value();
    };
    calls.decisions = [guarded](QString taskId) -> QCoro::Task<QList<TaskDecision>> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            throw BackendApiException::notAuthenticated();
        QCoro::Task<QList<TaskDecision>> read = TaskDecisionsService::of(*session).list(std::move(taskId));
        co_return co_await std::move(read);
    };
    calls.removeDecision = [guarded](QString taskId, QString decisionId) -> QCoro::Task<void> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            throw BackendApiException::notAuthenticated();
        QCoro::Task<void> removing = TaskDecisionsService::of(*session).remove(std::move(taskId), std::move(decisionId));
        co_await std::move(removing);
    };
    // The goals store makes the goal and holds it as a detail, so its page opens on it.
    calls.createGoalNow = [guarded](QString workspaceId) -> QCoro::Task<Goal> {
        if (!guarded || !sessionOf(*guarded))
            throw BackendApiException::notAuthenticated();
        std::optional<QString> teamId;
        if (!workspaceId.isEmpty())
            teamId = std::move(workspaceId);
        QCoro::Task<Goal> create = guarded->read(goalsProvider).createGoalNow(std::move(teamId));
        co_return co_await std::move(create);
    };
    // Membership is the task's parent link to the goal; the goals store shows it at once and
    // puts the children back when refused.
    calls.setChildLinked = [guarded](QString goalId, Task task, bool linked,
                                     QString goalTitle) -> QCoro::Task<std::optional<QString>> {
        // A closed window shows nothing.
        if (!guarded)
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> link =
            guarded->read(goalsProvider).setChildLinked(std::move(goalId), std::move(task), linked, goalTitle);
        co_return co_await std::move(link);
    };
    return calls;
}

bool TaskPropertyCalls::failedOffline(const std::exception& error)
{
    return isConnectivityError(error);
}

} // namespace tolvik
