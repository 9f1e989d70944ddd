#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatParticipant;
struct ChatRoom;

enum class PendingAgentTurnState { pending, accepted };

// One agent reply the app waits for: predicted on send (pending) or confirmed
// by the backend (accepted). Filed under the room the trigger was sent to.
struct PendingAgentTurn
{
    QString roomId;
    QString triggerMessageId;
    QString actorId;
    QString agentName; // never empty
    Instant since;     // first expected; kept when accepted, restored or moved
    QString responseRoomId;
    PendingAgentTurnState state = PendingAgentTurnState::pending;

    QString key() const;
    bool operator==(const PendingAgentTurn&) const = default;
};

// "<trigger message id>:<actor id>".
QString pendingTurnKey(const QString& triggerMessageId, const QString& actorId);

// The agents certain to answer a message, in order and without repeats:
// mentioned posting agents, then the agent replied to; in a thread nothing
// else. Otherwise the single posting agent of the sender's assistant room or
// of a one-to-one chat of the sender with an agent. Nothing without participants.
QStringList guaranteedAgentReplies(const QStringList& mentionedUserIds,
                                   const std::optional<QList<ChatParticipant>>& participants,
                                   const std::optional<QString>& replyTargetAgentId, const ChatRoom& room,
                                   const QString& senderUserId);

// Whether the composer offers to stop all agents of a room: some agent is busy
// (expected or replying), and not just the one whose reply has its own stop.
bool roomOffersStopAll(const QList<PendingAgentTurn>& turns, const QList<ChatMessage>& messages, Instant now,
                       bool singleStoppableRunExists);

// Whether `reply` comes after the turn's trigger: by room sequence when both
// are placed in the turn's own room, else by creation time (or `since`).
bool agentReplyAnswersAfterTrigger(const ChatMessage& reply, const ChatMessage* trigger,
                                   const PendingAgentTurn& turn);

} // namespace tolvik
