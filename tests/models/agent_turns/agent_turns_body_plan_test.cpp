#include "models/agent_turns/agent_body_plan.h"
#include "models/agent_turns/approval_previews.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

#include "support/fixtures/agent_reply_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kBodyPlanStart = Instant::fromSeconds(1714557600);

Json bodyPlanJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

// An agent reply in room r1 by agent a1, last updated at the start time.
ChatMessage bodyPlanReply(AgentGenerationStatus status, const QString& content, const char* aiContext = nullptr)
{
    return test::agentReply(status, kBodyPlanStart, content, aiContext);
}

AgentBodyFacts bodyPlanFacts(qint64 secondsLater, std::optional<QString> viewer = QStringLiteral("u1"))
{
    AgentBodyFacts facts;
    facts.now = kBodyPlanStart.plusMicros(secondsLater * 1'000'000);
    facts.viewerId = std::move(viewer);
    return facts;
}

constexpr const char* kStepsOfRun = R"({"agent": {"run_id": "run1", "requester_user_id": "u1",
    "steps": [{"kind": "tool", "name": "search", "status": "ok"}]}})";

} // namespace

TEST(AgentBodyPlan, AStreamingReplyWithStepsStallsAtExactlyThreeHundredSeconds)
{
    const ChatMessage reply = bodyPlanReply(AgentGenerationStatus::streaming, QString(), kStepsOfRun);

    const AgentBodyPlan working = planAgentBody(reply, bodyPlanFacts(299));
    EXPECT_EQ(working.view, AgentBodyView::generating);
    EXPECT_FALSE(working.stalled);
    EXPECT_EQ(working.blockKey, QStringLiteral("agent_generating_m1"));
    EXPECT_TRUE(working.offerStop);

    // At 300 s it has written steps: its transcript with the stalled line under it.
    const AgentBodyPlan stalled = planAgentBody(reply, bodyPlanFacts(300));
    EXPECT_EQ(stalled.view, AgentBodyView::rich);
    EXPECT_TRUE(stalled.rich.transcript);
    EXPECT_EQ(stalled.statusLine, AgentBodyStatusLine::stalled);
    EXPECT_TRUE(stalled.rich.statusLineInBody);
    EXPECT_EQ(stalled.blockKey, QStringLiteral("agent_stalled_m1"));
    EXPECT_TRUE(stalled.offerStop);
    EXPECT_EQ(agentStalledNote(agentSenderName(reply)),
              QStringLiteral("Ada stopped responding. You can stop this turn and try again."));

    // The update time counts, not the creation.
    ChatMessage updated = reply;
    updated.updatedAt = kBodyPlanStart.plusMicros(200'000'000);
    EXPECT_EQ(planAgentBody(updated, bodyPlanFacts(300)).view, AgentBodyView::generating);
}

TEST(AgentBodyPlan, StopIsOfferedOnlyToTheRunsOwner)
{
    struct Case
    {
        const char* aiContext;
        bool offered;
    };
    const Case cases[] = {
        {R"({"agent": {"run_id": "run1", "requester_user_id": "u1", "steps": [{"text": "hm"}]}})", true},
        {R"({"agent": {"run_id": "run1", "requester_user_id": "u2", "steps": [{"text": "hm"}]}})", false},
        {R"({"agent": {"run_id": "run1", "steps": [{"text": "hm"}]}})", true},   // requester unknown
        {R"({"agent": {"steps": [{"text": "hm"}]}})", false},                    // no run to stop
    };
    for (const Case& c : cases) {
        const ChatMessage reply = bodyPlanReply(AgentGenerationStatus::streaming, QString(), c.aiContext);
        EXPECT_EQ(planAgentBody(reply, bodyPlanFacts(10)).offerStop, c.offered) << c.aiContext;
        EXPECT_EQ(planAgentBody(reply, bodyPlanFacts(400)).offerStop, c.offered) << c.aiContext;
    }
}

