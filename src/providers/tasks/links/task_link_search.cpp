#include "providers/tasks/links/task_link_search.h"

#include "models/tasks/records/task.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/tasks/task_service.h"

namespace tolvik {

TaskLinkTaskSearch taskLinkTaskSearchOf(StateContainer& window)
{
    QPointer<StateContainer> guarded(&window);
    return [guarded](QString query, int limit) -> QCoro::Task<std::optional<QList<Task>>> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            co_return std::nullopt;
        QCoro::Task<std::optional<QList<Task>>> found = TaskService::of(*session).findTasks(std::move(query), limit);
        co_return co_await std::move(found);
    };
}

} // namespace tolvik
