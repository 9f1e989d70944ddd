#include "models/agent_turns/room_agent_activity.h"

#include "models/agent_turns/agent_turn_rules.h"
#include "models/agent_turns/pending_agent_turn.h"
#include "models/chat/messages/chat_message.h"
#include "models/voice/audio_transcript.h"

#include <QHash>

#include <array>

namespace tolvik {

namespace {

// Insertion-ordered agents of one phase: a later entry replaces the value in place.
struct RoomActivityPhaseMap
{
    QStringList order;
    QHash<QString, AgentActivityMember> members;

    void put(const QString& actorId, AgentActivityMember member)
    {
        if (!members.contains(actorId))
            order.append(actorId);
        members.insert(actorId, std::move(member));
    }
};

bool roomActivityTurnIsListening(const PendingAgentTurn& turn, const QList<ChatMessage>& messages)
{
    for (const ChatMessage& message : messages) {
        if (message.id != turn.triggerMessageId)
            continue;
        if (message.messageType != MessageType::audio)
            return false;
        const std::optional<AudioTranscript> transcript = AudioTranscript::fromAiContext(message.aiContext);
        return !transcript || transcript->status != TranscriptionStatus::complete;
    }
    return false;
}

} // namespace

QList<AgentActivity> roomAgentActivity(const QList<PendingAgentTurn>& turns, const QList<ChatMessage>& messages,
                                       const std::optional<AgentViewer>& naming, Instant now)
{
    // needsYou, working, thinking
    std::array<RoomActivityPhaseMap, 3> phases;
    for (const PendingAgentTurn& turn : turns) {
        const QString name = naming ? agentLabelForViewer(turn.actorId, turn.agentName, *naming) : turn.agentName;
        phases[2].put(turn.actorId, {roomActivityTurnIsListening(turn, messages), name});
    }
    for (const ChatMessage& message : messages) {
        const std::optional<AgentTurnStatus> status = agentTurnStatus(message, now);
        int index = -1;
        if (status == AgentTurnStatus::needsYou)
            index = 0;
        else if (status == AgentTurnStatus::working)
            index = 1;
        else if (status == AgentTurnStatus::thinking)
            index = 2;
        if (index < 0)
            continue;
        QString name = message.senderName.trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Wendo");
        if (naming)
            name = agentLabelForViewer(message.senderId, name, *naming, AgentOwner{true, message.senderOwnerUserId});
        phases[index].put(message.senderId, {false, name});
    }
    static constexpr std::array<AgentPhase, 3> kPhaseOrder{AgentPhase::needsYou, AgentPhase::working,
                                                           AgentPhase::thinking};
    QList<AgentActivity> groups;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        if (phases[i].order.isEmpty())
            continue;
        AgentActivity group;
        group.phase = kPhaseOrder[i];
        for (const QString& id : std::as_const(phases[i].order))
            group.agents.append(phases[i].members.value(id));
        groups.append(group);
    }
    return groups;
}

std::optional<QString> pendingAgentTurnIndicatorLabel(const QList<PendingAgentTurn>& turns,
                                                      const QList<ChatMessage>& messages,
                                                      const std::optional<AgentViewer>& naming, Instant now)
{
    for (const AgentActivity& group : roomAgentActivity(turns, messages, naming, now)) {
        if (group.phase == AgentPhase::thinking)
            return agentActivityText(group);
    }
    return std::nullopt;
}

QStringList agentActivityRoomIds(const QString& roomKey)
{
    if (roomKey.isEmpty())
        return {};
    return roomKey.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString agentTargetKey(AgentTargetKind kind, const QString& id)
{
    return (kind == AgentTargetKind::chat ? QStringLiteral("chat:") : QStringLiteral("task:")) + id;
}

} // namespace tolvik
