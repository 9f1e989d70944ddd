#include "models/agent_turns/composer_stop_targets.h"

#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/chat_message.h"

namespace tolvik {

ComposerStopTargets composerStopTargets(const QString& roomId, const QList<ChatMessage>& messages,
                                        const std::optional<QString>& viewerId, int pendingTurns, Instant now)
{
    ComposerStopTargets targets;
    int busyReplies = 0;
    for (const ChatMessage& message : messages) {
        if (!agentMessageIsActive(message, now))
            continue;
        const std::optional<QString> runId = agentRunIdOf(message);
        if (!targets.run && runId && !runId->isEmpty() && viewerOwnsAgentRun(message, viewerId)) {
            targets.run = StoppableRun{agentSenderName(message), *runId};
            continue;
        }
        ++busyReplies;
    }
    if (!roomId.isEmpty() && (busyReplies > 0 || pendingTurns > 0))
        targets.stopAllRoomId = roomId;
    return targets;
}

} // namespace tolvik
