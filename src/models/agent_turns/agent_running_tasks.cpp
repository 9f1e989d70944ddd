#include "models/agent_turns/agent_running_tasks.h"

#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"

#include <algorithm>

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

namespace {

// The text from `from` to `to` (the end when absent), both clamped into the text.
QStringView transcriptSlice(const QString& text, qint64 from, std::optional<qint64> to = std::nullopt)
{
    const qint64 length = text.size();
    const qint64 a = std::clamp<qint64>(from, 0, length);
    const qint64 b = std::clamp<qint64>(to.value_or(length), a, length);
    return QStringView(text).mid(a, b - a);
}

bool transcriptPieceBlank(QStringView piece)
{
    for (const QChar c : piece) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

bool transcriptAnchored(const AgentStep& step)
{
    return step.kind == AgentStepKind::text && step.start && step.end;
}

} // namespace

QList<TranscriptItem> agentTranscriptItems(const QList<AgentStep>& flattened, const QString& text)
{
    QList<TranscriptItem> items;
    auto addProse = [&items](QStringView piece) {
        if (!transcriptPieceBlank(piece))
            items.append(TranscriptProse{piece.toString()});
    };
    std::optional<qint64> first;
    for (const AgentStep& step : flattened) {
        if (transcriptAnchored(step))
            first = first ? std::min(*first, *step.start) : *step.start;
    }
    qint64 cursor = first.value_or(0);
    if (cursor > 0)
        addProse(transcriptSlice(text, 0, cursor));
    QList<AgentStep> pending;
    for (const AgentStep& step : flattened) {
        if (!transcriptAnchored(step)) {
            pending.append(step);
            continue;
        }
        if (!pending.isEmpty()) {
            items.append(TranscriptSteps{std::move(pending)});
            pending = {};
        }
        const qint64 s = *step.start;
        const qint64 e = *step.end;
        if (s > cursor)
            addProse(transcriptSlice(text, cursor, s));
        addProse(transcriptSlice(text, std::max(cursor, s), e));
        // An end before its start (a malformed step) must not pull the cursor back over the gap
        // just shown.
        cursor = std::max({cursor, s, e});
    }
    if (!pending.isEmpty())
        items.append(TranscriptSteps{std::move(pending)});
    addProse(transcriptSlice(text, cursor));
    return items;
}

const ChatMessage* agentStepAnchor(const AgentStep& step, const QList<ChatMessage>& messages)
{
    if (!step.messageId)
        return nullptr;
    for (const ChatMessage& m : messages) {
        if (m.id == *step.messageId)
            return &m;
    }
    return nullptr;
}

bool agentStepIsRunning(const AgentStep& step, const ChatMessage* anchor)
{
    return agentStepLiveStatus(step, anchor) == QLatin1String("running");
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
        if (agentStepIsRunning(step, agentStepAnchor(step, roomMessages)))
            ++count;
    }
    return count;
}

} // namespace tolvik
