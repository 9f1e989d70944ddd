#include "models/agent_turns/agent_body_plan.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

// The rich body, or nothing to draw (view none).
AgentBodyPlan bodyPlanRich(const ChatMessage& message, const AgentBodyFacts& facts)
{
    AgentBodyPlan plan;
    plan.statusLine = agentStatusLineOf(message, facts);
    plan.statusLineWithDecisions = plan.statusLine != AgentBodyStatusLine::none
                                   && agentTurnStatus(message, facts.now) == AgentTurnStatus::needsYou;
    if (plan.statusLine == AgentBodyStatusLine::stalled)
        plan.blockKey = QStringLiteral("agent_stalled_") + message.id;
    plan.offerStop = plan.statusLine == AgentBodyStatusLine::stalled && agentRunIdOf(message)
                     && viewerOwnsAgentRun(message, facts.viewerId);
    const bool lineInBody = plan.statusLine != AgentBodyStatusLine::none && !plan.statusLineWithDecisions;
    AgentRichParts& parts = plan.rich;
    const std::optional<AgentPresentation> presentation = agentPresentationOf(message);
    if (!presentation) {
        const bool toolCalls = agentToolCallsOf(message).has_value();
        if (!toolCalls && plan.statusLine == AgentBodyStatusLine::none)
            return plan;
        parts.toolCallsSummary = toolCalls;
        // Older replies carry their charts as "generate_chart" results.
        parts.widgets = toolCalls;
        parts.markdown = true;
        parts.statusLineInBody = lineInBody;
        parts.decisions = true;
    } else {
        parts.transcript = true;
        parts.checklist = !presentation->todos.isEmpty();
        parts.checklistActive = parts.checklist && agentMessageIsActive(message, facts.now);
        parts.statusLineInBody = lineInBody;
        parts.widgets = !presentation->widgets.isEmpty() || agentToolCallsOf(message).has_value();
        parts.decisions = true;
        parts.omittedNote = presentation->omittedNote().has_value();
        parts.usageChip = presentation->usage.has_value();
    }
    plan.view = AgentBodyView::rich;
    plan.decisionsShown = true;
    return plan;
}

bool bodyPlanRetryable(const ChatMessage& message, const AgentBodyFacts& facts)
{
    return message.generationStatus == AgentGenerationStatus::failed && agentRunIdOf(message)
           && agentTurnIsRetryable(message, facts.roomMessages, facts.viewerId);
}

} // namespace

AgentBodyStatusLine agentStatusLineOf(const ChatMessage& message, const AgentBodyFacts& facts)
{
    const std::optional<AgentTurnStatus> status = agentTurnStatus(message, facts.now);
    if (!status)
        return AgentBodyStatusLine::none;
    switch (*status) {
    case AgentTurnStatus::needsYou:
        return facts.allApprovalsDecided ? AgentBodyStatusLine::none : AgentBodyStatusLine::awaitingInput;
    case AgentTurnStatus::failed: return AgentBodyStatusLine::failed;
    case AgentTurnStatus::stopped: return AgentBodyStatusLine::stopped;
    case AgentTurnStatus::stalled: return AgentBodyStatusLine::stalled;
    case AgentTurnStatus::thinking:
    case AgentTurnStatus::working: break;
    }
    return AgentBodyStatusLine::none;
}

AgentBodyPlan planAgentBody(const ChatMessage& message, const AgentBodyFacts& facts)
{
    AgentBodyPlan plan;
    if (facts.releaseCard) {
        plan.view = AgentBodyView::releaseCard;
        return plan;
    }
    if (facts.releaseReviewCard) {
        plan.view = AgentBodyView::releaseReviewCard;
        return plan;
    }
    if (facts.meetingProposal) {
        plan.view = AgentBodyView::meetingProposal;
        return plan;
    }
    // Wizard messages and review progress are the dispatch's.
    if (message.aiMessageContent)
        return plan;
    if (message.aiContext && JsonRead::text(*message.aiContext, "agent_type") == QLatin1String("pr_review"))
        return plan;
    if (agentBrowserTaskOf(message)) {
        plan.view = AgentBodyView::browserTask;
        return plan;
    }
    const bool textual = (message.messageType == MessageType::text || message.messageType == MessageType::aiResponse)
                         && (!message.fileUrl || message.fileUrl->isEmpty());
    const AgentBodyKind kind = agentBodyKindOf(message, facts.now);
    if (kind == AgentBodyKind::delegation) {
        plan.view = AgentBodyView::delegation;
        return plan;
    }
    if (textual && kind == AgentBodyKind::stopped) {
        plan.view = AgentBodyView::stopped;
        return plan;
    }
    if (textual && kind == AgentBodyKind::failed) {
        plan.view = AgentBodyView::failed;
        plan.withRetry = bodyPlanRetryable(message, facts);
        return plan;
    }
    if (textual && (kind == AgentBodyKind::working || kind == AgentBodyKind::stalled)) {
        plan.view = AgentBodyView::generating;
        plan.blockKey = QStringLiteral("agent_generating_") + message.id;
        plan.stalled = kind == AgentBodyKind::stalled;
        plan.offerStop = agentRunIdOf(message) && viewerOwnsAgentRun(message, facts.viewerId);
        plan.withRetry = bodyPlanRetryable(message, facts);
        return plan;
    }
    AgentBodyPlan rich = bodyPlanRich(message, facts);
    if (textual && kind == AgentBodyKind::awaitingInput) {
        if (rich.view == AgentBodyView::none) {
            rich.view = AgentBodyView::markdown;
            rich.decisionsShown = false;
        }
        return rich;
    }
    if (rich.view == AgentBodyView::rich)
        rich.withRetry = bodyPlanRetryable(message, facts);
    return rich;
}

} // namespace tolvik
