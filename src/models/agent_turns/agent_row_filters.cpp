#include "models/agent_turns/agent_row_filters.h"

#include "core/chat/chat_wire_readers.h"
#include "models/agent_turns/agent_presentation.h"
#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/chat_message.h"

namespace tolvik {

namespace {

QString agentRowFoldKey(const QString& runId, const QString& target)
{
    return runId + QChar(u'\0') + target;
}

QString agentRowThreadTarget(const QString& threadRoomId)
{
    return QStringLiteral("thread:") + threadRoomId;
}

} // namespace

QList<ChatMessage> withoutEmptyAgentRows(const QList<ChatMessage>& messages, Instant now)
{
    QList<ChatMessage> kept;
    kept.reserve(messages.size());
    for (const ChatMessage& message : messages) {
        if (isAgentActor(message.actorKind) && message.messageType != MessageType::system
            && agentBodyKindOf(message, now) == AgentBodyKind::hidden)
            continue;
        kept.append(message);
    }
    return kept.size() == messages.size() ? messages : kept;
}

QSet<QString> delegationFoldIndex(const QList<ChatMessage>& messages)
{
    QSet<QString> keys;
    for (const ChatMessage& message : messages) {
        const std::optional<QString> runId = agentRunIdOf(message);
        if (!runId || agentDelegationOf(message))
            continue;
        const std::optional<AgentPresentation> presentation = agentPresentationOf(message);
        if (!presentation)
            continue;
        for (const AgentStep& step : presentation->steps) {
            if (step.kind != AgentStepKind::delegation || !step.threadRoomId || step.threadRoomId->isEmpty())
                continue;
            if (step.messageId && !step.messageId->isEmpty())
                keys.insert(agentRowFoldKey(*runId, *step.messageId));
            keys.insert(agentRowFoldKey(*runId, agentRowThreadTarget(*step.threadRoomId)));
        }
    }
    return keys;
}

bool delegationAnchorIsFolded(const ChatMessage& message, const QSet<QString>& foldKeys)
{
    const std::optional<AgentDelegation> delegation = agentDelegationOf(message);
    if (!delegation || !delegation->parentRunId)
        return false;
    if (foldKeys.contains(agentRowFoldKey(*delegation->parentRunId, message.id)))
        return true;
    return delegation->threadRoomId
        && foldKeys.contains(agentRowFoldKey(*delegation->parentRunId, agentRowThreadTarget(*delegation->threadRoomId)));
}

QList<ChatMessage> withoutFoldedDelegationAnchors(const QList<ChatMessage>& messages)
{
    const QSet<QString> keys = delegationFoldIndex(messages);
    if (keys.isEmpty())
        return messages;
    QList<ChatMessage> kept;
    kept.reserve(messages.size());
    for (const ChatMessage& message : messages) {
        if (!delegationAnchorIsFolded(message, keys))
            kept.append(message);
    }
    return kept.size() == messages.size() ? messages : kept;
}

std::optional<Instant> nextAgentActivityExpiryAt(const QList<ChatMessage>& messages, Instant now)
{
    std::optional<Instant> next;
    for (const ChatMessage& message : messages) {
        if (!isAgentActor(message.actorKind))
            continue;
        if (message.generationStatus != AgentGenerationStatus::queued
            && message.generationStatus != AgentGenerationStatus::streaming)
            continue;
        const Instant expiry = message.updatedAt.value_or(message.createdAt).plusMicros(kAgentTurnStaleMicros);
        if (expiry > now && (!next || expiry < *next))
            next = expiry;
    }
    return next;
}

} // namespace tolvik
