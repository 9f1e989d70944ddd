#include "widgets/chat/transcript/message_content_view.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/recording_content_host.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "widgets/chat/agents/agent_turn_blocks.h"
#include "widgets/charts/live_chart.h"
#include "widgets/chat/agents/agent_outside_image.h"
#include "widgets/chat/agents/approval_card.h"
#include "widgets/chat/agents/agent_status_blocks.h"
#include "widgets/chat/agents/dynamic_ai_chat_message.h"
#include "widgets/chat/agents/widget_message_content.h"
#include "widgets/chat/transcript/message_content_widget.h"
#include "widgets/display/web_link.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"

#include <QLabel>
#include <QLayout>
#include <QUrl>

#include "support/fixtures/agent_reply_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

MessageContentInput agentBodyInput(AgentGenerationStatus status, const char* aiContext, Instant createdAt)
{
    const ChatMessage m = test::agentReply(status, createdAt, QString(), aiContext);
    MessageContentInput input(m, AppTokens::forCurrentPack(Brightness::Light));
    input.people.viewerUserId = QStringLiteral("u1");
    return input;
}

// The widget the row would place, after a layout at 600 points.
QWidget* agentBodyWidget(MessageContentView& part)
{
    part.layout(600);
    return part.childWidget();
}

MessageContentInput wizardInput(const char* contentJson)
{
    ChatMessage m;
    m.id = QStringLiteral("w1");
    m.roomId = QStringLiteral("r1");
    m.messageType = MessageType::aiResponse;
    m.aiMessageContent = AIMessageContent::fromJson(*parseJson(QString::fromUtf8(contentJson)));
    MessageContentInput input(m, AppTokens::forCurrentPack(Brightness::Light));
    input.people.viewerUserId = QStringLiteral("u1");
    return input;
}

constexpr const char* kAgentBodyRun = R"({"agent": {"run_id": "run1", "requester_user_id": "%1",
    "steps": [{"kind": "tool", "name": "search", "status": "ok"}]}})";

} // namespace

TEST(AgentMessageBody, AStalledReplyShowsItsNoteAndStopsOnlyForTheOwnersRun)
{
    test::FakeClock clock;
    const Instant created = clock.now().plusMicros(-300'000'000);
    for (const char* requester : {"u1", "u2"}) {
        const QByteArray context = QString::fromUtf8(kAgentBodyRun).arg(QString::fromUtf8(requester)).toUtf8();
        MessageContentInput input = agentBodyInput(AgentGenerationStatus::streaming, context.constData(), created);
        QStringList stopped;
        input.actions.stopAgentRun = [&stopped](const QString& runId) -> QCoro::Task<bool> {
            stopped << runId;
            co_return true;
        };
        std::unique_ptr<MessageContentView> part = buildMessageContent(input);
        QWidget* body = agentBodyWidget(*part);
        ASSERT_TRUE(body) << requester;
        auto* block = body->findChild<AgentGeneratingBlock*>(QStringLiteral("agent_stalled_m1"));
        ASSERT_TRUE(block) << requester;
        EXPECT_EQ(block->text(), QStringLiteral("Ada stopped responding. You can stop this turn and try again."));
        EXPECT_TRUE(body->findChild<AgentTranscript*>());
        const bool owner = QByteArray(requester) == "u1";
        ASSERT_EQ(block->stopButton() != nullptr, owner) << requester;
        if (owner) {
            Q_EMIT block->stopButton()->tapped();
            ASSERT_TRUE(test::pumpUntil([&] { return !stopped.isEmpty(); }));
            EXPECT_EQ(stopped, QStringList{QStringLiteral("run1")});
        }
    }

    // One second younger it is still working: the generating block, not stalled.
    MessageContentInput young = agentBodyInput(AgentGenerationStatus::streaming,
                                               QString::fromUtf8(kAgentBodyRun).arg(QStringLiteral("u1")).toUtf8().constData(),
                                               created.plusMicros(1'000'000));
    std::unique_ptr<MessageContentView> part = buildMessageContent(young);
    auto* working = qobject_cast<AgentGeneratingBlock*>(agentBodyWidget(*part));
    ASSERT_TRUE(working);
    EXPECT_EQ(working->objectName(), QStringLiteral("agent_generating_m1"));
    EXPECT_FALSE(working->stalled());
}

