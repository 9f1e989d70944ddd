#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// Who is looking at an agent's name: the viewer's own assistant (whose name
// the viewer chose) and the viewer.
struct AgentViewer
{
    std::optional<QString> ownAssistantActorId;
    std::optional<QString> ownAssistantDisplayName;
    std::optional<QString> viewerUserId;
    std::optional<QString> viewerName;

    bool operator==(const AgentViewer&) const = default;
};

// The agent's owner, when the caller knows it.
struct AgentOwner
{
    bool known = false;
    std::optional<QString> userId;
};

// The label without its " (<viewer's name>)" suffix when it carries one and
// is longer than it; none otherwise (or without a viewer name).
std::optional<QString> ownPurposeBuiltName(const QString& label, const std::optional<QString>& viewerName);

// The name the viewer knows an agent by: the viewer's own assistant under the
// name the viewer gave it; an agent built for the viewer without the
// " (<viewer's name>)" its label carries for everybody else; otherwise the label.
QString agentLabelForViewer(const QString& agentId, const QString& label, const AgentViewer& viewer,
                            const AgentOwner& owner = {});

} // namespace tolvik
