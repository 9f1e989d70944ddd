#pragma once

#include "models/agent_turns/agent_presentation.h"
#include "models/agents/agent_delegation.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;

// A sub-agent still working for a reply, found by the message that announced it.
struct AgentRunningTask
{
    QString messageId;
    QString label;
    AgentDelegation delegation;

    bool operator==(const AgentRunningTask&) const = default;
};

// The running delegations among the room's messages that belong to the reply:
// the same parent run when one is named, else not older than the reply.
QList<AgentRunningTask> agentRunningTasks(const QList<ChatMessage>& roomMessages,
                                          const std::optional<QString>& runId, Instant replyCreatedAt);
// The steps without the thinking ones, in order.
QList<AgentStep> flattenAgentSteps(const QList<AgentStep>& steps);
// "running", "completed", "failed" (or the anchor's own delegation status);
// none when nothing says. A delegation step asks its anchor message first.
std::optional<QString> agentStepLiveStatus(const AgentStep& step, const ChatMessage* anchor);
// The running tasks plus the shown delegation steps still running that no
// running task stands for.
int agentRunningWorkCount(const QList<AgentStep>& shownSteps, const QStringList& runningTaskIds,
                          const QList<ChatMessage>& roomMessages);

} // namespace tolvik
