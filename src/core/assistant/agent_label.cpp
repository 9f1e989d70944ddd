#include "core/assistant/agent_label.h"

namespace tolvik {

QString agentLabelForViewer(const QString& senderId, const QString& senderName, const AgentLabelViewer& viewer,
                            bool ownerKnown, const std::optional<QString>& ownerUserId)
{
    if (viewer.ownAssistantId && viewer.ownAssistantName && senderId == *viewer.ownAssistantId)
        return *viewer.ownAssistantName;
    if (!viewer.userId)
        return senderName;
    if (ownerKnown && ownerUserId != viewer.userId)
        return senderName;
    const QString suffix = QStringLiteral(" (") + viewer.name + QLatin1Char(')');
    if (senderName.endsWith(suffix) && senderName.size() > suffix.size())
        return senderName.chopped(suffix.size());
    return senderName;
}

} // namespace tolvik
