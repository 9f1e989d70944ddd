#include "providers/agents/pending_agent_turns_notifier.h"

#include "providers/state/state_container.h"

#include <QPointer>

namespace tolvik {

void PendingAgentTurnsNotifier::clear()
{
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
    setState(PendingAgentTurnsState{});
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
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
}

const Provider<PendingAgentTurnsNotifier> pendingAgentTurnsProvider{
    "pendingAgentTurnsProvider", [](StateContainer&) { return std::make_unique<PendingAgentTurnsNotifier>(); }};

} // namespace tolvik