TEST(AgentBodyPlan, AReplyThatWroteNothingHasNoBodyUntilItStalls)
{
    const ChatMessage reply = bodyPlanReply(AgentGenerationStatus::queued, QString(),
                                            R"({"agent": {"run_id": "run1"}})");
    EXPECT_EQ(agentBodyKindOf(reply, bodyPlanFacts(299).now), AgentBodyKind::hidden);
    EXPECT_EQ(planAgentBody(reply, bodyPlanFacts(299)).view, AgentBodyView::none);
    const AgentBodyPlan stalled = planAgentBody(reply, bodyPlanFacts(300));
    EXPECT_EQ(stalled.view, AgentBodyView::generating);
    EXPECT_TRUE(stalled.stalled);

    // Waiting for the user is never stale.
    const ChatMessage waiting = bodyPlanReply(AgentGenerationStatus::needsInput, QStringLiteral("Which one?"));
    EXPECT_EQ(agentTurnStatus(waiting, bodyPlanFacts(3600).now), AgentTurnStatus::needsYou);
}

TEST(AgentBodyPlan, TheViewersFailedRunOffersRetryUntilTheAgentAnswersAgain)
{
    const char* failedRun = R"({"agent": {"run_id": "run1", "requester_user_id": "u1",
        "error": {"code": "agent_error", "message": ""}}})";
    const ChatMessage failed = bodyPlanReply(AgentGenerationStatus::failed, QString(), failedRun);
    AgentBodyFacts facts = bodyPlanFacts(5);
    facts.roomMessages = {failed};
    const AgentBodyPlan plan = planAgentBody(failed, facts);
    EXPECT_EQ(plan.view, AgentBodyView::failed);
    EXPECT_TRUE(plan.withRetry);
    EXPECT_EQ(agentFailureText(failed, facts.viewerId), QStringLiteral("Ada couldn't answer this."));

    // Someone else's message after it does not count; the agent's own does.
    ChatMessage person = bodyPlanReply(AgentGenerationStatus::complete, QStringLiteral("hi"));
    person.id = QStringLiteral("m2");
    person.actorKind = QStringLiteral("user");
    person.senderId = QStringLiteral("u9");
    facts.roomMessages = {failed, person};
    EXPECT_TRUE(planAgentBody(failed, facts).withRetry);
    ChatMessage answer = bodyPlanReply(AgentGenerationStatus::complete, QStringLiteral("Done."));
    answer.id = QStringLiteral("m3");
    facts.roomMessages = {failed, person, answer};
    EXPECT_FALSE(planAgentBody(failed, facts).withRetry);

    // Another viewer never retries it.
    AgentBodyFacts other = bodyPlanFacts(5, QStringLiteral("u2"));
    other.roomMessages = {failed};
    EXPECT_FALSE(planAgentBody(failed, other).withRetry);
}

TEST(AgentBodyPlan, EndedRepliesAndFilesPickTheirBlocks)
{
    // Cancelled with placeholder text: stopped; with real text: the rich body.
    EXPECT_EQ(planAgentBody(bodyPlanReply(AgentGenerationStatus::cancelled, QStringLiteral("…")), bodyPlanFacts(1)).view,
              AgentBodyView::stopped);
    const AgentBodyPlan stoppedRich = planAgentBody(
        bodyPlanReply(AgentGenerationStatus::cancelled, QStringLiteral("Half an answer")), bodyPlanFacts(1));
    EXPECT_EQ(stoppedRich.view, AgentBodyView::rich);
    EXPECT_EQ(stoppedRich.statusLine, AgentBodyStatusLine::stopped);

    // A failed placeholder without an error stalled; with one it failed.
    EXPECT_EQ(agentBodyKindOf(bodyPlanReply(AgentGenerationStatus::failed, QString()), bodyPlanFacts(1).now),
              AgentBodyKind::stalled);

    // A reply with a file never gets the generating, stopped or failed blocks.
    for (AgentGenerationStatus status :
         {AgentGenerationStatus::streaming, AgentGenerationStatus::cancelled, AgentGenerationStatus::failed}) {
        ChatMessage withFile = bodyPlanReply(status, QString(), kStepsOfRun);
        withFile.fileUrl = QStringLiteral("https://files.example/a.pdf");
        const AgentBodyView view = planAgentBody(withFile, bodyPlanFacts(1)).view;
        EXPECT_TRUE(view == AgentBodyView::rich || view == AgentBodyView::none) << int(status);
    }

    // Cards come first, then the browser task and the delegation.
    AgentBodyFacts cards = bodyPlanFacts(1);
    cards.releaseReviewCard = true;
    EXPECT_EQ(planAgentBody(bodyPlanReply(AgentGenerationStatus::failed, QString()), cards).view,
              AgentBodyView::releaseReviewCard);
    ChatMessage delegated = bodyPlanReply(AgentGenerationStatus::streaming, QStringLiteral("Handing over"));
    delegated.metadata = bodyPlanJson(R"({"delegation": {"agent_type": "code_review", "status": "running"}})");
    EXPECT_EQ(planAgentBody(delegated, bodyPlanFacts(1)).view, AgentBodyView::delegation);
    delegated.metadata = bodyPlanJson(R"({"browser_task": {"goal": "Sign up"}, "delegation": {}})");
    EXPECT_EQ(planAgentBody(delegated, bodyPlanFacts(1)).view, AgentBodyView::browserTask);
}

