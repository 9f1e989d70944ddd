#include "core/assistant/agent_label.h"

namespace tolvik {

std::optional<QString> ownPurposeBuiltName(const QString& label, const std::optional<QString>& viewerName)
{
    const QString viewer = viewerName.value_or(QString()).trimmed();
    if (viewer.isEmpty())
        return std::nullopt;
    const QString text = label.trimmed();
    const QString suffix = QStringLiteral(" (") + viewer + QLatin1Char(')');
    if (text.size() <= suffix.size() || !text.endsWith(suffix))
        return std::nullopt;
    return text.left(text.size() - suffix.size()).trimmed();
}

QString agentLabelForViewer(const QString& agentId, const QString& label, const AgentViewer& viewer,
                            const AgentOwner& owner)
{
    if (viewer.ownAssistantActorId && viewer.ownAssistantDisplayName && agentId == *viewer.ownAssistantActorId)
        return *viewer.ownAssistantDisplayName;
    if (!viewer.viewerUserId)
        return label;
    if (owner.known && owner.userId != viewer.viewerUserId)
        return label;
    return ownPurposeBuiltName(label, viewer.viewerName).value_or(label);
}

} // namespace tolvik
