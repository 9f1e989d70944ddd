#include "providers/cycles/cycles_state.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/workspace_notifier.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

const QLoggingCategory& cyclesStateLog()
{
    return logCategory("cycles.state");
}

} // namespace

CyclesNotifier::CyclesNotifier(StateContainer& container) : StateNotifier(CyclesState{}), _container(&container)
{
    listen(container.read(activeWorkspaceTeamIdProvider), this,
           [this](const std::optional<QString>&) { spawn(reload(), "cycles.read"); }, true);
}

QCoro::Task<void> CyclesNotifier::reload()
{
    QPointer<CyclesNotifier> self(this);
    const quint64 generation = ++_generation;
    const std::optional<QString> teamId = _container->read(activeWorkspaceTeamIdProvider).state();
    AccountSession* session = sessionOf(*_container);
    if (!teamId || teamId->isEmpty() || !session) {
        setState(CyclesState{teamId, QList<Cycle>(), std::nullopt});
        co_return;
    }
    if (state().teamId != teamId)
        setState(CyclesState{teamId, std::nullopt, std::nullopt});
    const CycleService service(session->credentials().currentToken);
    QList<Cycle> cycles = co_await service.getCycles(*teamId);
    std::optional<CycleSettings> settings = co_await service.getCycleSettings(*teamId);
    if (!self || self->isDisposed() || generation != _generation)
        co_return; // a later read (another workspace) owns the state
    setState(CyclesState{teamId, std::move(cycles), std::move(settings)});
}

const Provider<CyclesNotifier> cyclesProvider{"cyclesProvider", [](StateContainer& container) {
    // Read as a dependency: the next account gets its own.
    sessionOrNoAccount(container);
    return std::make_unique<CyclesNotifier>(container);
}};

const Computed<bool> cyclesShownProvider{"cyclesShownProvider", [](Watch& w) {
    const CyclesState& cycles = w.watch(cyclesProvider);
    return !cycles.settings || cycles.settings->enabled;
}};

QCoro::Task<bool> moveTasksToCycle(StateContainer& state, QStringList taskIds, std::optional<QString> currentCycleId,
                                   std::optional<QString> chosen)
{
    if (chosen == currentCycleId)
        co_return true;
    QPointer<StateContainer> guard(&state);
    AccountSession* session = sessionOf(state);
    if (!session)
        co_return false;
    const CycleService service(session->credentials().currentToken);
    try {
        if (currentCycleId) {
            for (const QString& taskId : taskIds)
                co_await service.removeTaskFromCycle(*currentCycleId, taskId);
        }
        if (chosen)
            co_await service.addTasksToCycle(*chosen, taskIds);
    } catch (...) {
        logCaughtFailure(cyclesStateLog(), "moving tasks to a cycle", QtInfoMsg);
        if (guard)
            spawn(guard->read(cyclesProvider).reload(), "cycles.read");
        co_return false;
    }
    if (guard)
        spawn(guard->read(cyclesProvider).reload(), "cycles.read");
    co_return true;
}

} // namespace tolvik
