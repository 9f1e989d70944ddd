#include "providers/agents/pending_agent_turns_notifier.h"

#include "providers/state/state_container.h"
#include "services/api/api_service.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

void PendingAgentTurnsNotifier::clear()
{
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
    setState(PendingAgentTurnsState{});
}

namespace {

constexpr qint64 kRestoredAgentTurnMs = 20'000;

QString pendingAgentTurnTimerKey(const QString& roomId, const QString& agentId)
{
    return roomId + QLatin1Char('\n') + agentId;
}

} // namespace

void PendingAgentTurnsNotifier::expireLater(const QString& roomId, const QString& agentId, qint64 delayMs)
{
    const QString key = pendingAgentTurnTimerKey(roomId, agentId);
    _timers[key].cancel();
    _timers[key] = Scheduler::instance().singleShot(delayMs, [this, roomId, agentId, key] {
        _timers.remove(key);
        PendingAgentTurnsState next = state();
        auto turns = next.find(roomId);
        if (turns == next.end())
            return;
        turns->removeIf([&agentId](const PendingAgentTurn& turn) { return turn.agentId == agentId; });
        if (turns->isEmpty())
            next.erase(turns);
        setState(std::move(next));
    });
}

void PendingAgentTurnsNotifier::expect(const QString& roomId, const PendingAgentTurn& turn, qint64 lifetimeMs)
{
    PendingAgentTurnsState next = state();
    QList<PendingAgentTurn>& turns = next[roomId];
    turns.removeIf([&turn](const PendingAgentTurn& t) { return t.agentId == turn.agentId; });
    turns.append(turn);
    setState(std::move(next));
    expireLater(roomId, turn.agentId, lifetimeMs);
}

QCoro::Task<void> PendingAgentTurnsNotifier::stopAll(QString roomId, std::function<QCoro::Task<bool>(QString)> stopper)
{
    const QList<PendingAgentTurn> dropped = state().value(roomId);
    for (const PendingAgentTurn& turn : dropped)
        _timers.take(pendingAgentTurnTimerKey(roomId, turn.agentId)).cancel();
    if (!dropped.isEmpty()) {
        PendingAgentTurnsState next = state();
        next.remove(roomId);
        setState(std::move(next));
    }
    const std::shared_ptr<bool> alive = _alive;
    bool stopped = false;
    std::exception_ptr error;
    try {
        if (stopper)
            stopped = co_await stopper(roomId);
        else
            stopped = co_await ApiService::instance().stopRoomAgents(roomId);
    } catch (...) {
        error = std::current_exception();
    }
    if (stopped)
        co_return;
    if (*alive && !dropped.isEmpty()) {
        PendingAgentTurnsState next = state();
        QList<PendingAgentTurn>& turns = next[roomId];
        for (const PendingAgentTurn& turn : dropped) {
            if (!turns.contains(turn))
                turns.append(turn);
            expireLater(roomId, turn.agentId, kRestoredAgentTurnMs);
        }
        setState(std::move(next));
    }
    if (error)
        std::rethrow_exception(error);
    throw std::runtime_error("The agents were not stopped.");
}

std::function<void()> PendingAgentTurnsNotifier::listenDeclineNotices(std::function<void(const QString&)> listener)
{
    const quint64 id = _nextDeclineListener++;
    _declineListeners.insert(id, std::move(listener));
    QPointer<PendingAgentTurnsNotifier> self(this);
    return [self, id] {
        if (self)
            self->_declineListeners.remove(id);
    };
}

void PendingAgentTurnsNotifier::announceDecline(const QString& text)
{
    // A copy: a listener may stop listening while it runs.
    const auto listeners = _declineListeners;
    for (const auto& listener : listeners)
        listener(text);
}

void PendingAgentTurnsNotifier::onDispose()
{
    *_alive = false;
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
}

const Provider<PendingAgentTurnsNotifier> pendingAgentTurnsProvider{
    "pendingAgentTurnsProvider", [](StateContainer&) { return std::make_unique<PendingAgentTurnsNotifier>(); }};

} // namespace tolvik