TEST(AgentBodyPlan, AReplyWaitingForInputHandsItsLineToTheDecisions)
{
    ChatMessage waiting = bodyPlanReply(AgentGenerationStatus::needsInput, QStringLiteral("May I send it?"));
    waiting.actions = QList<ChatMessageAction>{
        *ChatMessageAction::tryFromJson(bodyPlanJson(R"({"approval_id": "ap1", "label": "Send", "verb": "approve"})"))};
    AgentBodyFacts facts = bodyPlanFacts(1);
    const AgentBodyPlan open = planAgentBody(waiting, facts);
    EXPECT_EQ(open.view, AgentBodyView::rich);
    EXPECT_TRUE(open.decisionsShown);
    EXPECT_EQ(open.statusLine, AgentBodyStatusLine::awaitingInput);
    EXPECT_TRUE(open.statusLineWithDecisions);
    EXPECT_FALSE(open.rich.statusLineInBody);

    // Once every approval is decided there is no line and no rich body: the
    // Markdown text, and the bubble adds the decision parts itself.
    facts.allApprovalsDecided = true;
    const AgentBodyPlan decided = planAgentBody(waiting, facts);
    EXPECT_EQ(decided.view, AgentBodyView::markdown);
    EXPECT_FALSE(decided.decisionsShown);
    EXPECT_FALSE(decided.withRetry);
}

TEST(AgentBodyPlan, TheRichBodyHasAChipOnlyWithUsageAndTheNoteOnlyWithCounts)
{
    const ChatMessage plain = bodyPlanReply(AgentGenerationStatus::complete, QStringLiteral("Answer"),
                                            R"({"agent": {"steps": [{"text": "hm"}]}})");
    const AgentBodyPlan noUsage = planAgentBody(plain, bodyPlanFacts(1));
    EXPECT_FALSE(noUsage.rich.usageChip);
    EXPECT_FALSE(noUsage.rich.omittedNote);

    const ChatMessage full = bodyPlanReply(AgentGenerationStatus::complete, QStringLiteral("Answer"), R"({"agent": {
        "usage": {"input_tokens": 10, "output_tokens": 5, "total_tokens": 15},
        "omitted": {"tool_results": 2, "steps": 1, "suggestions": 4}}})");
    const AgentBodyPlan rich = planAgentBody(full, bodyPlanFacts(1));
    EXPECT_TRUE(rich.rich.usageChip);
    EXPECT_TRUE(rich.rich.omittedNote);
    EXPECT_EQ(agentPresentationOf(full)->omittedNote(), QStringLiteral("1 step and 2 tool results not shown"));

    // A complete reply with nothing beyond its text keeps the ordinary content.
    EXPECT_EQ(planAgentBody(bodyPlanReply(AgentGenerationStatus::complete, QStringLiteral("Hi")), bodyPlanFacts(1)).view,
              AgentBodyView::none);
}

