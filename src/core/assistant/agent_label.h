#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// Who is asking, and which assistant is theirs, for naming an agent.
struct AgentLabelViewer
{
    std::optional<QString> ownAssistantId;
    std::optional<QString> ownAssistantName;
    std::optional<QString> userId;
    QString name;
};

// The name the viewer reads for an agent: their own assistant under the name
// they gave it; another agent under its stored name, without the trailing
// " (<viewer's name>)" the backend adds to agents the viewer owns.
QString agentLabelForViewer(const QString& senderId, const QString& senderName, const AgentLabelViewer& viewer,
                            bool ownerKnown = false, const std::optional<QString>& ownerUserId = std::nullopt);

} // namespace tolvik
