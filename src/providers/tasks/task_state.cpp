#include "providers/tasks/task_state.h"

#include "services/account/account_cleanup.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace tolvik {

QList<Task> TaskState::recentLive(const QString& teamId, int count) const
{
    QList<Task> recent;
    for (const Task& task : tasks) {
        if (task.teamId == teamId && !task.deletedAt && !task.isTemplate)
            recent.append(task);
    }
    std::stable_sort(recent.begin(), recent.end(), [](const Task& a, const Task& b) {
        if (a.updatedAt && b.updatedAt)
            return *a.updatedAt > *b.updatedAt;
        return a.updatedAt.has_value() && !b.updatedAt.has_value();
    });
    if (recent.size() > count)
        recent.resize(std::max(count, 0));
    return recent;
}

TaskNotifier::TaskNotifier(AccountSlots* slots) : StateNotifier(TaskState{})
{
    QPointer<TaskNotifier> self(this);
    AccountSlots& target = slots ? *slots : AccountSlots::instance();
    _removeReset = target.add(AccountSlot::UserCacheClear, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            self->clear();
        co_return;
    });
}

TaskNotifier::~TaskNotifier()
{
    if (!isDisposed())
        dispose();
}

void TaskNotifier::onDispose()
{
    if (auto remove = std::exchange(_removeReset, nullptr))
        remove();
}

void TaskNotifier::put(const QList<Task>& tasks)
{
    TaskState next = state();
    for (const Task& task : tasks) {
        const auto same = std::find_if(next.tasks.begin(), next.tasks.end(),
                                       [&task](const Task& held) { return held.id == task.id; });
        if (same != next.tasks.end())
            *same = task;
        else
            next.tasks.append(task);
    }
    setState(std::move(next));
}

void TaskNotifier::remove(const QString& taskId)
{
    TaskState next = state();
    next.tasks.removeIf([&taskId](const Task& task) { return task.id == taskId; });
    setState(std::move(next));
}

void TaskNotifier::clear()
{
    setState(TaskState{});
}

const Provider<TaskNotifier> taskProvider{"taskProvider",
                                          [](StateContainer&) { return std::make_unique<TaskNotifier>(); }};

} // namespace tolvik
