#include "providers/agents/agent_task_summary.h"

#include "providers/agents/agent_task_list_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/agents/agent_task_service.h"
#include "services/auth_http/send_withheld_exception.h"

namespace tolvik {

QCoro::Task<Json> agentTaskSummaryFor(QPointer<StateContainer> state, QString taskId)
{
    // The task service holder has a client even signed out; nobody signed in means nobody to ask as.
    AgentTaskService* service =
        state && sessionOf(*state) ? state->read(agentTaskServiceProvider).state() : nullptr;
    if (!service)
        throw NotSignedInException();
    co_return co_await service->getTaskSummary(std::move(taskId));
}

} // namespace tolvik
