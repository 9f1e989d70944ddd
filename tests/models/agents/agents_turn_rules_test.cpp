#include "models/agents/agent_activity.h"
#include "models/agents/agent_delegation.h"
#include "models/agents/approval_outcome.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json agentTurnJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

} // namespace

TEST(AgentDelegation, ReadsTheDelegationObjectStrictly)
{
    EXPECT_FALSE(AgentDelegation::fromMetadata(nullptr));
    const Json noObject = agentTurnJson(R"({"delegation": "running"})");
    EXPECT_FALSE(AgentDelegation::fromMetadata(&noObject));

    const Json full = agentTurnJson(
        R"({"delegation": {"agent_type": "code_review", "status": "timed_out", "thread_room_id": "t1", "parent_run_id": "r1"}})");
    EXPECT_EQ(AgentDelegation::fromMetadata(&full),
              (AgentDelegation{QStringLiteral("code_review"), QStringLiteral("timed_out"), QStringLiteral("t1"),
                               QStringLiteral("r1")}));

    // An unknown status, empty texts and wrong types read as absent; the delegation stays.
    const Json loose = agentTurnJson(
        R"({"delegation": {"agent_type": "", "status": "queued", "thread_room_id": 7, "parent_run_id": ""}})");
    EXPECT_EQ(AgentDelegation::fromMetadata(&loose), AgentDelegation{});
}

TEST(AgentTurnTexts, TypeLabelsAndTypingLines)
{
    const struct
    {
        const char* type;
        const char* label;
    } labels[] = {
        {"wendo", "Wendo"},        {"company_ai", "Company AI"}, {"weekly_cleanup", "Library Cleanup"},
        {"code_review", "Code review"}, {"x", "X"},            {"", ""},
    };
    for (const auto& row : labels)
        EXPECT_EQ(agentTypeLabel(QString::fromUtf8(row.type)), QString::fromUtf8(row.label)) << row.type;

    EXPECT_EQ(chatTypingText({}), QStringLiteral("typing…"));
    EXPECT_EQ(chatTypingText({QStringLiteral("Ann")}), QStringLiteral("Ann is typing…"));
    EXPECT_EQ(chatTypingText({QStringLiteral("Ann"), QStringLiteral("Bo")}), QStringLiteral("Ann and Bo are typing…"));
    EXPECT_EQ(chatTypingText({QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy")}),
              QStringLiteral("3 people are typing…"));
}

TEST(ApprovalOutcome, FromTheToolsReply)
{
    const struct
    {
        bool rejects;
        const char* reply;
        ApprovalOutcome outcome;
    } cases[] = {
        {true, R"({"tool_result": {"success": false}})", {QStringLiteral("Skipped"), std::nullopt, false}},
        {false, R"({})", {QStringLiteral("Approved"), std::nullopt, false}},
        {false, R"({"tool_result": "done"})", {QStringLiteral("Approved"), std::nullopt, false}},
        {false, R"({"tool_result": {"success": false, "message": "  "}})",
         {QStringLiteral("That didn't go through - ask Wendo to try again."), std::nullopt, true}},
        {false, R"({"tool_result": {"success": false, "message": " Quota reached ", "data": {"route": "/app/x"}}})",
         {QStringLiteral("Quota reached"), std::nullopt, true}},
        {false, R"({"tool_result": {"message": "tasks.create succeeded.", "data": {"route": "/app/tasks/1", "title": "Plan"}}})",
         {QStringLiteral("Created \"Plan\""), QStringLiteral("/app/tasks/1"), false}},
        {false, R"({"tool_result": {"message": "Tasks.Create OK", "data": {"route": "/app/tasks/1"}}})",
         {QStringLiteral("Created"), QStringLiteral("/app/tasks/1"), false}},
        {false, R"({"tool_result": {"message": "tasks.create completed", "data": {"route": "/tasks/1", "title": "Plan"}}})",
         {QStringLiteral("Approved"), std::nullopt, false}},
        {false, R"({"tool_result": {"data": {"label": "Invite sent", "route": "/app/p", "title": "Plan"}}})",
         {QStringLiteral("Invite sent"), QStringLiteral("/app/p"), false}},
        {false, R"({"tool_result": {"message": "Mail sent to Ann", "data": {"label": "Sent", "route": "/app/m"}}})",
         {QStringLiteral("Mail sent to Ann"), QStringLiteral("/app/m"), false}},
        // Not a dotted tool name: shown as it is.
        {false, R"({"tool_result": {"message": "create succeeded"}})", {QStringLiteral("create succeeded"), std::nullopt, false}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(approvalOutcomeFrom(row.rejects, agentTurnJson(row.reply)), row.outcome) << row.reply;
}

TEST(ApprovalOutcome, StoredPreviewsKeepObjectEntriesInOrder)
{
    EXPECT_TRUE(storedApprovalPreviews(nullptr).isEmpty());
    const Json list = agentTurnJson(R"({"approval_previews": [{"type": "email"}]})");
    EXPECT_TRUE(storedApprovalPreviews(&list).isEmpty());

    const Json metadata =
        agentTurnJson(R"({"approval_previews": {"b2": {"type": "email"}, "skip": 3, "a1": {"type": "task"}}})");
    const auto previews = storedApprovalPreviews(&metadata);
    ASSERT_EQ(previews.size(), 2);
    EXPECT_EQ(previews.at(0).approvalId, QStringLiteral("b2"));
    EXPECT_EQ(previews.at(0).preview, agentTurnJson(R"({"type": "email"})"));
    EXPECT_EQ(previews.at(1).approvalId, QStringLiteral("a1"));
}

} // namespace tolvik