TEST(AgentPresentationRecord, ReadsTolerantlyAndRefusesOtherVersions)
{
    EXPECT_FALSE(AgentPresentation::fromAiContext(nullptr));
    const Json v2 = bodyPlanJson(R"({"agent": {"v": 2, "run_id": "r"}})");
    EXPECT_FALSE(AgentPresentation::fromAiContext(&v2));

    const Json record = bodyPlanJson(R"({"agent": {"run_id": "",
        "steps": [{"kind": "text", "start": 5, "end": 5}, {"kind": "text", "start": 0, "end": 1},
                  {"name": "grep", "status": "ok", "error": "boom"}, {"kind": "delegation", "name": ""}, {}, 3],
        "usage": {"input_tokens": 1, "output_tokens": 2, "total_tokens": 12.0},
        "error": {"code": "usage_blocked", "requester_user_id": "u1"},
        "todos": [{"content": "A", "status": "in_progress", "active_form": "Doing A"}, {"content": "B", "status": "x"}],
        "progress": {"started_at": "2024-05-01T10:00:00Z", "line": "Reading files · 3 of 5", "done": 2.7}}})");
    const std::optional<AgentPresentation> p = AgentPresentation::fromAiContext(&record);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->runId);
    ASSERT_EQ(p->steps.size(), 3);
    EXPECT_EQ(p->steps[0].kind, AgentStepKind::text);
    EXPECT_EQ(p->steps[1].kind, AgentStepKind::error);
    EXPECT_EQ(p->steps[1].status, QStringLiteral("ok"));
    EXPECT_EQ(p->steps[1].result, QStringLiteral("boom"));
    EXPECT_EQ(p->steps[2].label, QStringLiteral("agent"));
    EXPECT_FALSE(p->usage);
    ASSERT_TRUE(p->error);
    EXPECT_EQ(p->error->code, QStringLiteral("usage_blocked"));
    EXPECT_EQ(agentTodoWorkingLabel(p->todos), QStringLiteral("Doing A"));
    EXPECT_EQ(p->todos.size(), 1);
    ASSERT_TRUE(p->progress);
    EXPECT_EQ(p->progress->headline, QStringLiteral("Reading files"));
    EXPECT_EQ(p->progress->done, 2);
}

TEST(AgentTurnTexts, ABlockedUsageMessageIsShownOnlyToItsRequester)
{
    const ChatMessage blocked = bodyPlanReply(AgentGenerationStatus::failed, QString(), R"({"agent": {
        "error": {"code": "usage_blocked", "message": "Your AI budget is used up.", "requester_user_id": "u1"}}})");
    EXPECT_EQ(agentFailureText(blocked, QStringLiteral("u1")), QStringLiteral("Your AI budget is used up."));
    EXPECT_EQ(agentFailureText(blocked, QStringLiteral("u2")), QStringLiteral("Ada couldn't answer this."));
    EXPECT_EQ(agentFailureText(blocked, std::nullopt), QStringLiteral("Ada couldn't answer this."));
    ChatMessage nameless = blocked;
    nameless.senderName = QStringLiteral("  ");
    EXPECT_EQ(agentTurnStatusText(nameless, AgentTurnStatus::needsYou, std::nullopt), QStringLiteral("Wendo needs you"));
    EXPECT_EQ(agentTurnStatusText(nameless, AgentTurnStatus::stopped, std::nullopt), QStringLiteral("Reply stopped."));
}

TEST(ApprovalPreviews, OnlyPreviewsNoChipCarriesAndNobodyDecidedAreDrawn)
{
    const Json context = bodyPlanJson(R"({"approval_previews": {
        "a1": {"type": "send_mail"}, "a2": {"type": "create_task"}, "a3": {"type": "thread_offer"},
        "a4": {"type": "wendo_pass_undo"}, "a5": {"type": "question"}, "a6": {"type": "open_page"}}})");
    const QList<ChatMessageAction> actions{
        *ChatMessageAction::tryFromJson(bodyPlanJson(R"({"approval_id": "a1", "label": "Send", "verb": "approve"})"))};
    const QList<StoredApprovalPreview> kept =
        visibleApprovalPreviews(storedApprovalPreviews(&context), actions, {QStringLiteral("a2")});
    QStringList ids;
    for (const StoredApprovalPreview& preview : kept)
        ids << preview.approvalId;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("a5"), QStringLiteral("a6")}));
}

} // namespace tolvik
