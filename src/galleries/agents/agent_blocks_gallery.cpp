#include "galleries/agents/agent_blocks_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/agent_turns/agent_rendered_widgets.h"
#include "models/agent_turns/agent_turn_rules.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/chat/agents/agent_checklist.h"
#include "widgets/chat/agents/agent_delegation_block.h"
#include "widgets/chat/agents/agent_generating_block.h"
#include "widgets/chat/agents/agent_transcript.h"
#include "widgets/chat/agents/agent_usage_chip.h"
#include "widgets/chat/agents/agent_widgets_block.h"
#include "widgets/chat/agents/browser_task_card.h"
#include "widgets/chat/agents/plan_preview_view.h"
#include "widgets/charts/live_chart.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat/transcript/message_content_widget.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Json blocksGalleryJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

AgentDelegation blocksGalleryDelegation(const char* status)
{
    AgentDelegation d;
    d.agentType = QStringLiteral("researcher");
    d.status = QString::fromUtf8(status);
    return d;
}

ChatMessage blocksGalleryReply(qint64 ageSeconds)
{
    ChatMessage m;
    m.id = QStringLiteral("gallery-reply");
    m.roomId = QStringLiteral("gallery-room");
    m.messageType = MessageType::aiResponse;
    m.senderName = QStringLiteral("Ada");
    m.generationStatus = AgentGenerationStatus::streaming;
    m.createdAt = Clock::instance().now().plusMicros(-ageSeconds * 1'000'000);
    m.aiContext = blocksGalleryJson(R"({"agent": {"v": 1, "run_id": "run-1",
        "steps": [{"kind": "tool", "name": "search", "status": "running"}],
        "todos": [{"content": "Collect the numbers", "status": "completed"},
                  {"content": "Draw the chart", "status": "in_progress", "active_form": "Drawing the chart"},
                  {"content": "Write the summary", "status": "pending"}]}})");
    return m;
}

} // namespace

