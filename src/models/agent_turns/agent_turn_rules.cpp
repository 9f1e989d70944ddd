#include "models/agent_turns/agent_turn_rules.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/hosted_tool_labels.h"
#include "models/chat/messages/chat_message.h"
#include "models/agents/agent_activity.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"

#include <QHash>

#include <algorithm>

namespace tolvik {

namespace {

bool turnRulesQueuedOrStreaming(const ChatMessage& message)
{
    return message.generationStatus == AgentGenerationStatus::queued
           || message.generationStatus == AgentGenerationStatus::streaming;
}

const Json* turnRulesAgentRecord(const ChatMessage& message)
{
    return message.aiContext ? JsonRead::object(*message.aiContext, "agent") : nullptr;
}

} // namespace

bool isWendoReplyStale(Instant lastActivity, std::optional<Instant> now)
{
    return now.value_or(Clock::instance().now()).microsSince(lastActivity) >= kAgentTurnStaleMicros;
}

bool isAgentTurnStale(const ChatMessage& message, Instant now)
{
    if (message.generationStatus == AgentGenerationStatus::needsInput)
        return false;
    return isWendoReplyStale(message.updatedAt.value_or(message.createdAt), now);
}

bool agentTurnHasNothingToShow(const ChatMessage& message)
{
    if (!turnRulesQueuedOrStreaming(message) || !message.content.trimmed().isEmpty())
        return false;
    const std::optional<AgentPresentation> p =
        AgentPresentation::fromAiContext(message.aiContext ? &*message.aiContext : nullptr);
    if (p && p->progress)
        return false;
    return !p || (p->steps.isEmpty() && p->todos.isEmpty());
}

bool agentTurnWroteNothing(const ChatMessage& message)
{
    if (!turnRulesQueuedOrStreaming(message) || !message.content.trimmed().isEmpty())
        return false;
    const std::optional<AgentPresentation> p = agentPresentationOf(message);
    return !p || (p->steps.isEmpty() && p->todos.isEmpty());
}

std::optional<AgentTurnStatus> agentTurnStatus(const ChatMessage& message, Instant now)
{
    if (message.isDeleted || !isAgentActor(message.actorKind) || agentDelegationOf(message))
        return std::nullopt;
    if (!message.generationStatus)
        return std::nullopt;
    switch (*message.generationStatus) {
    case AgentGenerationStatus::needsInput: return AgentTurnStatus::needsYou;
    case AgentGenerationStatus::cancelled: return AgentTurnStatus::stopped;
    case AgentGenerationStatus::failed:
        return !agentTurnErrorOf(message) && isWendoThinkingPlaceholder(message.content) ? AgentTurnStatus::stalled
                                                                                          : AgentTurnStatus::failed;
    case AgentGenerationStatus::queued:
    case AgentGenerationStatus::streaming:
        if (isAgentTurnStale(message, now))
            return AgentTurnStatus::stalled;
        return agentTurnHasNothingToShow(message) ? AgentTurnStatus::thinking : AgentTurnStatus::working;
    case AgentGenerationStatus::complete: break;
    }
    return std::nullopt;
}

AgentBodyKind agentBodyKindOf(const ChatMessage& message, Instant now)
{
    if (message.isDiscardedAgentPlaceholder())
        return AgentBodyKind::hidden;
    if (message.isDeleted || !isAgentActor(message.actorKind))
        return AgentBodyKind::none;
    if (agentDelegationOf(message))
        return AgentBodyKind::delegation;
    const std::optional<AgentGenerationStatus> status = message.generationStatus;
    if (status == AgentGenerationStatus::needsInput)
        return AgentBodyKind::awaitingInput;
    const bool placeholder = isWendoThinkingPlaceholder(message.content);
    if (status == AgentGenerationStatus::failed || status == AgentGenerationStatus::cancelled) {
        if (!placeholder)
            return AgentBodyKind::rich;
        if (status == AgentGenerationStatus::cancelled)
            return AgentBodyKind::stopped;
        return agentTurnErrorOf(message) ? AgentBodyKind::failed : AgentBodyKind::stalled;
    }
    const bool generating = status ? turnRulesQueuedOrStreaming(message) : placeholder;
    if (!generating)
        return AgentBodyKind::rich;
    if (isAgentTurnStale(message, now))
        return status && !agentTurnWroteNothing(message) ? AgentBodyKind::rich : AgentBodyKind::stalled;
    return agentTurnHasNothingToShow(message) ? AgentBodyKind::hidden : AgentBodyKind::working;
}

bool agentMessageIsActive(const ChatMessage& message, Instant now)
{
    return turnRulesQueuedOrStreaming(message) && !isAgentTurnStale(message, now);
}

std::optional<QString> agentRunIdOf(const ChatMessage& message)
{
    const Json* record = turnRulesAgentRecord(message);
    std::optional<QString> runId = record ? JsonRead::text(*record, "run_id") : std::nullopt;
    if (!runId || runId->isEmpty())
        return std::nullopt;
    return runId;
}

std::optional<QString> agentRequesterOf(const ChatMessage& message)
{
    if (const Json* record = turnRulesAgentRecord(message)) {
        std::optional<QString> requester = JsonRead::text(*record, "requester_user_id");
        if (requester && !requester->isEmpty())
            return requester;
    }
    const std::optional<AgentTurnError> error = agentTurnErrorOf(message);
    return error ? error->requesterUserId : std::nullopt;
}

bool viewerOwnsAgentRun(const ChatMessage& message, const std::optional<QString>& viewerId)
{
    const std::optional<QString> requester = agentRequesterOf(message);
    return !requester || requester == viewerId;
}

std::optional<std::vector<Json>> agentToolCallsOf(const ChatMessage& message)
{
    const Json* calls = message.aiContext ? JsonRead::field(*message.aiContext, "tool_calls") : nullptr;
    if (!calls || !calls->is_array() || calls->empty())
        return std::nullopt;
    return std::vector<Json>(calls->begin(), calls->end());
}

std::optional<Json> agentBrowserTaskOf(const ChatMessage& message)
{
    const Json* task = message.metadata ? JsonRead::object(*message.metadata, "browser_task") : nullptr;
    if (!task)
        return std::nullopt;
    return *task;
}

std::optional<AgentDelegation> agentDelegationOf(const ChatMessage& message)
{
    return AgentDelegation::fromMetadata(message.metadata ? &*message.metadata : nullptr);
}

QString agentSenderName(const ChatMessage& message, const std::optional<AgentViewer>& viewer)
{
    QString name = message.senderName.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Wendo");
    if (!viewer)
        return name;
    return agentLabelForViewer(message.senderId, name, *viewer, AgentOwner{true, message.senderOwnerUserId});
}

QString agentFailureText(const ChatMessage& message, const std::optional<QString>& viewerId,
                         const std::optional<AgentViewer>& viewer)
{
    const QString fallback = agentSenderName(message, viewer) + QStringLiteral(" couldn't answer this.");
    const std::optional<AgentTurnError> error = agentTurnErrorOf(message);
    if (!error || error->message.trimmed().isEmpty())
        return fallback;
    if (error->code != QLatin1String("usage_blocked"))
        return error->message;
    return viewerId && viewerId == error->requesterUserId ? error->message : fallback;
}

std::optional<QString> agentTurnStatusText(const ChatMessage& message, AgentTurnStatus status,
                                           const std::optional<QString>& viewerId,
                                           const std::optional<AgentViewer>& viewer)
{
    switch (status) {
    case AgentTurnStatus::thinking:
    case AgentTurnStatus::working: return std::nullopt;
    case AgentTurnStatus::needsYou:
        return agentActivityText(AgentActivity{{AgentActivityMember{false, agentSenderName(message, viewer)}},
                                               AgentPhase::needsYou});
    case AgentTurnStatus::stalled: return agentSenderName(message, viewer) + QStringLiteral(" stopped responding.");
    case AgentTurnStatus::failed: return agentFailureText(message, viewerId, viewer);
    case AgentTurnStatus::stopped: return QStringLiteral("Reply stopped.");
    }
    return std::nullopt;
}

QString agentElapsedText(Instant startedAt, Instant now)
{
    const qint64 seconds = std::max<qint64>(0, now.microsSince(startedAt) / 1'000'000);
    if (seconds < 60)
        return QString::number(seconds) + u's';
    return QString::number(seconds / 60) + QStringLiteral("m ") + QStringLiteral("%1").arg(seconds % 60, 2, 10, QChar(u'0'))
           + u's';
}

QString agentProgressDetail(const AgentTurnProgress& progress, Instant now)
{
    QString text = QString::number(progress.done) + QStringLiteral(" done");
    if (progress.failed >= 1)
        text += QStringLiteral(", ") + QString::number(progress.failed) + QStringLiteral(" failed");
    return text + QStringLiteral(" · ") + agentElapsedText(progress.startedAt, now);
}

QString agentStalledNote(const QString& name)
{
    return name + QStringLiteral(" stopped responding. You can stop this turn and try again.");
}

bool agentTurnIsRetryable(const ChatMessage& message, const QList<ChatMessage>& roomMessages,
                          const std::optional<QString>& viewerId)
{
    if (message.generationStatus != AgentGenerationStatus::failed || !agentRunIdOf(message)
        || !viewerOwnsAgentRun(message, viewerId))
        return false;
    bool after = false;
    for (const ChatMessage& other : roomMessages) {
        if (other.id == message.id) {
            after = true;
            continue;
        }
        if (after && !other.isDeleted && isAgentActor(other.actorKind) && other.senderId == message.senderId)
            return false;
    }
    return true;
}

namespace {

// What a running tool without a label is doing, by its name.
const QHash<QString, QString>& agentToolActivities()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("read"), QStringLiteral("Reading that…")},
        {QStringLiteral("search"), QStringLiteral("Searching your workspace…")},
        {QStringLiteral("grep"), QStringLiteral("Searching code…")},
        {QStringLiteral("get_missions"), QStringLiteral("Checking your tasks…")},
        {QStringLiteral("get_team_activity"), QStringLiteral("Checking team activity…")},
        {QStringLiteral("search_documents"), QStringLiteral("Looking through your docs…")},
        {QStringLiteral("get_document"), QStringLiteral("Reading the document…")},
        {QStringLiteral("mail_find_messages"), QStringLiteral("Checking your email…")},
        {QStringLiteral("mail_read_message"), QStringLiteral("Reading the email…")},
        {QStringLiteral("calendar_read"), QStringLiteral("Checking your calendar…")},
        {QStringLiteral("web_search"), QStringLiteral("Searching the web…")},
        {QStringLiteral("enter_plan_mode"), QStringLiteral("Planning…")},
        {QStringLiteral("exit_plan_mode"), QStringLiteral("Writing up the plan…")},
        {QStringLiteral("todo_write"), QStringLiteral("Updating the checklist…")},
    };
    return table;
}

} // namespace

