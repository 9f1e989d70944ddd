#include "providers/tasks/task_mirrors.h"

namespace tolvik {

std::optional<TaskMirrorRecord> TaskMirrorsNotifier::taskById(const QString& taskId) const
{
    const auto found = state().constFind(taskId);
    if (found == state().cend())
        return std::nullopt;
    return *found;
}

void TaskMirrorsNotifier::put(const QString& taskId, TaskMirrorRecord record)
{
    QHash<QString, TaskMirrorRecord> tasks = state();
    tasks.insert(taskId, std::move(record));
    setState(std::move(tasks));
}

void TaskMirrorsNotifier::loadTaskDetail(const QString& taskId)
{
    if (_loader)
        _loader(taskId);
}

const Provider<TaskMirrorsNotifier> taskMirrorsProvider{
    "taskMirrorsProvider", [](StateContainer&) { return std::make_unique<TaskMirrorsNotifier>(); }};

} // namespace tolvik
