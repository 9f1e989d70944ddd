#include "models/agent_turns/agent_row_filters.h"

#include "core/chat/chat_wire_readers.h"
#include "models/agent_turns/agent_presentation.h"
#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"

#include <algorithm>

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

bool agentRowIsRunning(const ChatMessage& message, Instant now)
{
    return isAgentActor(message.actorKind) && agentMessageIsActive(message, now);
}

// Server order when both carry a sequence number, else creation time.
bool agentRowSitsBelow(const ChatMessage& message, const ChatMessage& other)
{
    if (message.serverSeqId && other.serverSeqId)
        return *message.serverSeqId > *other.serverSeqId;
    return message.createdAt > other.createdAt;
}

} // namespace

QList<ChatMessage> withoutEmptyAgentRows(const QList<ChatMessage>& messages, Instant now)
{
    const auto hidden = [now](const ChatMessage& message) {
        return isAgentActor(message.actorKind) && message.messageType != MessageType::system
            && agentBodyKindOf(message, now) == AgentBodyKind::hidden;
    };
    // Nothing to hide (the usual case): the same list, shared, not copied row by row.
    const auto first = std::find_if(messages.cbegin(), messages.cend(), hidden);
    if (first == messages.cend())
        return messages;
    QList<ChatMessage> kept;
    kept.reserve(messages.size());
    for (const ChatMessage& message : messages) {
        if (!hidden(message))
            kept.append(message);
    }
    return kept;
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

QSet<QString> queuedBehindAgent(const QList<ChatMessage>& messages, const std::optional<QString>& viewerId,
                                Instant now, const QSet<QString>& pendingTriggerIds)
{
    QSet<QString> queued;
    if (!viewerId)
        return queued;
    QList<const ChatMessage*> agentMessages;
    QList<const ChatMessage*> running;
    for (const ChatMessage& message : messages) {
        if (!isAgentActor(message.actorKind) || message.isDiscardedAgentPlaceholder())
            continue;
        agentMessages.append(&message);
        if (agentMessageIsActive(message, now))
            running.append(&message);
    }
    if (running.isEmpty())
        return queued;
    for (const ChatMessage& message : messages) {
        if (message.senderId != *viewerId || message.isDeleted || pendingTriggerIds.contains(message.id))
            continue;
        const bool belowRunning = std::any_of(running.begin(), running.end(), [&](const ChatMessage* reply) {
            return agentRowSitsBelow(message, *reply);
        });
        const bool agentBelow = std::any_of(agentMessages.begin(), agentMessages.end(), [&](const ChatMessage* reply) {
            return agentRowSitsBelow(*reply, message);
        });
        if (belowRunning && !agentBelow)
            queued.insert(message.id);
    }
    return queued;
}

std::optional<StoppableRun> stoppableAgentRun(const QList<ChatMessage>& messages,
                                              const std::optional<AgentViewer>& naming, Instant now,
                                              const std::optional<QString>& viewerId)
{
    for (const ChatMessage& message : messages) {
        if (!agentRowIsRunning(message, now) || !viewerOwnsAgentRun(message, viewerId))
            continue;
        if (const std::optional<QString> runId = agentRunIdOf(message))
            return StoppableRun{agentSenderName(message, naming), *runId};
    }
    return std::nullopt;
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
