#pragma once

#include "models/agent_turns/agent_presentation.h"
#include "models/agents/agent_delegation.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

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
// A piece of the reply's text between the agent's other steps.
struct TranscriptProse
{
    QString text;
    bool operator==(const TranscriptProse&) const = default;
};
// Consecutive steps that are not anchored text, in order.
struct TranscriptSteps
{
    QList<AgentStep> steps;
    bool operator==(const TranscriptSteps&) const = default;
};
using TranscriptItem = std::variant<TranscriptProse, TranscriptSteps>;

// The reply text cut where its text steps sit (UTF-16 offsets, clamped to the text), with the runs
// of other steps between the pieces. No text is lost: what no anchor covers shows where it falls,
// and overlapping anchors show each character once. Blank pieces are dropped.
QList<TranscriptItem> agentTranscriptItems(const QList<AgentStep>& flattened, const QString& text);
// The message the step's run is carried by; none without a message id or a match.
const ChatMessage* agentStepAnchor(const AgentStep& step, const QList<ChatMessage>& messages);
// "running", "completed", "failed" (or the anchor's own delegation status);
// none when nothing says. A delegation step asks its anchor message first.
std::optional<QString> agentStepLiveStatus(const AgentStep& step, const ChatMessage* anchor);
bool agentStepIsRunning(const AgentStep& step, const ChatMessage* anchor);
// The running tasks plus the shown delegation steps still running that no
// running task stands for.
int agentRunningWorkCount(const QList<AgentStep>& shownSteps, const QStringList& runningTaskIds,
                          const QList<ChatMessage>& roomMessages);

} // namespace tolvik