TEST(AgentMessageBody, AFinishedReplyWithStepsDrawsItsProseBetweenTheRunsOnce)
{
    test::FakeClock clock;
    const QString first = QStringLiteral("Intro **one**.\n\n");
    const QString content = first + QStringLiteral("Middle [two](https://example.com).\n\nEnd three.");
    const QByteArray context = QStringLiteral(R"({"agent": {"run_id": "run1", "steps": [
        {"kind": "tool", "name": "search", "status": "ok"},
        {"kind": "text", "start": 0, "end": %1},
        {"kind": "tool", "name": "fetch", "status": "ok"},
        {"kind": "tool", "name": "read", "status": "ok"},
        {"kind": "text", "start": %1, "end": %2}]}})")
                                   .arg(first.size())
                                   .arg(content.size())
                                   .toUtf8();
    MessageContentInput input = agentBodyInput(AgentGenerationStatus::complete, context.constData(), clock.now());
    input.message.content = content;
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    auto* joined = dynamic_cast<WidgetMessageContent*>(part.get());
    ASSERT_TRUE(joined);
    // No painted prose above the body: the transcript carries it.
    EXPECT_EQ(joined->above(), nullptr);
    QWidget* body = agentBodyWidget(*part);
    ASSERT_TRUE(body);
    auto* transcript = body->findChild<AgentTranscript*>();
    ASSERT_TRUE(transcript);
    ASSERT_EQ(transcript->items().size(), 4);
    ASSERT_EQ(transcript->runs().size(), 2);
    EXPECT_EQ(transcript->runs()[1]->headerText(), QStringLiteral("Ran 2 steps"));

    // In order: run, prose, run, prose; the prose pieces are the bubble's Markdown, rendered.
    QStringList order;
    QList<MessageContentWidget*> pieces;
    for (int i = 0; i < transcript->layout()->count(); ++i) {
        QWidget* w = transcript->layout()->itemAt(i)->widget();
        if (qobject_cast<TranscriptStepRun*>(w)) {
            order << QStringLiteral("run");
        } else if (auto* piece = dynamic_cast<MessageContentWidget*>(w)) {
            order << QStringLiteral("prose");
            pieces << piece;
        }
    }
    EXPECT_EQ(order, (QStringList{"run", "prose", "run", "prose"}));
    ASSERT_EQ(pieces.size(), 2);
    const QString intro = pieces[0]->part()->accessibleText();
    const QString rest = pieces[1]->part()->accessibleText();
    EXPECT_TRUE(intro.contains(QStringLiteral("Intro one."))) << intro.toStdString();
    EXPECT_FALSE(intro.contains(QStringLiteral("Middle")));
    EXPECT_TRUE(rest.contains(QStringLiteral("Middle two."))) << rest.toStdString();
    EXPECT_TRUE(rest.contains(QStringLiteral("End three.")));
    EXPECT_FALSE(rest.contains(QStringLiteral("**")) || rest.contains(QStringLiteral("https://example.com")));
    // The row still reads the whole prose.
    const QString read = part->accessibleText();
    EXPECT_TRUE(read.contains(QStringLiteral("Intro one.")) && read.contains(QStringLiteral("End three.")))
        << read.toStdString();
    // A piece lays itself out for the width it gets.
    EXPECT_GT(pieces[1]->heightForWidth(400), 0);

    // A reply without steps draws its prose as before, with no transcript.
    MessageContentInput plain = agentBodyInput(AgentGenerationStatus::complete, nullptr, clock.now());
    plain.message.content = QStringLiteral("Plain **answer**.");
    std::unique_ptr<MessageContentView> plainPart = buildMessageContent(plain);
    EXPECT_EQ(dynamic_cast<WidgetMessageContent*>(plainPart.get()), nullptr);
    plainPart->layout(600);
    EXPECT_EQ(plainPart->childWidget(), nullptr);
    EXPECT_TRUE(plainPart->accessibleText().contains(QStringLiteral("Plain answer.")));
}

