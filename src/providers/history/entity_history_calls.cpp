#include "providers/history/entity_history_calls.h"

#include "providers/session/window_session_tokens.h"
#include "providers/state/state_container.h"
#include "services/entities/entity_history_service.h"

#include <QPointer>

namespace tolvik {
namespace {

// The window's account now; signed out, nobody's (the service then sends nothing).
EntityHistoryService historyServiceOf(const QPointer<StateContainer>& window)
{
    AccountSession* session = window ? window->session() : nullptr;
    if (!window || !session)
        return EntityHistoryService(AccessTokenSource([] { return std::optional<QString>(); }));
    return EntityHistoryService(windowSessionTokens(*window, *session));
}

} // namespace

EntityHistoryCalls EntityHistoryCalls::forWindow(StateContainer& window)
{
    QPointer<StateContainer> guarded(&window);
    EntityHistoryCalls calls;
    calls.history = [guarded](QString entityKey) -> QCoro::Task<QList<HistoryEntry>> {
        const EntityHistoryService service = historyServiceOf(guarded);
        co_return co_await service.getHistory(std::move(entityKey));
    };
    calls.restore = [guarded](QString entityKey, qint64 versionNumber) -> QCoro::Task<bool> {
        const EntityHistoryService service = historyServiceOf(guarded);
        co_return co_await service.restoreVersion(std::move(entityKey), versionNumber);
    };
    return calls;
}

} // namespace tolvik
