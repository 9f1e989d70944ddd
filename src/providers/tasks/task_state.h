#pragma once

#include "models/tasks/task.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class AccountSlots;

struct TaskState
{
    // In the order they were first put.
    QList<Task> tasks;

    // The workspace's tasks that are neither deleted nor templates, most
    // recently changed first (tasks without a change time last), at most `count`.
    QList<Task> recentLive(const QString& teamId, int count) const;
    bool operator==(const TaskState&) const = default;
};

// The window's loaded tasks. The tasks feature puts what it reads from the
// backend; the account's tasks are dropped when it signs out.
class TaskNotifier final : public StateNotifier<TaskState>
{
public:
    // `slots` none: the process's.
    explicit TaskNotifier(AccountSlots* slots = nullptr);
    ~TaskNotifier() override;

    // Replaces the tasks of the same id, appends the others.
    void put(const QList<Task>& tasks);
    void remove(const QString& taskId);
    void clear();

protected:
    void onDispose() override;

private:
    std::function<void()> _removeReset;
};

extern const Provider<TaskNotifier> taskProvider;

} // namespace tolvik
