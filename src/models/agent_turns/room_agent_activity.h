#pragma once

#include "core/assistant/agent_label.h"
#include "models/agents/agent_activity.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct PendingAgentTurn;

// What the agents of a room are doing: one group per phase that has agents,
// in the order needs you, working, thinking. Expected turns think (or listen
// while their voice trigger is transcribed); replies join the phase of their
// status at `now`. An agent stands once per phase, where it first appeared.
QList<AgentActivity> roomAgentActivity(const QList<PendingAgentTurn>& turns, const QList<ChatMessage>& messages,
                                       const std::optional<AgentViewer>& naming, Instant now);

// The line of the thinking group ("Wendo is thinking…"), shown as the typing
// line under the messages; none without one.
std::optional<QString> pendingAgentTurnIndicatorLabel(const QList<PendingAgentTurn>& turns,
                                                      const QList<ChatMessage>& messages,
                                                      const std::optional<AgentViewer>& naming, Instant now);

// The room ids of a key of comma-joined ids; none for the empty key.
QStringList agentActivityRoomIds(const QString& roomKey);

// Kinds of things an agent task can run for.
enum class AgentTargetKind { chat, task };
// "chat:<id>" or "task:<id>".
QString agentTargetKey(AgentTargetKind kind, const QString& id);

} // namespace tolvik
