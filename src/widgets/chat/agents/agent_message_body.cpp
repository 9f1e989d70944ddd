#include "widgets/chat/agents/agent_message_body.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agent_turns/agent_rendered_widgets.h"
#include "models/agent_turns/approval_previews.h"
#include "models/agents/draft_filing_preview.h"
#include "models/chat/agents/plan_preview.h"
#include "models/chat/agents/decision_items.h"
#include "models/chat/messages/message_content_kind.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "models/linked_work/wait_record.h"
#include "widgets/chat/agents/agent_turn_blocks.h"
#include "widgets/chat/agents/approval_card.h"
#include "widgets/chat/agents/agent_status_blocks.h"
#include "widgets/chat/agents/plan_preview_view.h"
#include "widgets/chat/transcript/message_content_widget.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QLabel>

#include <algorithm>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// A faint box around one approval preview.
class AgentPreviewBox final : public QWidget
{
public:
    explicit AgentPreviewBox(QWidget* body)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.ink(20), 1));
        p.setBrush(t.ink(8));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

QWidget* agentBodyColumn(int spacing)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Not aligned to the top: that keeps the height of the widest form, so wrapped text at a
    // narrower width would be squeezed over what follows. The row gives the exact height.
    return column;
}

void agentBodyAdd(QWidget* column, QWidget* child)
{
    if (child)
        static_cast<QVBoxLayout*>(column->layout())->addWidget(child);
}

AgentViewer agentBodyViewer(const MessageContentInput& input)
{
    const MessageContentPeople& people = input.people;
    return AgentViewer{people.ownAssistantId, people.ownAssistantName, people.viewerUserId, people.currentUserName};
}

QStringList agentBodyDecidedIds(const MessageContentInput& input)
{
    return input.actions.decidedApprovalIds ? input.actions.decidedApprovalIds(input.message.id) : QStringList();
}

AgentGeneratingBlock::StopAction agentBodyStop(const MessageContentInput& input, bool offered)
{
    const std::optional<QString> runId = agentRunIdOf(input.message);
    const auto hook = input.actions.stopAgentRun;
    if (!offered || !runId || !hook)
        return {};
    const QString id = *runId;
    return [hook, id]() -> QCoro::Task<bool> { return hook(id); };
}

QWidget* agentBodyRetry(const MessageContentInput& input)
{
    const std::optional<QString> runId = agentRunIdOf(input.message);
    const auto hook = input.actions.retryAgentTurn;
    if (!runId || !hook)
        return nullptr;
    return new AgentTurnRetryButton(*runId, [hook](QString id) -> QCoro::Task<void> { return hook(id); });
}

QWidget* agentBodyGenerating(const MessageContentInput& input, const AgentBodyPlan& plan, bool stalled,
                             bool withSteps)
{
    AgentGeneratingBlock::Inputs in;
    in.senderName = agentSenderName(input.message, agentBodyViewer(input));
    in.message = input.message;
    in.activity = agentActivityLine(input.message);
    in.stalled = stalled;
    in.onStop = agentBodyStop(input, plan.offerStop);
    if (withSteps) {
        in.segmentBuilder = [](const QString& segment) -> QWidget* {
            return plainTextLabel(segment, ColorRole::TextPrimary, 14);
        };
    }
    if (input.actions.roomMessages && input.message.roomId) {
        const auto roomMessages = input.actions.roomMessages;
        const QString roomId = *input.message.roomId;
        in.roomMessages = [roomMessages, roomId] { return roomMessages(roomId); };
    }
    in.watchThreadRoom = input.actions.watchThreadRoom;
    in.openThread = input.actions.openThread;
    auto* block = new AgentGeneratingBlock(std::move(in));
    block->setObjectName(plan.blockKey);
    return block;
}

