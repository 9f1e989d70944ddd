#pragma once

#include "models/tasks/list/apply_group.h"

#include <functional>
#include <optional>

namespace tolvik {

class TaskNotifier;

// A drop onto a group, written through the window's task store; each write answers whether
// the store kept it.
class TaskStoreGroupWrites final : public TaskGroupWrites
{
public:
    TaskStoreGroupWrites(TaskNotifier& store, std::function<std::optional<QString>()> signedInUserId);

    std::optional<QString> signedInUserId() const override;
    QCoro::Task<bool> updateTaskStatus(QString taskId, TaskStatus status) override;
    QCoro::Task<bool> updateTaskPriority(QString taskId, TaskPriority priority) override;
    QCoro::Task<bool> setSubTeamId(QString taskId, std::optional<QString> teamId) override;
    QCoro::Task<bool> moveHierarchy(QString taskId, std::optional<QString> fromParentId,
                                    std::optional<QString> toParentId) override;
    QCoro::Task<bool> setSoleAssignee(Task task, std::optional<QString> userId, std::optional<QString> userName,
                                      std::optional<QString> userAvatar) override;

private:
    TaskNotifier& _store;
    std::function<std::optional<QString>()> _signedInUserId;
};

} // namespace tolvik