QString agentActivityLine(const ChatMessage& message)
{
    static const QString thinking = QStringLiteral("Thinking…");
    static const QString working = QStringLiteral("Working on it…");
    if (message.generationStatus == AgentGenerationStatus::needsInput)
        return QStringLiteral("Waiting for your input…");
    const Json* record = turnRulesAgentRecord(message);
    if (!record)
        return thinking;
    if (const Json* version = JsonRead::field(*record, "v")) {
        const std::optional<double> v = JsonRead::number(*version);
        if (!v || *v != 1)
            return thinking;
    }
    // Only the to-do list and the progress are parsed; the steps are read raw
    // so a long run costs one backwards scan.
    std::optional<QString> workingLabel = agentTodoWorkingLabel(agentTodosOf(message));
    std::optional<QString> headline;
    if (const std::optional<AgentTurnProgress> progress = agentProgressOf(message))
        headline = progress->headline;
    if (workingLabel && !workingLabel->endsWith(QChar(0x2026)))
        workingLabel = *workingLabel + QChar(0x2026);

    const Json* steps = JsonRead::field(*record, "steps");
    if (steps && steps->is_array() && !steps->empty()) {
        const Json* entry = nullptr;
        for (auto it = steps->rbegin(); it != steps->rend(); ++it) {
            if (!it->is_object() || JsonRead::text(*it, "kind") == QLatin1String("text"))
                continue;
            entry = &*it;
            break;
        }
        if (entry) {
            const std::optional<QString> kind = JsonRead::text(*entry, "kind");
            const bool running = JsonRead::text(*entry, "status") == QLatin1String("running");
            const QString label = JsonRead::text(*entry, "label").value_or(QString());
            const std::optional<QString> name = JsonRead::text(*entry, "name");
            const bool hasRunningLabel =
                running && (kind == QLatin1String("delegation") || !label.isEmpty()
                            || (name && agentToolActivities().contains(*name)));
            if (workingLabel && !hasRunningLabel)
                return *workingLabel;
            if (kind == QLatin1String("thinking")) {
                const QString text = JsonRead::text(*entry, "text").value_or(QString()).trimmed();
                return text.isEmpty() ? thinking : text;
            }
            const Json& last = steps->back();
            const bool lastIsText = last.is_object() && JsonRead::text(last, "kind") == QLatin1String("text");
            if (headline && !lastIsText && !running)
                return *headline;
            if (kind == QLatin1String("delegation"))
                return QStringLiteral("Asking another agent…");
            const Json* error = JsonRead::field(*entry, "error");
            if (JsonRead::text(*entry, "status") == QLatin1String("error") || (error && !error->is_null()))
                return working;
            if (!label.isEmpty())
                return label.trimmed();
            if (JsonRead::has(*entry, "name") && !name)
                return working;
            if (name) {
                if (const auto it = agentToolActivities().constFind(*name); it != agentToolActivities().constEnd())
                    return *it;
                if (const std::optional<QString> hosted = hostedToolLabel(*name, false))
                    return *hosted + QChar(0x2026);
            }
            return working;
        }
    }
    if (workingLabel)
        return *workingLabel;
    if (headline)
        return *headline;
    return thinking;
}

} // namespace tolvik