TEST(AgentMessageBody, TheViewersFailedRunRetriesUntilTheAgentAnswersAgain)
{
    test::FakeClock clock;
    MessageContentInput input = agentBodyInput(
        AgentGenerationStatus::failed, R"({"agent": {"run_id": "run1", "error": {"code": "x", "message": "Tool crashed"}}})",
        clock.now());
    QList<ChatMessage> room{input.message};
    input.actions.roomMessages = [&room](const QString&) { return room; };
    Completer<void> answer;
    QStringList retried;
    input.actions.retryAgentTurn = [&](const QString& runId) -> QCoro::Task<void> {
        retried << runId;
        Completer<void> held = answer;
        co_await held.task();
    };
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    QWidget* body = agentBodyWidget(*part);
    ASSERT_TRUE(body);
    auto* error = body->findChild<AgentTurnErrorBlock*>(QStringLiteral("agent-error-block"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Tool crashed"));
    auto* retry = body->findChild<AgentTurnRetryButton*>();
    ASSERT_TRUE(retry);
    Q_EMIT retry->button()->tapped();
    Q_EMIT retry->button()->tapped(); // busy: the second press does nothing
    EXPECT_EQ(retried, QStringList{QStringLiteral("run1")});
    EXPECT_TRUE(retry->button()->isLoading());
    answer.fail(std::runtime_error("refused"));
    ASSERT_TRUE(test::pumpUntil([&] { return !retry->button()->isLoading(); }));

    ChatMessage later = input.message;
    later.id = QStringLiteral("m2");
    later.generationStatus = AgentGenerationStatus::complete;
    later.content = QStringLiteral("Here it is.");
    room.append(later);
    part = buildMessageContent(input);
    body = agentBodyWidget(*part);
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->findChild<AgentTurnRetryButton*>());
}

TEST(AgentMessageBody, CardsComeFromTheirFeaturesHooksAndNeverForDeletedMessages)
{
    test::FakeClock clock;
    MessageContentInput input = agentBodyInput(AgentGenerationStatus::complete, nullptr, clock.now());
    input.message.content = QStringLiteral("Release 1.2 is ready");
    int asked = 0;
    input.actions.releaseCard = [&asked](const ChatMessage&) -> QWidget* {
        ++asked;
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("release-card"));
        return card;
    };
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    QWidget* card = agentBodyWidget(*part);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->objectName(), QStringLiteral("release-card"));

    input.message.isDeleted = true;
    asked = 0;
    part = buildMessageContent(input);
    EXPECT_EQ(asked, 0);
    part->layout(600);
    EXPECT_FALSE(part->childWidget());

    // Polls and review progress are drawn by their owners' hooks.
    ChatMessage poll;
    poll.id = QStringLiteral("p1");
    poll.messageType = MessageType::poll;
    MessageContentInput pollInput(poll, input.tokens);
    pollInput.actions.pollCard = [](const ChatMessage& message) -> QWidget* {
        auto* bubble = new QWidget;
        bubble->setObjectName(QStringLiteral("poll:") + message.id);
        return bubble;
    };
    part = buildMessageContent(pollInput);
    ASSERT_TRUE(agentBodyWidget(*part));
    EXPECT_EQ(part->childWidget()->objectName(), QStringLiteral("poll:p1"));
}