AgentBlocksGallery::AgentBlocksGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("agentBlocksGallery"));
    resize(1120, 1180);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(24, 24, 24, 24);
    columns->setSpacing(32);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    for (QVBoxLayout* c : {left, right}) {
        c->setSpacing(10);
        c->setAlignment(Qt::AlignTop);
        columns->addLayout(c, 1);
    }
    const auto heading = [this](QVBoxLayout* column, const QString& text) {
        column->addSpacing(6);
        column->addWidget(plainTextLabel(text, ColorRole::TextSecondary, 11, true, this));
    };
    const QList<AgentTodo> todos{
        {QStringLiteral("Collect the numbers"), AgentTodoStatus::completed, std::nullopt},
        {QStringLiteral("Draw the chart"), AgentTodoStatus::inProgress, QStringLiteral("Drawing the chart")},
        {QStringLiteral("Write the summary"), AgentTodoStatus::pending, std::nullopt}};

    heading(left, QStringLiteral("Checklist, live and finished"));
    left->addWidget(new AgentChecklist(todos, true));
    left->addWidget(new AgentChecklist(todos, false));

    heading(left, QStringLiteral("Delegations"));
    left->addWidget(new AgentDelegationBlock(QStringLiteral("Find **last quarter's** churn numbers"),
                                             blocksGalleryDelegation("running")));
    left->addWidget(new AgentDelegationBlock(QString(), blocksGalleryDelegation("completed")));
    left->addWidget(new AgentDelegationBlock(QStringLiteral("Check the release notes"), blocksGalleryDelegation("failed")));
    left->addWidget(new AgentDelegationBlock(QStringLiteral("Summarise the thread"), blocksGalleryDelegation("timed_out")));

    heading(left, QStringLiteral("Generating and stalled"));
    AgentGeneratingBlock::Inputs live;
    live.senderName = QStringLiteral("Ada");
    live.message = blocksGalleryReply(12);
    live.activity = agentActivityLine(live.message);
    ChatMessage sub;
    sub.id = QStringLiteral("gallery-sub");
    sub.content = QStringLiteral("Pull the churn numbers");
    sub.createdAt = live.message.createdAt;
    sub.metadata = blocksGalleryJson(R"({"delegation": {"status": "running", "parent_run_id": "run-1", "agent_type": "analyst"}})");
    live.roomMessages = [sub] { return QList<ChatMessage>{sub}; };
    left->addWidget(new AgentGeneratingBlock(live));
    AgentGeneratingBlock::Inputs stalled = live;
    stalled.stalled = true;
    stalled.onStop = []() -> QCoro::Task<bool> { co_return true; };
    left->addWidget(new AgentGeneratingBlock(stalled));

    heading(left, QStringLiteral("Tool calls and an image from a private host"));
    auto* tools = new AgentToolCallsSummary(
        {blocksGalleryJson(R"({"tool": "search"})"), blocksGalleryJson(R"({"tool": "mcp_slack_post_message"})"),
         blocksGalleryJson(R"({"status": "ok"})")});
    tools->setExpanded(true);
    left->addWidget(tools);
    left->addWidget(agentMarkdownImage(QStringLiteral("http://10.0.0.5/chart.png"), QString(),
                                       QStringLiteral("Revenue by month (image not loaded)"), ChatMediaServices{}));

    heading(left, QStringLiteral("Usage"));
    AgentUsage usage;
    usage.inputTokens = 1200;
    usage.cachedTokens = 300;
    usage.outputTokens = 450;
    usage.model = QStringLiteral("anthropic/claude/sonnet-4");
    usage.latencyMs = 2500;
    usage.costUsd = 0.0042;
    left->addWidget(new AgentUsageChip(usage, QStringLiteral("run-1")));

    heading(right, QStringLiteral("Rendered blocks"));
    const QList<AgentWidget> blocks = agentRenderedWidgets(
        {AgentWidget{QStringLiteral("card"), std::nullopt, blocksGalleryJson(R"({"title": "Weekly summary"})"), false},
         AgentWidget{QStringLiteral("chart"), std::nullopt, blocksGalleryJson(R"({"type": "bar", "title": "Signups",
            "xAxisKey": "week", "barKeys": ["new", "returning"], "data": [{"week": "W1", "new": 12, "returning": 5},
            {"week": "W2", "new": 18, "returning": 9}, {"week": "W3", "new": 15, "returning": 14}]})"), false},
         AgentWidget{QStringLiteral("file"), std::nullopt, blocksGalleryJson(R"({"document_id": "d1", "file_name": "forecast.xlsx",
            "file_size": 48213, "replaced": true})"), false},
         AgentWidget{QStringLiteral("ui_action"), QStringLiteral("open_settings"), blocksGalleryJson("{}"), false},
         AgentWidget{QStringLiteral("prototype"), std::nullopt, std::nullopt, true}},
        {});
    right->addWidget(new AgentWidgetsBlock(blocks, ChatMediaServices{}, [](const QString&) {}));

    heading(right, QStringLiteral("Browser task"));
    right->addWidget(new BrowserTaskCard(blocksGalleryJson(R"({"outcome": "needs_user", "goal": "Book the team dinner for Friday",
        "summary": "Found a table for eight at 19:30; the site asks for a card to hold it.", "resumable": true,
        "steps": [{}, {}, {}, {}, {}], "recording_urls": ["https://example.com/r.webm"],
        "knowledge_document_id": "doc-7", "total_cost_usd": 0.031})"), BrowserTaskCardContext{}));

    heading(right, QStringLiteral("Plan and draft change"));
    const Json planMap = blocksGalleryJson(R"({"type": "plan", "title": "Move the launch to May",
        "summary": "Two changes: shift the **beta** by a week and tell [the launch task](https://app.tolvik.com/tasks/T1) owners.",
        "document_id": "doc-plan"})");
    right->addWidget(new PlanPreviewView(*PlanPreview::tryParse(&planMap), {}));
    right->addWidget(new DraftFilingPreviewView(
        *DraftFilingPreview::tryParse(blocksGalleryJson(R"({"type": "draft_filing", "filing": true, "beyond": ["Ben", "Chloe"],
            "draft": {"id": "dr1", "entity_id": "TASK_42", "title": "Launch checklist",
                      "changes": {"due_date": "2026-05-04T09:00:00Z", "priority": "high",
                                  "description": "Shift the beta by a week and tell the owners of the launch task."}}})")),
        {}));
}

void AgentBlocksGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

namespace {

AgentStep transcriptGalleryStep(AgentStepKind kind, const char* label, const char* status, const char* detail = nullptr)
{
    AgentStep step{kind, QString::fromLatin1(status)};
    step.label = QString::fromUtf8(label);
    if (detail)
        step.result = QString::fromUtf8(detail);
    return step;
}

AgentStep transcriptGalleryText(const QString& text, const QString& from, const QString& to)
{
    AgentStep step{AgentStepKind::text, QStringLiteral("ok")};
    step.start = text.indexOf(from);
    step.end = to.isEmpty() ? text.size() : text.indexOf(to);
    return step;
}

} // namespace

