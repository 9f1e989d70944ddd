#include "models/agent_turns/pending_agent_turn.h"

#include "core/chat/chat_wire_readers.h"
#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/messages/message_placements.h"

#include <QSet>

namespace tolvik {

QString PendingAgentTurn::key() const
{
    return pendingTurnKey(triggerMessageId, actorId);
}

QString pendingTurnKey(const QString& triggerMessageId, const QString& actorId)
{
    return triggerMessageId + QLatin1Char(':') + actorId;
}

QStringList guaranteedAgentReplies(const QStringList& mentionedUserIds,
                                   const std::optional<QList<ChatParticipant>>& participants,
                                   const std::optional<QString>& replyTargetAgentId, const ChatRoom& room,
                                   const QString& senderUserId)
{
    if (!participants)
        return {};
    QStringList posting; // in roster order
    QStringList people;
    for (const ChatParticipant& participant : *participants) {
        if (!participant.isAgent()) {
            people.append(participant.id);
            continue;
        }
        if (participant.canPost() && !posting.contains(participant.id))
            posting.append(participant.id);
    }
    QStringList kept;
    for (const QString& id : mentionedUserIds) {
        if (posting.contains(id) && !kept.contains(id))
            kept.append(id);
    }
    if (replyTargetAgentId && posting.contains(*replyTargetAgentId) && !kept.contains(*replyTargetAgentId))
        kept.append(*replyTargetAgentId);
    // In a thread only mentions and replies call agents.
    if (!kept.isEmpty() || room.parentRoomId)
        return kept;
    if (posting.size() != 1)
        return {};
    if (room.type == ChatRoomType::assistant && room.createdBy == senderUserId)
        return posting;
    // A one-to-one chat with an agent: the one person is the sender.
    if (people.size() == 1 && people.first() == senderUserId)
        return posting;
    return {};
}

bool roomOffersStopAll(const QList<PendingAgentTurn>& turns, const QList<ChatMessage>& messages, Instant now,
                       bool singleStoppableRunExists)
{
    QSet<QString> busy;
    for (const PendingAgentTurn& turn : turns)
        busy.insert(turn.actorId);
    for (const ChatMessage& message : messages) {
        const std::optional<AgentTurnStatus> status = agentTurnStatus(message, now);
        if (status == AgentTurnStatus::working || status == AgentTurnStatus::thinking)
            busy.insert(message.senderId);
    }
    if (busy.isEmpty())
        return false;
    // That one reply carries its own stop control.
    return !(busy.size() == 1 && singleStoppableRunExists);
}

bool agentReplyAnswersAfterTrigger(const ChatMessage& reply, const ChatMessage* trigger, const PendingAgentTurn& turn)
{
    if (trigger && turn.responseRoomId == turn.roomId) {
        const std::optional<qint64> triggerSeq = roomSeqOf(*trigger, turn.roomId);
        const std::optional<qint64> replySeq = roomSeqOf(reply, turn.roomId);
        if (triggerSeq && replySeq)
            return *triggerSeq < *replySeq;
    }
    return reply.createdAt >= (trigger ? trigger->createdAt : turn.since);
}

} // namespace tolvik
