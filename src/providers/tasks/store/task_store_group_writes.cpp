#include "providers/tasks/store/task_store_group_writes.h"

#include "providers/tasks/store/task_notifier.h"

#include <utility>

namespace tolvik {

TaskStoreGroupWrites::TaskStoreGroupWrites(TaskNotifier& store, std::function<std::optional<QString>()> signedInUserId)
    : _store(store)
    , _signedInUserId(std::move(signedInUserId))
{
}

std::optional<QString> TaskStoreGroupWrites::signedInUserId() const
{
    return _signedInUserId ? _signedInUserId() : std::nullopt;
}

QCoro::Task<bool> TaskStoreGroupWrites::updateTaskStatus(QString taskId, TaskStatus status)
{
    co_return co_await _store.edits().updateTaskStatus(std::move(taskId), status);
}

QCoro::Task<bool> TaskStoreGroupWrites::updateTaskPriority(QString taskId, TaskPriority priority)
{
    // The store's own priority call keeps its answer to itself; a drop needs it.
    // Built before the await: GCC cannot take a nested braced list inside a co_await expression.
    TaskPatchMap patch{{QStringLiteral("priority"), priority}};
    co_return co_await _store.edits().updateTask(std::move(taskId), std::move(patch), std::nullopt,
                                                 TaskWriteMessages::forPriority());
}

QCoro::Task<bool> TaskStoreGroupWrites::setSubTeamId(QString taskId, std::optional<QString> teamId)
{
    co_return co_await _store.edits().setSubTeamId(std::move(taskId), std::move(teamId));
}

QCoro::Task<bool> TaskStoreGroupWrites::moveHierarchy(QString taskId, std::optional<QString> fromParentId,
                                                      std::optional<QString> toParentId)
{
    TaskMoveOptions options;
    co_return co_await _store.moves().moveHierarchy(std::move(taskId), std::move(fromParentId), std::move(toParentId),
                                                    std::move(options));
}

QCoro::Task<bool> TaskStoreGroupWrites::setSoleAssignee(Task task, std::optional<QString> userId,
                                                        std::optional<QString> userName,
                                                        std::optional<QString> userAvatar)
{
    co_return co_await _store.edits().setSoleAssignee(std::move(task), std::move(userId), std::move(userName),
                                                      std::move(userAvatar));
}

} // namespace tolvik
