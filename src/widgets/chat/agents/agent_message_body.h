#pragma once

#include "models/agent_turns/agent_body_plan.h"
#include "widgets/chat/transcript/message_content_view.h"

class QWidget;

namespace tolvik {

// The body chosen for an agent-sent message.
struct AgentMessageBody
{
    AgentBodyPlan plan;
    // The cards and blocks of the body (for a rich body, what follows its
    // prose); nullptr when the bubble draws the ordinary content.
    QWidget* widget = nullptr;
    // A rich body starts with the reply's prose drawn as agent Markdown; one with steps draws
    // the prose in its transcript, cut around them, and leaves this false.
    bool prose = false;
};

// What the bubble knows about the message beyond itself, from its hooks.
AgentBodyFacts agentBodyFactsFor(const MessageContentInput& input);

// Chooses and builds the body of an agent-sent message. Cards come from the
// input's hooks; the body's widgets have no parent yet.
AgentMessageBody buildAgentMessageBody(const MessageContentInput& input);

// The generating block of an assistant's reply to an inline mention, keyed
// "wendo_thinking_" and the message id.
QWidget* buildInlineMentionGeneratingBlock(const MessageContentInput& input);

// What is drawn under a message: the approval previews worth showing, the
// extra view (a needs-you line), then the action chips when the message has
// actions or the viewer decided one. nullptr when there is nothing.
QWidget* buildDecisionParts(const MessageContentInput& input, QWidget* extra = nullptr);

} // namespace tolvik