QWidget* agentBodyStatusLine(const MessageContentInput& input, const AgentBodyPlan& plan)
{
    const ChatMessage& m = input.message;
    switch (plan.statusLine) {
    case AgentBodyStatusLine::none: return nullptr;
    case AgentBodyStatusLine::awaitingInput:
        return new AgentAwaitingInputBlock(agentTurnStatusText(m, AgentTurnStatus::needsYou, input.people.viewerUserId,
                                                               agentBodyViewer(input))
                                               .value_or(QString()));
    case AgentBodyStatusLine::failed:
        return new AgentTurnErrorBlock(agentFailureText(m, input.people.viewerUserId, agentBodyViewer(input)));
    case AgentBodyStatusLine::stopped: return new AgentStoppedBlock(QStringLiteral("Reply stopped."));
    case AgentBodyStatusLine::stalled: return agentBodyGenerating(input, plan, true, false);
    }
    return nullptr;
}

std::function<void(const QString&)> agentBodyOpenDocument(const MessageContentInput& input)
{
    return input.actions.openDocument;
}

// Plans and draft changes have views of their own; other previews none.
QWidget* agentBodyPreviewView(const MessageContentInput& input, const Json& preview)
{
    if (const std::optional<PlanPreview> plan = PlanPreview::tryParse(&preview)) {
        const auto route = input.actions.routeInApp;
        return new PlanPreviewView(*plan, PlanPreviewView::Context{[route](const QString& link) {
                                                                       if (route)
                                                                           route(link);
                                                                   },
                                                                   input.actions.openDocument, nullptr});
    }
    if (std::optional<DraftFilingPreview> draft = DraftFilingPreview::tryParse(preview)) {
        draft->beyond = filingBeyond(preview);
        DraftFilingPreviewView::Context context;
        context.openEntityDraft = input.actions.openEntityDraft;
        return new DraftFilingPreviewView(std::move(*draft), std::move(context));
    }
    return nullptr;
}

// Whether a rich body shows the reply's steps: its transcript then draws the prose between them.
bool agentBodyHasTranscript(const AgentBodyPlan& plan, const std::optional<AgentPresentation>& presentation)
{
    return plan.rich.transcript && presentation && !presentation->steps.isEmpty();
}

// The reply's prose as the bubble would draw it, cut around its steps: the answered wait record
// left out, nothing for the thinking placeholder.
QString agentBodyTranscriptText(const ChatMessage& m)
{
    if (isWendoThinkingPlaceholder(m.content))
        return QString();
    return contentWithoutWaitRecord(m.content, m.aiContext);
}