TEST(AgentMessageBody, ApprovalPreviewsAndChipsFollowTheViewersDecisions)
{
    test::FakeClock clock;
    MessageContentInput input = agentBodyInput(AgentGenerationStatus::complete, R"({"approval_previews": {
        "a1": {"type": "send_mail", "to": "bo@example.com"}, "a2": {"type": "question"}},
        "wait_record": {"text": "Waiting on you", "answers": {"a2": [{"question": "When?", "answer": "Friday"}]}}})",
                                               clock.now());
    input.message.messageType = MessageType::text;
    input.message.actorKind = QStringLiteral("user");
    input.message.content = QStringLiteral("Shall I?");
    QStringList decided;
    input.actions.decidedApprovalIds = [&decided](const QString&) { return decided; };
    input.actions.actionChipRow = [](const ChatMessage& message) -> QWidget* {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("action-chips:") + message.id);
        return row;
    };
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    QWidget* parts = agentBodyWidget(*part);
    ASSERT_TRUE(parts);
    QStringList texts;
    for (QLabel* label : parts->findChildren<QLabel*>())
        texts << label->text();
    // A type without a form of its own and nothing to show says so; the answered question shows its answers.
    EXPECT_TRUE(texts.contains(QStringLiteral("No preview available.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("When?")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Friday")));
    EXPECT_FALSE(parts->findChild<QWidget*>(QStringLiteral("action-chips:m1")));

    // The question fields' owner draws the question with its answers.
    std::optional<Json> handed;
    input.actions.questionCard = [&handed](const Json&, const std::optional<Json>& answers) -> QWidget* {
        handed = answers;
        auto* fields = new QWidget;
        fields->setObjectName(QStringLiteral("question-fields"));
        return fields;
    };
    part = buildMessageContent(input);
    parts = agentBodyWidget(*part);
    ASSERT_TRUE(parts);
    EXPECT_TRUE(parts->findChild<QWidget*>(QStringLiteral("question-fields")));
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->size(), 1u);
    EXPECT_EQ(parts->findChildren<StoredApprovalBody*>().size(), 1);
    input.actions.questionCard = nullptr;

    // Both decided: no previews, and the chip row shows its decided form.
    decided = {QStringLiteral("a1"), QStringLiteral("a2")};
    part = buildMessageContent(input);
    parts = agentBodyWidget(*part);
    ASSERT_TRUE(parts);
    EXPECT_TRUE(parts->findChildren<StoredApprovalBody*>().isEmpty());
    EXPECT_TRUE(parts->findChild<QWidget*>(QStringLiteral("action-chips:m1")));
}

TEST(DynamicAIChatMessage, APlanIsCreatedOnceAndItsButtonWakesAfterAFailure)
{
    test::FakeClock clock;
    MessageContentInput input = wizardInput(R"({"type": "planProposal", "text": "Here is a plan",
        "plan": {"title": "Launch", "timeline": "2 weeks", "steps": [
            {"title": "Draft", "duration": "3 days", "priority": "High"},
            {"title": "Ship", "duration": "1 week", "priority": "low"}]}})");
    Completer<void> firstTask;
    QStringList created;
    QStringList snacks;
    bool refuse = true;
    input.actions.createTask = [&](NewTaskRequest request) -> QCoro::Task<void> {
        created << request.title;
        if (request.title == QLatin1String("Draft")) {
            Completer<void> held = firstTask;
            co_await held.task();
        }
        if (refuse && request.title == QLatin1String("Ship"))
            throw DuplicateTaskException(request.title);
    };
    input.actions.showSnackBar = [&snacks](const QString& text) { snacks << text; };
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    auto* wizard = qobject_cast<DynamicAIChatMessage*>(agentBodyWidget(*part));
    ASSERT_TRUE(wizard);
    AppButton* button = wizard->createPlanButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->label(), QStringLiteral("Create My Task Plan >"));

    Q_EMIT button->tapped();
    Q_EMIT button->tapped(); // while creating: ignored
    EXPECT_TRUE(button->isLoading());
    firstTask.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !snacks.isEmpty() && !button->isLoading(); }));
    EXPECT_EQ(created, (QStringList{QStringLiteral("Draft"), QStringLiteral("Ship")}));
    EXPECT_TRUE(snacks.first().startsWith(QStringLiteral("Failed to create plan: ")));
    EXPECT_FALSE(button->isLoading());
    EXPECT_TRUE(button->interactionEnabled());

    // After a failure it may be pressed again; after success it stays done.
    refuse = false;
    created.clear();
    Q_EMIT button->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return snacks.size() == 2 && !button->isLoading(); }));
    EXPECT_EQ(snacks.last(), QStringLiteral("Plan \"Launch\" created with 2 tasks!"));
    EXPECT_FALSE(button->interactionEnabled());
    created.clear();
    Q_EMIT button->tapped();
    test::drainEvents();
    EXPECT_TRUE(created.isEmpty());
}

