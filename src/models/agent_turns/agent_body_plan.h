#pragma once

#include "models/agent_turns/agent_turn_rules.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;

// Which view stands for an agent message's body.
enum class AgentBodyView {
    none,              // the ordinary content of the message type
    releaseCard,
    releaseReviewCard,
    meetingProposal,
    browserTask,
    delegation,
    stopped,           // "Reply stopped."
    failed,            // the failure text
    generating,        // working or stalled, keyed by the message id
    markdown,          // the agent Markdown text of a reply waiting for input
    rich,              // transcript, checklist, status line, blocks, decisions, note, usage
};

// The line under a rich body (or handed to the decision parts).
enum class AgentBodyStatusLine { none, awaitingInput, failed, stopped, stalled };

// What the bubble knows beyond the message.
struct AgentBodyFacts
{
    Instant now;
    std::optional<QString> viewerId;
    // The room's cached messages, in order (retry looks for a later reply).
    QList<ChatMessage> roomMessages;
    // Cards the features found in the message (each only where allowed).
    bool releaseCard = false;
    bool releaseReviewCard = false;
    bool meetingProposal = false;
    // Every approval of the message is decided by the viewer.
    bool allApprovalsDecided = false;
};

// The rich body's parts, in drawing order.
struct AgentRichParts
{
    bool toolCallsSummary = false; // older replies without a presentation
    bool markdown = false;         // the prose as agent Markdown (no presentation)
    bool transcript = false;       // steps and prose (presentation)
    bool checklist = false;
    bool checklistActive = false;
    bool statusLineInBody = false;
    bool widgets = false;
    bool decisions = false;
    bool omittedNote = false;
    bool usageChip = false;
};

struct AgentBodyPlan
{
    AgentBodyView view = AgentBodyView::none;
    // The body already holds the decision parts; otherwise the bubble adds them.
    bool decisionsShown = false;
    // A retry button follows the view.
    bool withRetry = false;
    // Generating block: stalled from the start, and whether Stop is offered.
    bool stalled = false;
    bool offerStop = false;
    // "agent_generating_<id>" for the generating view, "agent_stalled_<id>" for the stalled line.
    QString blockKey;
    AgentBodyStatusLine statusLine = AgentBodyStatusLine::none;
    // needsYou: the line goes to the decision parts instead of the body.
    bool statusLineWithDecisions = false;
    AgentRichParts rich;
};

// How the body of an agent-sent message is drawn, first match wins.
AgentBodyPlan planAgentBody(const ChatMessage& message, const AgentBodyFacts& facts);

// The status line under a reply's rich body.
AgentBodyStatusLine agentStatusLineOf(const ChatMessage& message, const AgentBodyFacts& facts);

} // namespace tolvik
