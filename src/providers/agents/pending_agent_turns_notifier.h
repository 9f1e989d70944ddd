#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

// An agent reply the room expects after a send, shown until it arrives or its time runs out.
struct PendingAgentTurn
{
    QString agentId;
    QString triggerMessageId;
    Instant openedAt;

    bool operator==(const PendingAgentTurn&) const = default;
};

// Pending agent turns per room id.
using PendingAgentTurnsState = QMap<QString, QList<PendingAgentTurn>>;

class PendingAgentTurnsNotifier final : public StateNotifier<PendingAgentTurnsState>
{
public:
    PendingAgentTurnsNotifier() : StateNotifier(PendingAgentTurnsState{}) {}

    // Cancels every turn's timer and forgets every turn.
    void clear();

    // Expects `turn` in the room until its reply arrives or `lifetimeMs` passes.
    void expect(const QString& roomId, const PendingAgentTurn& turn, qint64 lifetimeMs);

    // Drops the room's turns at once and asks the backend to stop the room's
    // agents (`stopper`; none: ApiService). A refusal or error puts the turns
    // back, each expiring again after 20 s, and fails the call.
    [[nodiscard]] QCoro::Task<void> stopAll(QString roomId,
                                            std::function<QCoro::Task<bool>(QString roomId)> stopper = {});
    // Notices of agents declining a turn (an agent's name and " can't answer
    // right now."); the returned function stops listening.
    std::function<void()> listenDeclineNotices(std::function<void(const QString& text)> listener);
    void announceDecline(const QString& text);

protected:
    void onDispose() override;

private:
    void expireLater(const QString& roomId, const QString& agentId, qint64 delayMs);

    QHash<QString, TimerHandle> _timers; // by room id and agent id
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QMap<quint64, std::function<void(const QString&)>> _declineListeners;
    quint64 _nextDeclineListener = 1;
};

extern const Provider<PendingAgentTurnsNotifier> pendingAgentTurnsProvider;

} // namespace tolvik
