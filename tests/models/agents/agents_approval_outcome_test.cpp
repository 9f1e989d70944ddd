#include "models/agents/approval_outcome.h"
#include "models/chat/agents/item_decisions.h"
#include "models/documents/document_contribution_preview.h"
#include "models/linked_work/wait_record.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json outcomeJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

ChatMessageAction outcomeAction(const char* json)
{
    return *ChatMessageAction::tryFromJson(outcomeJson(json));
}

} // namespace

TEST(ApprovalOutcomeRules, RepliesBecomeOutcomes)
{
    struct Case
    {
        bool rejects;
        const char* reply;
        ApprovalOutcome outcome;
    };
    const std::vector<Case> cases{
        {false, "{}", {QStringLiteral("Approved"), std::nullopt, false}},
        {true, R"({"tool_result": {"success": false}})", {QStringLiteral("Skipped"), std::nullopt, false}},
        {false, R"({"tool_result": {"success": false, "message": "  "}})",
         {QStringLiteral("That didn't go through - ask Wendo to try again."), std::nullopt, true}},
        {false, R"({"tool_result": {"success": false, "message": "Mailbox full"}})", {QStringLiteral("Mailbox full"), std::nullopt, true}},
        {false, R"({"tool_result": {"success": true, "message": "tasks.create succeeded.", "data": {"title": "Ship", "route": "/app/tasks/7"}}})",
         {QStringLiteral("Created \"Ship\""), QStringLiteral("/app/tasks/7"), false}},
        {false, R"({"tool_result": {"message": "tasks.create succeeded.", "data": {"title": "Ship", "route": "/tasks/7"}}})",
         {QStringLiteral("Approved"), std::nullopt, false}},
        {false, R"({"tool_result": {"message": "", "data": {"label": "Sent to Ada", "route": "/app/x"}}})",
         {QStringLiteral("Sent to Ada"), QStringLiteral("/app/x"), false}},
        {false, R"({"tool_result": {"message": "Posted in #general", "data": {"label": "ignored"}}})",
         {QStringLiteral("Posted in #general"), std::nullopt, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(approvalOutcomeFrom(c.rejects, outcomeJson(c.reply)), c.outcome) << c.reply;
}

TEST(ApprovalOutcomeRules, RefusalsAndKeys)
{
    EXPECT_TRUE(approvalIsSpent(QStringLiteral("Exception: Approval already answered")));
    EXPECT_TRUE(approvalIsSpent(QStringLiteral("Approval not found")));
    EXPECT_FALSE(approvalIsSpent(QStringLiteral("Approval failed")));
    EXPECT_EQ(questionClosedNote(QStringLiteral("Exception: Approval already answered")), QStringLiteral("Already answered"));
    EXPECT_EQ(questionClosedNote(QStringLiteral("Approval not found")), QStringLiteral("This question is no longer open."));
    EXPECT_EQ(questionClosedNote(QStringLiteral("you are not the execution principal")),
              QStringLiteral("Only the person Wendo asked can answer this."));
    EXPECT_EQ(questionClosedNote(QStringLiteral("timeout")), std::nullopt);
    EXPECT_EQ(questionRetryMessage(QStringLiteral("Exception: Can't send these answers: too long")),
              QStringLiteral("Can't send these answers: too long"));
    EXPECT_EQ(questionRetryMessage(QStringLiteral("Exception: boom")), QStringLiteral("Couldn't send your answers. Try again."));
    EXPECT_EQ(approvalSetKey({QStringLiteral("b"), QStringLiteral("a")}), approvalSetKey({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(approvalSetKey({QStringLiteral("b"), QStringLiteral("a")}), QStringLiteral("a,b"));
    EXPECT_EQ(approvalSetKey({}), QString());
}

TEST(ApprovalOutcomeRules, MailSendArguments)
{
    const auto mail = mailSendFromPreview(outcomeJson(
        R"({"type": "email", "subject": "", "body": 3, "recipients": ["a", "", "b", "c", "d", "e"], "attachments": ["x.pdf"]})"));
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->fromAddress, std::nullopt);
    EXPECT_EQ(mail->subject, std::nullopt);
    EXPECT_EQ(mail->body, QString());
    EXPECT_EQ(recipientSummary(mail->recipients), QStringLiteral("a, b, c +2 more"));
    EXPECT_EQ(recipientSummary({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), QStringLiteral("a, b, c"));
    const auto single = mailSendFromPreview(outcomeJson(R"({"type": "email", "recipients": "a@b.c"})"));
    ASSERT_TRUE(single);
    EXPECT_EQ(recipientSummary(single->recipients), QString());
    EXPECT_FALSE(mailSendFromPreview(outcomeJson(R"({"type": "chat_message"})")));
}

TEST(ApprovalOutcomeRules, DecidedItemsComeBackWithTheirPreviews)
{
    const Json context = outcomeJson(R"({"approval_previews": {
        "a1": {"type": "task", "title": "Ship"},
        "q1": {"type": "question", "question": "When?"}}})");
    const QList<DecisionItem> live{ApprovalItem{QStringLiteral("a0"), std::nullopt, {}}};
    ItemDecisions decisions;
    decisions.insert(QStringLiteral("a1"), ApprovalOutcome::approved());
    decisions.insert(QStringLiteral("q1"), ItemAnswered{{Json::object()}});
    decisions.insert(QStringLiteral("q9"), ItemAnswered{{Json::object()}});
    const QList<DecisionItem> items = withDecidedItems(
        live, &context, {QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("q1"), QStringLiteral("q9")}, decisions);
    ASSERT_EQ(items.size(), 3); // q9 has no question card to come back with
    EXPECT_EQ(decisionApprovalId(items[1]), QStringLiteral("a1"));
    EXPECT_EQ(std::get<ApprovalItem>(items[1]).preview->value("title", std::string()), "Ship");
    EXPECT_TRUE(std::get<ApprovalItem>(items[1]).choices.isEmpty());
    EXPECT_TRUE(std::holds_alternative<QuestionItem>(items[2]));
}

TEST(ApprovalOutcomeRules, PlanOutcomesAndUndoTypes)
{
    const ApprovalChoice reject = ApprovalChoice::fromAction(outcomeAction(R"({"approval_id": "p", "label": "No", "verb": "reject"})"));
    const ApprovalChoice approve = ApprovalChoice::fromAction(outcomeAction(R"({"approval_id": "p", "label": "Go", "verb": "approve"})"));
    EXPECT_EQ(planOutcomeFrom(reject, Json::object()).label, QStringLiteral("Sent back"));
    EXPECT_EQ(planOutcomeFrom(approve, Json::object()).label, QStringLiteral("Plan approved"));
    EXPECT_TRUE(planOutcomeFrom(approve, outcomeJson(R"({"tool_result": {"success": false}})")).failed);
    EXPECT_TRUE(isUndoPreview(outcomeJson(R"({"type": "blocker_clear_undo"})")));
    EXPECT_FALSE(isUndoPreview(outcomeJson(R"({"type": "task"})")));
    EXPECT_FALSE(isUndoPreview(std::nullopt));
}

TEST(DocumentContributionPreview, ReadsItsKindsAndNumbers)
{
    const auto preview = DocumentContributionPreview::fromPreview(outcomeJson(
        R"({"type": "document_suggestion", "document_title": "  ", "diff": [3, {"new": "b"}], "people_gaining_access": 2.9})"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->headline(), QStringLiteral("Suggested change to Untitled"));
    ASSERT_EQ(preview->edits.size(), 1);
    EXPECT_EQ(preview->edits[0], (DocumentContributionEdit{QString(), QStringLiteral("b")}));
    EXPECT_EQ(preview->peopleGainingAccess, 2);
    EXPECT_EQ(preview->versionNumber, std::nullopt);
    EXPECT_FALSE(DocumentContributionPreview::fromPreview(outcomeJson(R"({"type": "document"})")));
}

TEST(WaitRecord, NeedsTextAndKeepsWellFormedPairs)
{
    const Json blank = outcomeJson(R"({"wait_record": {"text": "", "answers": {"q": [{"question": "a", "answer": "b"}]}}})");
    EXPECT_FALSE(WaitRecord::of(&blank));
    const Json full = outcomeJson(R"({"wait_record": {"text": "Waiting", "answers": {"q": [{"question": "When?", "answer": "Friday"}, {"question": 1}]}}})");
    const auto record = WaitRecord::of(&full);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->answersFor(QStringLiteral("q")), (QList<WaitAnswer>{{QStringLiteral("When?"), QStringLiteral("Friday")}}));
}

} // namespace tolvik
