#pragma once

#include "models/agent_turns/pending_agent_turn.h"
#include "models/chat/rooms/chat_participant.h"
#include "providers/state/computed.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class MessageMention;
struct ChatMessage;
struct ChatRoom;

// Room id -> turn key -> turn. A room without turns has no entry.
using PendingAgentTurnsState = QMap<QString, QMap<QString, PendingAgentTurn>>;
// Cached messages by room id, as the message cache holds them.
using AgentTurnMessagesByRoom = QHash<QString, QList<ChatMessage>>;

// The agent replies this window waits for, per room. Turns are opened on
// send, confirmed, declined or finished by the backend's "chat.agent.turn"
// events, settled once their reply or thread shows, and dropped when their
// timer runs out; every stored turn has a timer. Each delivery names the
// rooms whose turns changed.
class PendingAgentTurnsNotifier final : public KeyedStateNotifier<PendingAgentTurnsState>
{
public:
    static constexpr qint64 kPendingMs = 20'000;
    static constexpr qint64 kAcceptedMs = 90'000;
    static constexpr qint64 kAcceptedElsewhereMs = 60'000;

    PendingAgentTurnsNotifier() : KeyedStateNotifier(PendingAgentTurnsState{}) {}

    bool isEmpty() const { return state().isEmpty(); }
    // The room's turns, oldest first.
    QList<PendingAgentTurn> turnsForRoom(const QString& roomId) const;

    // Opens a pending turn for each agent certain to answer a just-sent
    // message; nothing while an agent of the room is still answering.
    void openForSend(const QList<MessageMention>& mentions, const QString& triggerMessageId,
                     const std::optional<QList<ChatParticipant>>& participants, const ChatRoom& room,
                     const QList<ChatMessage>& roomMessages, const QString& senderUserId,
                     const std::optional<QString>& replyToId = std::nullopt);
    // Applies one "chat.agent.turn" event of a room.
    void applyTurnEvent(const QString& roomId, const Json& data, const std::optional<QString>& userId,
                        const AgentTurnMessagesByRoom& messagesByRoom, const QSet<QString>& threadSourceIds);
    // Drops the turns whose reply is visible or whose thread was opened.
    void settle(const AgentTurnMessagesByRoom& messagesByRoom, const QSet<QString>& threadSourceIds);
    // Files a room's turns under its new id; an accepted turn there wins over a pending one.
    void rekeyRoom(const QString& oldRoomId, const QString& newRoomId, const AgentTurnMessagesByRoom& messagesByRoom,
                   const QSet<QString>& threadSourceIds);

    // Drops the room's turns at once and asks the backend to stop the room's
    // agents through `stopper`. A failed request puts back the turns no event
    // finished meanwhile, re-armed, and rethrows.
    [[nodiscard]] QCoro::Task<void> stopAll(QString roomId, std::function<QCoro::Task<bool>(QString roomId)> stopper);
    // Cancels every timer and forgets every turn.
    void clear();

    // Notices of agents declining a turn (an agent's name and " can't answer
    // right now."); the returned function stops listening.
    std::function<void()> listenDeclineNotices(std::function<void(const QString& text)> listener);
    void announceDecline(const QString& text);

protected:
    void onDispose() override;

private:
    void upsert(const PendingAgentTurn& turn);
    void drop(const QString& roomId, const QStringList& keys);
    void arm(const QString& roomId, const QString& key, qint64 lengthMs);
    void restoreAfterFailedStop(const QString& roomId, const QList<PendingAgentTurn>& snapshot);
    void forgetStopping(const QString& roomId, const QStringList& keys);

    QHash<QString, TimerHandle> _timers; // "<room id>/<turn key>"
    QMap<QString, QMap<QString, PendingAgentTurn>> _stopping;
    AliveToken _alive;
    QMap<quint64, std::function<void(const QString&)>> _declineListeners;
    quint64 _nextDeclineListener = 1;
};

// Created on first read and kept for the window's life; it follows the
// inbox's agent turn events and settles on every change of the message cache.
extern const Provider<PendingAgentTurnsNotifier> pendingAgentTurnsProvider;
// Room id -> the room's turns, oldest first; the empty list without any.
// Follows only its room's changes.
extern const FamilyProvider<ComputedNotifier<QList<PendingAgentTurn>>, QString> pendingAgentTurnsForRoomProvider;

} // namespace tolvik
