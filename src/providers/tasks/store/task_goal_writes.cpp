#include "providers/goals/goals_notifier.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/session/account_session.h"
#include "services/tasks/task_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

// The goals holder's two task writes: they go through the task store, which also follows goals
// (task_following), so they are defined here, beside the store, and declared with the holder.
namespace tolvik {

namespace {

QCoro::Task<std::optional<QString>> taskGoalRename(QPointer<StateContainer> window, QString goalId, QString title)
{
    const QString refused = QStringLiteral("Couldn't rename the goal.");
    if (!window)
        co_return refused;
    TaskPatchMap patch;
    patch.set(QStringLiteral("title"), title);
    TaskNotifier& tasks = window->read(taskProvider);
    bool held = false;
    for (const Task& task : tasks.state().tasks) {
        if (task->id == goalId) {
            held = true;
            break;
        }
    }
    if (held) {
        auto update =
            tasks.edits().updateTask(goalId, std::move(patch), std::nullopt, TaskWriteMessages::defaults(), true);
        const bool saved = co_await std::move(update);
        co_return saved ? std::nullopt : std::optional<QString>(refused);
    }
    AccountSession* session = sessionOf(*window);
    if (!session)
        co_return refused;
    auto send = TaskService::of(*session).sendTaskPatch(goalId, std::move(patch), std::nullopt);
    const TaskSendOutcome outcome = co_await std::move(send);
    if (outcome.status == TaskSendStatus::ok)
        co_return std::nullopt;
    co_return outcome.message && !outcome.message->isEmpty() ? *outcome.message : refused;
}

QCoro::Task<Task> taskGoalLink(QPointer<StateContainer> window, QString taskId, QString goalId,
                                std::optional<TaskParentLink> link, bool linked)
{
    if (!window)
        throw GoalLinkRefused();
    const std::optional<QString> source = linked ? std::nullopt : std::optional<QString>(goalId);
    const std::optional<QString> target = linked ? std::optional<QString>(goalId) : std::nullopt;
    TaskNotifier& tasks = window->read(taskProvider);
    if (tasks.moves().holdsTask(taskId)) {
        TaskMoveOptions options;
        options.add = linked;
        options.remove = !linked;
        options.silent = true;
        options.targetLink = std::move(link);
        auto move = tasks.moves().moveHierarchy(taskId, source, target, std::move(options));
        const bool moved = co_await std::move(move);
        if (moved && window) {
            if (std::optional<Task> task = window->read(taskProvider).state().taskById(taskId))
                co_return *task;
        }
        throw GoalLinkRefused();
    }
    AccountSession* session = sessionOf(*window);
    if (!session)
        throw GoalLinkRefused();
    auto update = TaskService::of(*session).updateHierarchy(taskId, source, target, linked, !linked);
    const std::optional<Task> moved = co_await std::move(update);
    if (!moved)
        throw GoalLinkRefused();
    if (window) {
        TaskNotifier& store = window->read(taskProvider);
        if (store.state().subtasksByParent.contains(goalId))
            spawn(store.loadSubtasks(goalId), "reloading a goal's subtasks");
    }
    co_return *moved;
}

} // namespace

GoalRenamer goalRenamerFor(StateContainer& container)
{
    QPointer<StateContainer> window(&container);
    return [window](QString goalId, QString title) { return taskGoalRename(window, std::move(goalId), std::move(title)); };
}

GoalChildLinker goalChildLinkerFor(StateContainer& container)
{
    QPointer<StateContainer> window(&container);
    return [window](QString taskId, QString goalId, std::optional<TaskParentLink> goal, bool linked) {
        return taskGoalLink(window, std::move(taskId), std::move(goalId), std::move(goal), linked);
    };
}

} // namespace tolvik