TEST(DynamicAIChatMessage, ChoicesAreSentAsRepliesAndLinksRouteByKind)
{
    test::FakeClock clock;
    MessageContentInput input = wizardInput(R"({"type": "choiceSelection",
        "text": "Read [Brief](document:d1), [Fix](task:t1), https://mail.google.com/x or https://example.com",
        "choices": ["Yes", "No"]})");
    QStringList sent;
    QStringList opened;
    input.actions.sendReply = [&sent](const QString& text) { sent << text; };
    input.actions.openDocument = [&opened](const QString& id) { opened << QStringLiteral("doc ") + id; };
    input.actions.openTask = [&opened](const QString& id) { opened << QStringLiteral("task ") + id; };
    input.actions.openExternal = [&opened](const QString& address) {
        opened << QStringLiteral("external ") + address;
        return true;
    };
    QStringList inApp;
    setInAppBrowserOpener([&inApp](const QUrl& url) {
        inApp << url.toString();
        return true;
    });
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    auto* wizard = qobject_cast<DynamicAIChatMessage*>(agentBodyWidget(*part));
    ASSERT_TRUE(wizard);
    ASSERT_EQ(wizard->choiceChips().size(), 2);
    Q_EMIT wizard->choiceChips()[1]->tapped();
    Q_EMIT wizard->choiceChips()[1]->tapped(); // chips stay active: each tap sends
    EXPECT_EQ(sent, (QStringList{QStringLiteral("No"), QStringLiteral("No")}));

    for (int i = 0; i < 4; ++i)
        wizard->activateLink(i);
    setInAppBrowserOpener({});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("doc d1"), QStringLiteral("task t1"),
                                   QStringLiteral("external https://mail.google.com/x")}));
    EXPECT_EQ(inApp, QStringList{QStringLiteral("https://example.com")});
    EXPECT_TRUE(wizard->textLabel()->text().contains(QStringLiteral(">Brief</a>")));
}

} // namespace tolvik

namespace tolvik {

TEST(AgentMessageBody, OlderRepliesDrawTheirChartsAndPicturesFromPrivateHostsStayText)
{
    test::FakeClock clock;
    MessageContentInput input = agentBodyInput(AgentGenerationStatus::complete, R"({"tool_calls": [
        {"tool": "generate_chart", "status": "ok",
         "result": "{\"success\": true, \"data\": {\"type\": \"bar\", \"data\": [{\"m\": \"Jan\", \"v\": 3}], \"barKeys\": [\"v\"]}}"},
        {"tool": "search", "status": "ok"}]})", clock.now());
    input.message.content = QStringLiteral("Here: ![Internal dashboard](http://10.0.0.5/dash.png) and `![x](http://a.example/b.png)`");
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    QWidget* body = agentBodyWidget(*part);
    ASSERT_TRUE(body);
    auto* blocks = body->findChild<AgentWidgetsBlock*>();
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks->drawnForms(), QStringList{QStringLiteral("chart")});
    EXPECT_TRUE(body->findChild<LiveChart*>());
    auto* tools = body->findChild<AgentToolCallsSummary*>();
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->headerText(), QStringLiteral("Used 2 tools"));
    auto* alt = body->findChild<QLabel*>(QStringLiteral("agent-image-alt"));
    ASSERT_TRUE(alt);
    EXPECT_EQ(alt->text(), QStringLiteral("Internal dashboard"));
    EXPECT_FALSE(body->findChild<AgentOutsideImage*>()); // the one in a code span is not an image
}

