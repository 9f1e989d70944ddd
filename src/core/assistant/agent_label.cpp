#include "core/assistant/agent_label.h"

namespace tolvik {

QString agentLabelForViewer(const QString& agentId, const QString& label, const AgentViewer& viewer,
                            const AgentOwner& owner)
{
    if (viewer.ownAssistantActorId && viewer.ownAssistantDisplayName && agentId == *viewer.ownAssistantActorId)
        return *viewer.ownAssistantDisplayName;
    if (!viewer.viewerUserId)
        return label;
    if (owner.known && owner.userId != viewer.viewerUserId)
        return label;
    if (!viewer.viewerName)
        return label;
    const QString suffix = QStringLiteral(" (") + *viewer.viewerName + QLatin1Char(')');
    if (label.size() > suffix.size() && label.endsWith(suffix))
        return label.left(label.size() - suffix.size());
    return label;
}

} // namespace tolvik
