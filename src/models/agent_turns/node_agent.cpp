#include "models/agent_turns/node_agent.h"

#include "models/agent_turns/room_agent_activity.h"

#include <QStringList>

#include <algorithm>

namespace tolvik {

QString nodeAgentText(const NodeAgent& agent, const QString& title)
{
    if (agent.name) {
        switch (agent.phase) {
        case AgentPhase::needsYou:
            return *agent.name + QStringLiteral(" needs you on ") + title;
        case AgentPhase::working:
            return *agent.name + QStringLiteral(" is working on ") + title;
        case AgentPhase::thinking:
            return *agent.name + QStringLiteral(" is thinking about ") + title;
        }
    }
    switch (agent.phase) {
    case AgentPhase::needsYou:
        return title + QStringLiteral(": Needs you");
    case AgentPhase::working:
        return title + QStringLiteral(": Working");
    case AgentPhase::thinking:
        return title + QStringLiteral(": Thinking");
    }
    return title;
}

std::optional<NodeAgent> liveTargetAgent(const QSet<QString>& liveTargets, AgentTargetKind kind, const QString& id)
{
    if (!liveTargets.contains(agentTargetKey(kind, id)))
        return std::nullopt;
    return NodeAgent{QStringLiteral("Wendo"), AgentPhase::working};
}

QString joinedThreadRoomKey(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids.join(QLatin1Char(','));
}

} // namespace tolvik
