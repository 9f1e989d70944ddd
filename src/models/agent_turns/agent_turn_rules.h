#pragma once

#include "core/assistant/agent_label.h"
#include "models/agent_turns/agent_presentation.h"
#include "models/agents/agent_delegation.h"
#include "models/chat/messages/message_content_kind.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

struct ChatMessage;

// The state of one live agent reply.
enum class AgentTurnStatus { thinking, working, stalled, needsYou, stopped, failed };

// How the body of an agent's message is drawn.
enum class AgentBodyKind { none, hidden, rich, working, stalled, stopped, failed, awaitingInput, delegation };

// A queued or streaming reply not updated for this long has stalled.
inline constexpr qint64 kAgentTurnStaleMicros = 300'000'000;

// `now` (the clock's time when none) is 300 s or more after the last activity.
bool isWendoReplyStale(Instant lastActivity, std::optional<Instant> now = std::nullopt);
// Never for a reply waiting for input; else its last update (or creation) is
// 300 s or more before `now`.
bool isAgentTurnStale(const ChatMessage& message, Instant now);
// Queued or streaming, no text yet, and no steps, to-do items or progress.
bool agentTurnHasNothingToShow(const ChatMessage& message);
// Queued or streaming, no text, steps or to-do items.
bool agentTurnWroteNothing(const ChatMessage& message);

std::optional<AgentTurnStatus> agentTurnStatus(const ChatMessage& message, Instant now);
AgentBodyKind agentBodyKindOf(const ChatMessage& message, Instant now);
// Queued or streaming and not stale.
bool agentMessageIsActive(const ChatMessage& message, Instant now);

std::optional<QString> agentRunIdOf(const ChatMessage& message);
// Who asked for the run: the record's requester, else the error's.
std::optional<QString> agentRequesterOf(const ChatMessage& message);
// The reply names no requester, or the viewer is it.
bool viewerOwnsAgentRun(const ChatMessage& message, const std::optional<QString>& viewerId);
// The AI context's "tool_calls" when it is a non-empty list.
std::optional<std::vector<Json>> agentToolCallsOf(const ChatMessage& message);
// A copy of the metadata's "browser_task" object.
std::optional<Json> agentBrowserTaskOf(const ChatMessage& message);
std::optional<AgentDelegation> agentDelegationOf(const ChatMessage& message);

// The agent's display name for this viewer: the trimmed sender name ("Wendo"
// when empty), renamed by `viewer` when one is given.
QString agentSenderName(const ChatMessage& message, const std::optional<AgentViewer>& viewer = std::nullopt);
// "<name> couldn't answer this.", or the error's own message (a blocked
// usage's only to the user whose request it was).
QString agentFailureText(const ChatMessage& message, const std::optional<QString>& viewerId,
                         const std::optional<AgentViewer>& viewer = std::nullopt);
// The line under a reply in the given state; none for thinking and working.
std::optional<QString> agentTurnStatusText(const ChatMessage& message, AgentTurnStatus status,
                                           const std::optional<QString>& viewerId,
                                           const std::optional<AgentViewer>& viewer = std::nullopt);
// How long a turn has run: "42s" below a minute, else "2m 05s"; never negative.
QString agentElapsedText(Instant startedAt, Instant now);
// "3 done, 1 failed · 2m 05s", "0 done · 42s".
QString agentProgressDetail(const AgentTurnProgress& progress, Instant now);
// What a stalled block says under the agent's name.
QString agentStalledNote(const QString& name);
// Failed, with a run id, owned by the viewer, and no later reply of the same
// agent among the room's messages.
bool agentTurnIsRetryable(const ChatMessage& message, const QList<ChatMessage>& roomMessages,
                          const std::optional<QString>& viewerId);
// One line of what the agent is doing.
QString agentActivityLine(const ChatMessage& message);

} // namespace tolvik
