#include "models/agent_turns/composer_stop_targets.h"

#include "models/agent_turns/agent_turn_rules.h"
#include "core/chat/chat_wire_readers.h"
#include "models/chat/messages/chat_message.h"

namespace tolvik {

ComposerStopTargets composerStopTargets(const QString& roomId, const QList<ChatMessage>& messages,
                                        const std::optional<QString>& viewerId, int pendingTurns, Instant now)
{
    ComposerStopTargets targets;
    targets.run = stoppableAgentRun(messages, std::nullopt, now, viewerId);
    int busyReplies = targets.run ? -1 : 0; // the stoppable run is not someone else's
    for (const ChatMessage& message : messages) {
        if (isAgentActor(message.actorKind) && agentMessageIsActive(message, now))
            ++busyReplies;
    }
    if (!roomId.isEmpty() && (busyReplies > 0 || pendingTurns > 0))
        targets.stopAllRoomId = roomId;
    return targets;
}

} // namespace tolvik