AgentTranscriptGallery::AgentTranscriptGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("agentTranscriptGallery"));
    resize(900, 560);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);

    const QString text = QStringLiteral(
        "I looked up last quarter's churn first. Churn fell to **3.1 %**, down from 4.0 %.\n\n"
        "Then I compared it with the support tickets. Most cancellations named the *missing export*.");
    AgentStep search = transcriptGalleryStep(AgentStepKind::toolResult, "web_search", "ok", "12 results");
    search.summary = QStringLiteral("churn Q3");
    AgentStep sheet = transcriptGalleryStep(AgentStepKind::toolResult, "Read sheet", "ok",
                                            "Q3: 3.1 %\nQ2: 4.0 %\nQ1: 4.4 %");
    AgentStep tickets = transcriptGalleryStep(AgentStepKind::toolResult, "Search tickets", "ok");
    AgentStep failed = transcriptGalleryStep(AgentStepKind::toolResult, "Export CSV", "error",
                                             "The export service answered 503 Service Unavailable.");
    AgentStep qa = transcriptGalleryStep(AgentStepKind::delegation, "qa · check the figures", "ok");
    const QList<AgentStep> steps{search, sheet, transcriptGalleryText(text, QStringLiteral("I looked"), QStringLiteral("Then")),
                                 tickets, failed, qa, transcriptGalleryText(text, QStringLiteral("Then"), QString())};
    // The finished reply's prose as its bubble draws it: Markdown, cut at the steps.
    ChatMessage reply;
    reply.id = QStringLiteral("gallery-reply");
    reply.roomId = QStringLiteral("gallery-room");
    reply.content = text;
    const auto replyInput = std::make_shared<const MessageContentInput>(reply, currentTokens());
    AgentTranscriptContext finishedContext;
    finishedContext.prose = [replyInput](const QString& piece) -> QWidget* {
        return new MessageContentWidget(buildAgentProseContent(*replyInput, piece));
    };
    auto* finished = new AgentTranscript(steps, text, std::move(finishedContext));
    if (!finished->runs().isEmpty()) {
        finished->runs().first()->setOpen(true);
        if (!finished->runs().first()->stepRows().isEmpty())
            finished->runs().first()->stepRows().last()->toggle();
    }
    if (finished->runs().size() > 1)
        finished->runs()[1]->setOpen(true);
    auto* left = new QVBoxLayout;
    left->addWidget(plainTextLabel(QStringLiteral("Finished reply"), ColorRole::TextSecondary, 11, true, this));
    left->addWidget(finished);
    left->addStretch(1);
    row->addLayout(left, 1);

    const QString liveText = QStringLiteral("Checking the calendar for a free hour…");
    AgentTranscriptContext live;
    live.live = true;
    const QList<AgentStep> liveSteps{transcriptGalleryStep(AgentStepKind::toolResult, "Read calendar", "ok"),
                                     transcriptGalleryStep(AgentStepKind::toolResult, "Find free slots", "running"),
                                     transcriptGalleryText(liveText, QStringLiteral("Checking"), QString())};
    auto* right = new QVBoxLayout;
    right->addWidget(plainTextLabel(QStringLiteral("Live reply"), ColorRole::TextSecondary, 11, true, this));
    right->addWidget(new AgentTranscript(liveSteps, liveText, live));
    right->addStretch(1);
    row->addLayout(right, 1);
}

void AgentTranscriptGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

LiveChartGallery::LiveChartGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("liveChartGallery"));
    resize(1000, 700);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(24);
    const char* specs[] = {
        R"({"type": "line", "title": "Response time", "xAxisKey": "day", "lineKeys": ["p50", "p95"],
            "data": [{"day": "Mon", "p50": 120, "p95": 340}, {"day": "Tue", "p50": 132, "p95": 310},
                     {"day": "Wed", "p50": 101}, {"day": "Thu", "p50": 140, "p95": 420}, {"day": "Fri", "p50": 95, "p95": 280}]})",
        R"({"type": "bar", "title": "Tickets", "xAxisKey": "team", "barKeys": ["open", "closed"],
            "data": [{"team": "Web", "open": 14, "closed": 30}, {"team": "Apps", "open": 9, "closed": 21},
                     {"team": "Data", "open": -3, "closed": 12}]})",
        R"({"type": "area", "title": "Active users", "areaKeys": ["users"],
            "data": [{"month": "Jan", "users": 1200}, {"month": "Feb", "users": 2400}, {"month": "Mar", "users": 5100},
                     {"month": "Apr", "users": 12400}, {"month": "May", "users": 18200}]})",
        R"({"type": "pie", "title": "Time spent", "data": [{"name": "Meetings", "value": 6}, {"name": "Focus", "value": 12},
            {"name": "Review", "value": "4.5"}, {"name": "Admin", "value": 2}]})",
    };
    for (int i = 0; i < 4; ++i)
        grid->addWidget(new LiveChart(*parseJson(QString::fromUtf8(specs[i]))), i / 2, i % 2, Qt::AlignTop);
}

void LiveChartGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