// The rich body below its prose (with steps, the prose too, between them).
QWidget* agentBodyRich(const MessageContentInput& input, const AgentBodyPlan& plan)
{
    const ChatMessage& m = input.message;
    const AgentRichParts& parts = plan.rich;
    QWidget* column = agentBodyColumn(4);
    QWidget* line = agentBodyStatusLine(input, plan);
    if (parts.toolCallsSummary)
        agentBodyAdd(column, new AgentToolCallsSummary(agentToolCallsOf(m).value_or(std::vector<Json>())));
    const std::optional<AgentPresentation> presentation = agentPresentationOf(m);
    if (agentBodyHasTranscript(plan, presentation)) {
        AgentTranscriptContext context;
        // Each piece is the bubble's own Markdown body; what it asks the row to keep goes to the row.
        const auto pieceInput = std::make_shared<const MessageContentInput>(input);
        context.prose = [pieceInput](const QString& piece) -> QWidget* {
            return new MessageContentWidget(buildAgentProseContent(*pieceInput, piece), pieceInput->host);
        };
        if (m.roomId)
            context.roomId = QString(*m.roomId);
        if (input.actions.roomMessages && m.roomId) {
            const auto roomMessages = input.actions.roomMessages;
            const QString roomId = *m.roomId;
            context.roomMessages = [roomMessages, roomId] { return roomMessages(roomId); };
        }
        context.watchThreadRoom = input.actions.watchThreadRoom;
        context.openThread = input.actions.openThread;
        auto* transcript = new AgentTranscript(presentation->steps, agentBodyTranscriptText(m), std::move(context));
        // The row reads the prose from here now that no painted body above carries it.
        column->setAccessibleName(transcript->proseText());
        agentBodyAdd(column, transcript);
    }
    if (parts.checklist && presentation) {
        auto* checklist = new AgentChecklist(presentation->todos, parts.checklistActive);
        checklist->restoreChoice(input.state.checklistOpen, input.state.checklistChosenLive);
        if (MessageContentHost* row = input.host)
            QObject::connect(checklist, &AgentChecklist::choiceChanged, checklist,
                             [row](std::optional<bool> open, bool live) { row->checklistOpenChanged(open, live); });
        agentBodyAdd(column, checklist);
    }
    if (parts.statusLineInBody)
        agentBodyAdd(column, line);
    if (parts.widgets) {
        const QList<AgentWidget> blocks =
            agentRenderedWidgets(presentation ? presentation->widgets : QList<AgentWidget>(),
                                 agentToolCallsOf(m).value_or(std::vector<Json>()));
        if (!blocks.isEmpty())
            agentBodyAdd(column, new AgentWidgetsBlock(blocks, input.media, agentBodyOpenDocument(input),
                                                       input.actions.addToDocument));
    }
    // Pictures the reply's Markdown names, each checked before anything is fetched.
    for (const AgentMarkdownImageRef& image : agentMarkdownImagesOf(m.content))
        agentBodyAdd(column, agentMarkdownImage(image.uri, image.title, image.alt, input.media, input.actions.addToDocument));
    if (parts.decisions)
        agentBodyAdd(column, buildDecisionParts(input, plan.statusLineWithDecisions ? line : nullptr));
    else if (plan.statusLineWithDecisions)
        delete line;
    if (parts.omittedNote && presentation) {
        auto* note = new QLabel(*presentation->omittedNote());
        note->setObjectName(QStringLiteral("agent-omitted-note"));
        note->setTextFormat(Qt::PlainText);
        QFont font = AppleTypography::role(AppleTypography::regular(), 10).toFont();
        note->setFont(font);
        QPalette palette = note->palette();
        QColor ink = currentTokens().color(ColorRole::TextSecondary);
        ink.setAlphaF(ink.alphaF() * 0.7);
        palette.setColor(QPalette::WindowText, ink);
        note->setPalette(palette);
        agentBodyAdd(column, note);
    }
    if (parts.usageChip && presentation)
        agentBodyAdd(column, new AgentUsageChip(*presentation->usage, presentation->runId));
    if (column->layout()->count() == 0) {
        delete column;
        return nullptr;
    }
    return column;
}

QWidget* agentBodyWithRetry(const MessageContentInput& input, QWidget* view, bool withRetry)
{
    if (!withRetry || !view)
        return view;
    QWidget* column = agentBodyColumn(6);
    column->setAccessibleName(view->accessibleName());
    agentBodyAdd(column, view);
    agentBodyAdd(column, agentBodyRetry(input));
    return column;
}

} // namespace

AgentBodyFacts agentBodyFactsFor(const MessageContentInput& input)
{
    const ChatMessage& m = input.message;
    AgentBodyFacts facts;
    facts.now = Clock::instance().now();
    facts.viewerId = input.people.viewerUserId;
    if (input.actions.roomMessages && m.roomId)
        facts.roomMessages = input.actions.roomMessages(*m.roomId);
    const QStringList approvals = actionApprovalIds(m.actions.value_or(QList<ChatMessageAction>()));
    const QStringList decided = agentBodyDecidedIds(input);
    // Buttons all gone: decided only when this run decided something on it.
    facts.allApprovalsDecided = approvals.isEmpty()
                                    ? !decided.isEmpty()
                                    : std::all_of(approvals.begin(), approvals.end(),
                                                  [&](const QString& id) { return decided.contains(id); });
    return facts;
}

