#include "providers/tasks/links/task_link_hooks.h"

#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

namespace {

// Selects the held task; one not held yet is read first, then selected when it came.
QCoro::Task<void> taskLinkSelectRead(QPointer<TaskNotifier> store, QString taskId)
{
    if (!store)
        co_return;
    const std::optional<Task> read = co_await store->loadTaskDetail(taskId);
    if (read && store && !store->isDisposed())
        store->selectTask(read);
}

} // namespace

const Provider<TaskLinkHooksHolder> taskLinkHooksProvider{"taskLinkHooksProvider", [](StateContainer& container) {
    auto holder = std::make_unique<TaskLinkHooksHolder>();
    // The container outlives its holders; the store is read at each call, so an account switch
    // answers from the next account's store.
    StateContainer* state = &container;
    TaskLinkHooks& hooks = holder->hooks();
    hooks.isLoaded = [state](const QString& taskId) { return state->read(taskProvider).state().taskById(taskId).has_value(); };
    hooks.selectedTaskId = [state]() -> std::optional<QString> {
        const std::optional<Task>& selected = state->read(taskProvider).state().selectedTask;
        return selected ? std::optional<QString>((*selected)->id) : std::nullopt;
    };
    hooks.selectTask = [state](const std::optional<QString>& taskId) {
        TaskNotifier& store = state->read(taskProvider);
        if (!taskId) {
            store.selectTask(std::nullopt);
            return;
        }
        if (std::optional<Task> held = store.state().taskById(*taskId)) {
            store.selectTask(std::move(held));
            return;
        }
        spawn(taskLinkSelectRead(QPointer<TaskNotifier>(&store), *taskId), "tasks.link.select");
    };
    hooks.loadTasks = [state](bool force) -> QCoro::Task<void> {
        QPointer<TaskNotifier> store(&state->read(taskProvider));
        static_cast<void>(co_await store->list().loadTasks(force));
    };
    return holder;
}};

} // namespace tolvik
