#pragma once

#include "core/assistant/agent_label.h"
#include "models/chat/rooms/chat_participant.h"
#include "providers/assistant/own_assistant.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// The own assistant as a room member (its actor id, the name its owner sees,
// an internal agent that may take part), or none while it is unknown.
extern const Computed<std::optional<ChatParticipant>> ownAssistantParticipantProvider;
// The name other people see the own assistant under: "<user>'s <kind>".
extern const Computed<QString> ownAssistantSharedNameProvider;

// Relabels the viewer's own assistant with the name its owner sees; every
// other participant comes back as it is.
struct ParticipantForViewer
{
    std::optional<QString> ownActorId;
    std::optional<QString> ownDisplayName;

    ChatParticipant operator()(const ChatParticipant& participant) const;
    bool operator==(const ParticipantForViewer&) const = default;
};
extern const Computed<ParticipantForViewer> participantForViewerProvider;

// agentLabelForViewer bound to the own assistant and the signed-in viewer.
struct AgentNameForViewer
{
    AgentViewer viewer;

    QString operator()(const QString& actorId, const QString& label, const AgentOwner& owner = {}) const
    {
        return agentLabelForViewer(actorId, label, viewer, owner);
    }
    bool operator==(const AgentNameForViewer&) const = default;
};
extern const Computed<AgentNameForViewer> agentNameForViewerProvider;

// A direct or assistant room, not mirrored from outside, that holds the
// assistant and no person but the viewer.
bool isOwnAssistantRoom(const ChatRoom& room, const QString& assistantActorId, const QList<ChatParticipant>& participants,
                        const std::optional<QString>& viewerUserId);

} // namespace tolvik