AgentMessageBody buildAgentMessageBody(const MessageContentInput& input)
{
    const ChatMessage& m = input.message;
    AgentBodyFacts facts = agentBodyFactsFor(input);
    // Cards: release cards never for deleted messages.
    QWidget* card = nullptr;
    if (!m.isDeleted && input.actions.releaseCard && (card = input.actions.releaseCard(m)))
        facts.releaseCard = true;
    else if (!m.isDeleted && input.actions.releaseReviewCard && (card = input.actions.releaseReviewCard(m)))
        facts.releaseReviewCard = true;
    else if (input.actions.meetingProposalCard && (card = input.actions.meetingProposalCard(m)))
        facts.meetingProposal = true;

    AgentMessageBody body;
    body.plan = planAgentBody(m, facts);
    const AgentBodyPlan& plan = body.plan;
    switch (plan.view) {
    case AgentBodyView::releaseCard:
    case AgentBodyView::releaseReviewCard:
    case AgentBodyView::meetingProposal: body.widget = card; return body;
    case AgentBodyView::none:
    case AgentBodyView::markdown: break;
    case AgentBodyView::browserTask:
        body.widget = new AgentBrowserTaskBlock(agentBrowserTaskOf(m).value_or(Json::object()),
                                                agentBodyOpenDocument(input), input.media);
        break;
    case AgentBodyView::delegation: {
        const AgentDelegation delegation = agentDelegationOf(m).value_or(AgentDelegation{});
        body.widget = new AgentDelegationBlock(m.content, delegation, input.actions.watchThreadRoom, input.actions.openThread);
        break;
    }
    case AgentBodyView::stopped:
        body.widget = new AgentStoppedBlock(QStringLiteral("Reply stopped."));
        break;
    case AgentBodyView::failed:
        body.widget = agentBodyWithRetry(
            input,
            new AgentTurnErrorBlock(agentFailureText(m, input.people.viewerUserId, agentBodyViewer(input))),
            plan.withRetry);
        break;
    case AgentBodyView::generating:
        body.widget = agentBodyWithRetry(input, agentBodyGenerating(input, plan, plan.stalled, true), plan.withRetry);
        break;
    case AgentBodyView::rich:
        // With steps, the transcript draws the prose between them instead.
        body.prose = !agentBodyHasTranscript(plan, agentPresentationOf(m));
        body.widget = agentBodyWithRetry(input, agentBodyRich(input, plan), plan.withRetry);
        break;
    }
    delete card;
    return body;
}

QWidget* buildInlineMentionGeneratingBlock(const MessageContentInput& input)
{
    const ChatMessage& m = input.message;
    AgentBodyPlan plan;
    plan.blockKey = QStringLiteral("wendo_thinking_") + m.id;
    plan.offerStop = agentRunIdOf(m) && viewerOwnsAgentRun(m, input.people.viewerUserId);
    return agentBodyGenerating(input, plan, false, true);
}

QWidget* buildDecisionParts(const MessageContentInput& input, QWidget* extra)
{
    const ChatMessage& m = input.message;
    const QList<ChatMessageAction> actions = m.actions.value_or(QList<ChatMessageAction>());
    const QStringList decided = agentBodyDecidedIds(input);
    const QList<StoredApprovalPreview> previews = visibleApprovalPreviews(
        storedApprovalPreviews(m.aiContext ? &*m.aiContext : nullptr), actions, decided);
    const bool chips = !actions.isEmpty() || !decided.isEmpty();
    if (previews.isEmpty() && !extra && !chips)
        return nullptr;
    QWidget* column = agentBodyColumn(8);
    const std::optional<WaitRecord> waits = WaitRecord::of(m.aiContext ? &*m.aiContext : nullptr);
    for (const StoredApprovalPreview& preview : previews) {
        const QList<WaitAnswer> answers = waits ? waits->answersFor(preview.approvalId) : QList<WaitAnswer>();
        QWidget* body = nullptr;
        if (JsonRead::text(preview.preview, "type") == QLatin1String("question") && input.actions.questionCard) {
            std::optional<Json> answerJson;
            if (!answers.isEmpty()) {
                answerJson = Json::array();
                for (const WaitAnswer& pair : answers)
                    answerJson->push_back(Json{{"question", pair.question}, {"answer", pair.answer}});
            }
            body = input.actions.questionCard(preview.preview, answerJson);
        }
        if (!body)
            body = agentBodyPreviewView(input, preview.preview);
        agentBodyAdd(column, new AgentPreviewBox(body ? body : new StoredApprovalBody(preview.preview, answers)));
    }
    agentBodyAdd(column, extra);
    if (chips && input.actions.actionChipRow)
        agentBodyAdd(column, input.actions.actionChipRow(m));
    return column;
}

} // namespace tolvik
