#include "providers/computers/execution_viewer_calls.h"

#include "providers/session/window_session_tokens.h"
#include "providers/state/state_container.h"
#include "services/computers/terminal_sessions_api.h"

#include <QPointer>

namespace tolvik {

namespace {

// The window's account now; signed out, nobody's (every call is refused).
TerminalSessionsApi viewerCallsApi(const QPointer<StateContainer>& window)
{
    AccountSession* session = window ? window->session() : nullptr;
    if (!window || !session)
        return TerminalSessionsApi(AccessTokenSource([] { return std::optional<QString>(); }));
    return TerminalSessionsApi(windowSessionTokens(*window, *session));
}

} // namespace

ExecutionViewerCalls ExecutionViewerCalls::forWindow(StateContainer& window)
{
    QPointer<StateContainer> guarded(&window);
    ExecutionViewerCalls calls;
    calls.cancel = [guarded](QString executionId) -> QCoro::Task<std::optional<TerminalExecution>> {
        const TerminalSessionsApi api = viewerCallsApi(guarded);
        co_return co_await api.cancel(std::move(executionId));
    };
    calls.timeline.events = [guarded](QString executionId, qint64 after) -> QCoro::Task<QList<ExecutionEvent>> {
        const TerminalSessionsApi api = viewerCallsApi(guarded);
        TerminalEvents events = co_await api.events(std::move(executionId), after);
        co_return events.events;
    };
    return calls;
}

} // namespace tolvik
