#include "galleries/agents/agent_replies_gallery.h"

#include "core/theme/theme_controller.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "models/agents/agent_activity.h"
#include "widgets/chat/agents/agent_status_blocks.h"
#include "widgets/chat/agents/agent_status_line.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {

namespace {

ChatMessage agentGalleryReply(const QString& id, AgentGenerationStatus status, const QString& content,
                              const char* aiContext, qint64 secondsAgo)
{
    ChatMessage m;
    m.id = id;
    m.roomId = QStringLiteral("room");
    m.messageType = MessageType::aiResponse;
    m.senderId = QStringLiteral("agent-ada");
    m.senderName = QStringLiteral("Ada");
    m.actorKind = QStringLiteral("agent");
    m.generationStatus = status;
    m.content = content;
    m.createdAt = Clock::instance().now().plusMicros(-secondsAgo * 1'000'000);
    if (aiContext)
        m.aiContext = *parseJson(QString::fromUtf8(aiContext));
    return m;
}

} // namespace

AgentRepliesGallery::AgentRepliesGallery(QWidget* parent) : ContentPartsColumn(parent)
{
    setObjectName(QStringLiteral("agentRepliesGallery"));
    resize(760, 1900);
    const AppTokens& tokens = currentTokens();
    std::vector<std::unique_ptr<MessageContentView>> parts;
    const auto add = [&](ChatMessage message, const std::function<void(MessageContentInput&)>& tune = {}) {
        MessageContentInput input(std::move(message), tokens);
        input.people.viewerUserId = QStringLiteral("u-me");
        input.actions.stopAgentRun = [](const QString&) -> QCoro::Task<bool> { co_return true; };
        input.actions.retryAgentTurn = [](const QString&) -> QCoro::Task<void> { co_return; };
        if (tune)
            tune(input);
        parts.push_back(buildMessageContent(input));
    };
    const char* steps = R"({"agent": {"run_id": "run-1", "requester_user_id": "u-me",
        "steps": [{"kind": "tool", "name": "search_docs", "label": "Searched the docs", "status": "ok"},
                  {"kind": "tool", "name": "read_file", "status": "ok", "result": "3 files"}],
        "todos": [{"content": "Read the brief", "status": "completed"},
                  {"content": "Draft the outline", "status": "in_progress", "active_form": "Drafting the outline"},
                  {"content": "Ask for review", "status": "pending"}]}})";
    add(agentGalleryReply(QStringLiteral("working"), AgentGenerationStatus::streaming, QString(), steps, 20));
    add(agentGalleryReply(QStringLiteral("stalled"), AgentGenerationStatus::queued, QString(),
                          R"({"agent": {"run_id": "run-2"}})", 400));
    add(agentGalleryReply(QStringLiteral("failed"), AgentGenerationStatus::failed, QString(),
                          R"({"agent": {"run_id": "run-3", "error": {"code": "agent_error", "message": ""}}})", 30));
    add(agentGalleryReply(QStringLiteral("stopped"), AgentGenerationStatus::cancelled, QStringLiteral("…"), nullptr, 30));
    ChatMessage awaiting = agentGalleryReply(
        QStringLiteral("awaiting"), AgentGenerationStatus::needsInput,
        QStringLiteral("The draft is ready. Shall I send it to the team?"),
        R"({"agent": {"run_id": "run-5", "steps": [{"kind": "tool", "name": "draft", "label": "Drafted the mail", "status": "ok"}]}})",
        3600);
    awaiting.actions = QList<ChatMessageAction>{
        *ChatMessageAction::tryFromJson(*parseJson(QStringLiteral(R"({"approval_id": "ap-9", "label": "Send", "verb": "approve", "style": "primary"})"))),
        *ChatMessageAction::tryFromJson(*parseJson(QStringLiteral(R"({"approval_id": "ap-9", "label": "Not now", "verb": "reject"})")))};
    add(awaiting, [](MessageContentInput& input) {
        input.actions.decideAction = [](const ChatMessage&, const ChatMessageAction&) {};
    });
    ChatMessage full = agentGalleryReply(
        QStringLiteral("full"), AgentGenerationStatus::complete,
        QStringLiteral("I compared the **three vendors** and put the numbers in a chart."), R"({"agent": {
            "run_id": "run-4",
            "steps": [{"kind": "tool", "name": "fetch", "label": "Fetched price lists", "status": "ok"}],
            "todos": [{"content": "Compare prices", "status": "completed"}],
            "widgets": [{"kind": "chart", "payload": {"title": "Vendor prices"}}],
            "usage": {"input_tokens": 1200, "output_tokens": 340, "total_tokens": 1540, "model": "large"},
            "omitted": {"tool_results": 2}},
          "approval_previews": {"ap-2": {"type": "send_mail", "to": "finance@example.com", "subject": "Vendor pick"}}})",
        60);
    full.actions = QList<ChatMessageAction>{
        *ChatMessageAction::tryFromJson(*parseJson(QStringLiteral(R"({"approval_id": "ap-1", "label": "Approve", "verb": "approve"})"))),
        *ChatMessageAction::tryFromJson(*parseJson(QStringLiteral(R"({"approval_id": "ap-1", "label": "Skip", "verb": "reject"})")))};
    add(full, [](MessageContentInput& input) {
        input.actions.decideAction = [](const ChatMessage&, const ChatMessageAction&) {};
    });
    ChatMessage delegated = agentGalleryReply(QStringLiteral("delegated"), AgentGenerationStatus::streaming,
                                              QStringLiteral("Asked the reviewer to check the pull request."), nullptr, 10);
    delegated.metadata = *parseJson(QStringLiteral(R"({"delegation": {"agent_type": "code_review", "status": "running"}})"));
    add(delegated);
    ChatMessage browser = agentGalleryReply(QStringLiteral("browser"), AgentGenerationStatus::complete, QString(), nullptr, 10);
    browser.metadata = *parseJson(QStringLiteral(R"({"browser_task": {"outcome": "passed",
        "goal": "Sign up with a new account", "summary": "The form accepted the account and showed the welcome page."}})"));
    add(browser);
    ChatMessage choices = agentGalleryReply(QStringLiteral("choices"), AgentGenerationStatus::complete, QString(), nullptr, 5);
    choices.aiMessageContent = AIMessageContent::fromJson(*parseJson(QStringLiteral(R"({"type": "choiceSelection",
        "text": "Which workspace should the plan go to? See [the brief](document:d1) or https://example.com/help.",
        "choices": ["Marketing", "Product", "Just me"]})")));
    add(choices);
    ChatMessage plan = agentGalleryReply(QStringLiteral("plan"), AgentGenerationStatus::complete, QString(), nullptr, 5);
    plan.aiMessageContent = AIMessageContent::fromJson(*parseJson(QStringLiteral(R"({"type": "planProposal",
        "text": "Here is a plan for the launch.", "plan": {"title": "Launch", "timeline": "3 weeks", "steps": [
        {"title": "Write the announcement", "duration": "3 days", "priority": "High"},
        {"title": "Record the demo", "duration": "1 week", "priority": "Medium"},
        {"title": "Publish and share", "duration": "2 days", "priority": "Low"}]}})")));
    add(plan);
    setParts(std::move(parts), 24);
}

AgentStatusGallery::AgentStatusGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("agentStatusGallery"));
    resize(520, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignTop);
    const auto heading = [&](const QString& text) {
        column->addWidget(plainTextLabel(text, ColorRole::TextSecondary, 11, true, this));
    };
    heading(QStringLiteral("Status lines"));
    column->addWidget(new AgentStatusLine(AgentPhase::needsYou, QStringLiteral("Ada needs you"), this), 0, Qt::AlignLeft);
    column->addWidget(new AgentStatusLine(AgentPhase::working, QStringLiteral("Ada is working…"), this), 0, Qt::AlignLeft);
    column->addWidget(new AgentStatusLine(AgentPhase::thinking, QStringLiteral("Ada and Scout are thinking…"), this), 0,
                      Qt::AlignLeft);
    auto* narrow = new AgentStatusLine(
        AgentPhase::working, QStringLiteral("Reading every file of the repository before it answers the question"), this);
    narrow->setFixedWidth(240);
    column->addWidget(narrow, 0, Qt::AlignLeft);
    heading(QStringLiteral("Blocks"));
    column->addWidget(new AgentTurnErrorBlock(QStringLiteral("Ada couldn't answer this."), this));
    column->addWidget(new AgentTurnErrorBlock(
        QStringLiteral("The search service did not answer in time. Try again in a few minutes, or ask for a smaller search."),
        this));
    column->addWidget(new AgentStoppedBlock(QStringLiteral("Reply stopped."), this));
    column->addWidget(new AgentAwaitingInputBlock(QStringLiteral("Ada needs you"), this));
    heading(QStringLiteral("Room activity"));
    const AgentActivity activities[] = {
        {{{false, QStringLiteral("Ada")}}, AgentPhase::needsYou},
        {{{false, QStringLiteral("Ada")}, {false, QStringLiteral("Scout")}}, AgentPhase::working},
        {{{true, QStringLiteral("Ada")}, {true, QStringLiteral("Scout")}}, AgentPhase::thinking},
    };
    for (const AgentActivity& activity : activities) {
        column->addWidget(new AgentStatusLine(activity.phase, agentActivityText(activity), this), 0, Qt::AlignLeft);
    }
}

void AgentStatusGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