TEST(AgentMessageBody, StoredPlanPreviewsShowTheirPlanAndDraftChangesTheirFields)
{
    test::FakeClock clock;
    MessageContentInput input = agentBodyInput(AgentGenerationStatus::complete, R"({"approval_previews": {
        "a1": {"type": "plan", "title": "Ship in May", "summary": "Two steps.", "document_id": "doc1"},
        "a2": {"type": "draft_filing", "draft": {"id": "d", "entity_id": "TASK_1", "changes": {"priority": "high"}}}}})",
                                               clock.now());
    input.message.messageType = MessageType::text;
    input.message.actorKind = QStringLiteral("user");
    input.message.content = QStringLiteral("Approve?");
    QStringList opened;
    input.actions.openEntityDraft = [&opened](const QString& draftId, const QString& entityId) {
        opened << draftId + QLatin1Char('@') + entityId;
    };
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    QWidget* parts = agentBodyWidget(*part);
    ASSERT_TRUE(parts);
    auto* plan = parts->findChild<QWidget*>(QStringLiteral("plan-preview"));
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->findChild<QWidget*>(QStringLiteral("plan-document-link")));
    auto* draft = parts->findChild<DraftFilingPreviewView*>();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->changeTexts(), QStringList{QStringLiteral("Priority  high")});
    draft->tap();
    EXPECT_EQ(opened, QStringList{QStringLiteral("d@TASK_1")}) << "the preview opens its draft";
    EXPECT_TRUE(parts->findChildren<StoredApprovalBody*>().isEmpty());
}

} // namespace tolvik

namespace tolvik {

TEST(AgentMessageBody, AnAssistantReplyToAnInlineMentionShowsItsGeneratingBlock)
{
    test::FakeClock clock;
    MessageContentInput input = agentBodyInput(AgentGenerationStatus::streaming, R"({"inline_mention": true})", clock.now());
    input.message.actorKind.reset();
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    auto* block = qobject_cast<AgentGeneratingBlock*>(agentBodyWidget(*part));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->objectName(), QStringLiteral("wendo_thinking_m1"));
    EXPECT_EQ(block->text(), QStringLiteral("Thinking…"));

    input.message.generationStatus.reset(); // an older reply: generating while it shows the placeholder
    input.message.content = QStringLiteral("…");
    part = buildMessageContent(input);
    EXPECT_TRUE(qobject_cast<AgentGeneratingBlock*>(agentBodyWidget(*part)));
}

} // namespace tolvik

namespace tolvik {

TEST(AgentMessageBody, TheChecklistKeepsTheUsersChoiceAcrossRebuildsUntilTheRunEnds)
{
    test::FakeClock clock;
    constexpr const char* todos = R"({"agent": {"todos": [{"content": "A", "status": "completed"},
        {"content": "B", "status": "in_progress"}]}})";
    MessageContentInput input = agentBodyInput(AgentGenerationStatus::complete, todos, clock.now());
    input.message.content = QStringLiteral("Done.");
    test::RecordingContentHost row;
    input.host = &row;
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    auto* checklist = agentBodyWidget(*part)->findChild<AgentChecklist*>();
    ASSERT_TRUE(checklist);
    EXPECT_FALSE(checklist->isOpen());
    Q_EMIT checklist->header()->tapped();
    ASSERT_TRUE(row.checklist);
    std::optional<bool> kept = row.checklist->first;
    bool keptLive = row.checklist->second;
    ASSERT_EQ(kept, true);
    EXPECT_FALSE(keptLive);

    // The row rebuilds the body with what it kept: still open.
    input.state.checklistOpen = kept;
    input.state.checklistChosenLive = keptLive;
    part = buildMessageContent(input);
    EXPECT_TRUE(agentBodyWidget(*part)->findChild<AgentChecklist*>()->isOpen());

    // A fold chosen while the reply ran does not outlive the run.
    input.state.checklistOpen = false;
    input.state.checklistChosenLive = true;
    part = buildMessageContent(input);
    EXPECT_FALSE(agentBodyWidget(*part)->findChild<AgentChecklist*>()->isOpen());
    input.state.checklistOpen = true;
    part = buildMessageContent(input);
    EXPECT_FALSE(agentBodyWidget(*part)->findChild<AgentChecklist*>()->isOpen());
}

} // namespace tolvik
