#include "providers/tasks/list/duplicate_tasks_provider.h"

#include "providers/tasks/store/task_notifier.h"

namespace tolvik {

namespace {

// The store's task list, equal only to the very same list: a task edited in any field (the trash
// mark included, which Task's equality leaves out) gives a new list.
struct DuplicateTaskSource
{
    QList<Task> tasks;
    bool operator==(const DuplicateTaskSource& other) const
    {
        return tasks.size() == other.tasks.size() && tasks.constData() == other.tasks.constData();
    }
};

const Computed<DuplicateTaskSource> duplicateTaskSourceProvider{
    "duplicateTaskSourceProvider", [](Watch& w) { return DuplicateTaskSource{w.watch(taskProvider).tasks}; }};

} // namespace

const Computed<QList<DuplicateTaskGroup>> duplicateTaskGroupsProvider{
    "duplicateTaskGroupsProvider",
    [](Watch& w) { return findDuplicateTaskGroups(w.watch(duplicateTaskSourceProvider).tasks); }};

} // namespace tolvik
