#include "providers/tasks/task_property_calls.h"

#include "providers/goals/goals_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/goals/goals_service.h"
#include "services/tasks/task_service.h"

#include <QPointer>
#include <QUuid>

namespace tolvik {

QString goalLinkFailureMessage(bool linked, const QString& goalTitle)
{
    const QString title = goalTitle.trimmed().isEmpty() ? QStringLiteral("Untitled goal") : goalTitle;
    return (linked ? QStringLiteral("Couldn't add this task to \u201C%1\u201D.")
                   : QStringLiteral("Couldn't remove this task from \u201C%1\u201D."))
        .arg(title);
}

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
    // The least form of the goals store's creation: the goal is made on the server and held as
    // a detail, so its page opens on it.
    calls.createGoalNow = [guarded](QString workspaceId) -> QCoro::Task<Goal> {
        if (!guarded || !sessionOf(*guarded))
            throw BackendApiException::notAuthenticated();
        GoalsService* service = guarded->read(goalsServiceProvider).state();
        QCoro::Task<Goal> create =
            service->createGoal(QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(workspaceId));
        Goal goal = co_await std::move(create);
        if (guarded)
            guarded->read(goalsProvider).putDetail(goal);
        co_return goal;
    };
    // Membership is the task's parent link to the goal, written through the hierarchy move.
    calls.setChildLinked = [guarded](QString goalId, Task task, bool linked,
                                     QString goalTitle) -> QCoro::Task<std::optional<QString>> {
        if (!guarded)
            co_return goalLinkFailureMessage(linked, goalTitle);
        TaskMoveOptions options;
        options.add = linked;
        options.remove = !linked;
        options.silent = true;
        if (linked)
            options.targetLink = TaskParentLink{goalId, goalTitle, TaskPlanningRole::goal, std::nullopt, std::nullopt};
        const std::optional<QString> source = linked ? std::nullopt : std::optional<QString>(goalId);
        const std::optional<QString> target = linked ? std::optional<QString>(goalId) : std::nullopt;
        QCoro::Task<bool> move = guarded->read(taskProvider).moveHierarchy(task->id, source, target, options);
        const bool moved = co_await std::move(move);
        if (moved)
            co_return std::nullopt;
        co_return goalLinkFailureMessage(linked, goalTitle);
    };
    return calls;
}

} // namespace tolvik
