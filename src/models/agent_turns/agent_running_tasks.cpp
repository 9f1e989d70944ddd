#include "models/agent_turns/agent_running_tasks.h"

#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"

namespace tolvik {

QList<AgentRunningTask> agentRunningTasks(const QList<ChatMessage>& roomMessages,
                                          const std::optional<QString>& runId, Instant replyCreatedAt)
{
    QList<AgentRunningTask> tasks;
    for (const ChatMessage& m : roomMessages) {
        const std::optional<AgentDelegation> d = agentDelegationOf(m);
        if (!d || d->status != QLatin1String("running"))
            continue;
        if (d->parentRunId) {
            if (d->parentRunId != runId)
                continue;
        } else if (m.createdAt < replyCreatedAt) {
            continue;
        }
        QString label = m.content.trimmed();
        if (label.isEmpty())
            label = d->agentType.value_or(QStringLiteral("Sub-agent"));
        tasks.append(AgentRunningTask{m.id, label, *d});
    }
    return tasks;
}

QList<AgentStep> flattenAgentSteps(const QList<AgentStep>& steps)
{
    QList<AgentStep> shown;
    for (const AgentStep& step : steps) {
        if (step.kind != AgentStepKind::thinking)
            shown.append(step);
    }
    return shown;
}

std::optional<QString> agentStepLiveStatus(const AgentStep& step, const ChatMessage* anchor)
{
    if (step.kind == AgentStepKind::delegation) {
        if (anchor) {
            if (const std::optional<AgentDelegation> d = agentDelegationOf(*anchor); d && d->status)
                return d->status;
            if (anchor->generationStatus) {
                switch (*anchor->generationStatus) {
                case AgentGenerationStatus::complete: return QStringLiteral("completed");
                case AgentGenerationStatus::failed:
                case AgentGenerationStatus::cancelled: return QStringLiteral("failed");
                case AgentGenerationStatus::queued:
                case AgentGenerationStatus::streaming:
                case AgentGenerationStatus::needsInput: return QStringLiteral("running");
                }
            }
        }
        if (step.status == QLatin1String("running"))
            return QStringLiteral("running");
        if (step.status == QLatin1String("error"))
            return QStringLiteral("failed");
        if (step.status == QLatin1String("ok"))
            return QStringLiteral("completed");
        return std::nullopt;
    }
    return step.status;
}

int agentRunningWorkCount(const QList<AgentStep>& shownSteps, const QStringList& runningTaskIds,
                          const QList<ChatMessage>& roomMessages)
{
    int count = int(runningTaskIds.size());
    for (const AgentStep& step : shownSteps) {
        if (step.kind != AgentStepKind::delegation)
            continue;
        if (step.messageId && runningTaskIds.contains(*step.messageId))
            continue;
        const ChatMessage* anchor = nullptr;
        if (step.messageId) {
            for (const ChatMessage& m : roomMessages) {
                if (m.id == *step.messageId) {
                    anchor = &m;
                    break;
                }
            }
        }
        if (agentStepLiveStatus(step, anchor) == QLatin1String("running"))
            ++count;
    }
    return count;
}

} // namespace tolvik
