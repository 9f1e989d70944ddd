#include "providers/tasks/store/create_task_and_open.h"

#include "core/links/internal_links.h"
#include "models/tasks/records/title_focus.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/store/task_notifier.h"

#include <utility>

namespace tolvik {

QCoro::Task<std::optional<QString>> createTaskAndOpen(TaskOpenView view, StateContainer& state,
                                                      CreateTaskAndOpenOptions options)
{
    QPointer<StateContainer> guard(&state);
    std::optional<QString> id;
    if (lensConfig(options.lens).source == TaskLensSource::templates) {
        id = co_await state.read(taskProvider).creates().createTemplate();
    } else {
        OptimisticTaskOptions create;
        create.status = options.status.value_or(TaskStatus::todo);
        create.priority = options.priority.value_or(TaskPriority::none);
        create.subTeamId = std::move(options.subTeamId);
        create.assignees = std::move(options.assignees);
        id = state.read(taskProvider).creates().createTaskOptimistic(std::move(options.parentIds), std::move(create));
    }
    if (!id || !guard || !view.caller)
        co_return std::nullopt;
    TaskNotifier& store = guard->read(taskProvider);
    store.view().setFiltersOpen(false);
    store.view().setFiltersSheetOpen(false);
    pendingTitleFocus(*guard).put(*id);
    if (view.go)
        view.go(taskRoute(*id));
    co_return id;
}

} // namespace tolvik
