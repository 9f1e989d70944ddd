#include "providers/computers/run_threads_of.h"

#include "providers/session/session_services.h"

namespace tolvik {

RunThreads runThreadsOf(StateContainer& container)
{
    AccountSession* session = container.session();
    if (!session)
        return RunThreads(std::nullopt, TerminalSessionsApi(AccessTokenSource()), nullptr);
    RunThreadCache& cache = sessionService<RunThreadCache>(*session, [](AccountSession& owner) {
        return std::make_unique<RunThreadCache>(owner.process().preferences);
    });
    return RunThreads(session->userId(), TerminalSessionsApi(session->credentials().currentToken), &cache);
}

} // namespace tolvik
