#include "providers/tasks/store/task_template_apply.h"

#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/tasks/task_service.h"

namespace tolvik {

QCoro::Task<std::optional<QString>> applyTaskTemplateIn(StateContainer& state, QString templateId)
{
    AccountSession* session = state.session();
    if (!session)
        co_return std::nullopt;
    co_return co_await TaskService::of(*session).applyTemplate(std::move(templateId));
}

} // namespace tolvik
