#include "models/agent_turns/agent_presentation.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

#include "support/fixtures/agent_reply_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

std::optional<AgentPresentation> presentationOfRecord(const QString& agentRecord)
{
    const Json context = *parseJson(QStringLiteral(R"({"agent": %1})").arg(agentRecord));
    return AgentPresentation::fromAiContext(&context);
}

std::optional<AgentPresentation> presentationOfRecord(const char* agentRecord)
{
    return presentationOfRecord(QString::fromUtf8(agentRecord));
}

} // namespace

TEST(AgentPresentationRecord, VersionDecidesWhetherTheRecordIsReadAtAll)
{
    EXPECT_TRUE(presentationOfRecord(R"({"run_id": "r"})"));
    EXPECT_TRUE(presentationOfRecord(R"({"v": 1, "run_id": "r"})"));
    EXPECT_FALSE(presentationOfRecord(R"({"v": 2, "run_id": "r"})"));
    EXPECT_FALSE(presentationOfRecord(R"({"v": "1", "run_id": "r"})"));
    const Json notAnObject = *parseJson(QStringLiteral(R"({"agent": [1, 2]})"));
    EXPECT_FALSE(AgentPresentation::fromAiContext(&notAnObject));
}

TEST(AgentPresentationRecord, StepsAreReadByKindInOrderOfTests)
{
    const std::optional<AgentPresentation> p = presentationOfRecord(R"({"steps": [
        {"kind": "text", "start": -1, "end": 4},
        {"kind": "text", "start": 0, "end": 1},
        {"kind": "delegation", "name": "coder", "task": "fix the build", "status": "running",
         "message_id": "a1", "thread_room_id": "t1", "result": ""},
        {"name": "search", "status": "weird"},
        {"kind": "tool", "status": "weird", "error": "timed out", "summary": "3 hits"},
        {"text": "Let me think"},
        {"text": ""},
        "not an object"]})");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->steps.size(), 5);
    EXPECT_EQ(p->steps[0].kind, AgentStepKind::text);
    EXPECT_EQ(p->steps[0].start, 0);
    EXPECT_EQ(p->steps[0].end, 1);
    EXPECT_TRUE(p->steps[0].label.isEmpty());

    const AgentStep& delegation = p->steps[1];
    EXPECT_EQ(delegation.kind, AgentStepKind::delegation);
    EXPECT_EQ(delegation.label, QStringLiteral("coder · fix the build"));
    EXPECT_EQ(delegation.status, QStringLiteral("running"));
    EXPECT_EQ(delegation.messageId, QStringLiteral("a1"));
    EXPECT_EQ(delegation.threadRoomId, QStringLiteral("t1"));
    EXPECT_FALSE(delegation.result);

    // A name alone makes a tool step; an unknown status without an error is none.
    EXPECT_EQ(p->steps[2].kind, AgentStepKind::toolResult);
    EXPECT_EQ(p->steps[2].label, QStringLiteral("search"));
    EXPECT_FALSE(p->steps[2].status);

    // An error text turns the step and its unknown status into errors, and is its result.
    EXPECT_EQ(p->steps[3].kind, AgentStepKind::error);
    EXPECT_EQ(p->steps[3].label, QStringLiteral("tool"));
    EXPECT_EQ(p->steps[3].status, QStringLiteral("error"));
    EXPECT_EQ(p->steps[3].result, QStringLiteral("timed out"));
    EXPECT_EQ(p->steps[3].summary, QStringLiteral("3 hits"));

    EXPECT_EQ(p->steps[4].kind, AgentStepKind::thinking);
    EXPECT_EQ(p->steps[4].label, QStringLiteral("Let me think"));
}

TEST(AgentPresentationRecord, UsageNeedsIntegralTokenCountsAndRoundsLatency)
{
    const std::optional<AgentPresentation> p = presentationOfRecord(R"({"usage": {
        "input_tokens": 10, "output_tokens": 2, "total_tokens": 12, "cached_tokens": "many",
        "cost_usd": 1, "latency_ms": 12.6, "model": 7}})");
    ASSERT_TRUE(p && p->usage);
    EXPECT_EQ(p->usage->inputTokens, 10);
    EXPECT_EQ(p->usage->cachedTokens, 0);
    EXPECT_EQ(p->usage->costUsd, 1.0);
    EXPECT_EQ(p->usage->latencyMs, 13);
    EXPECT_TRUE(p->usage->model.isEmpty());
    const std::optional<AgentPresentation> slow = presentationOfRecord(R"({"usage": {
        "input_tokens": 1, "output_tokens": 1, "total_tokens": 2, "latency_ms": 1e300}})");
    ASSERT_TRUE(slow && slow->usage);
    EXPECT_EQ(slow->usage->latencyMs, qint64(365) * 86400 * 1000);

    for (const char* broken : {R"({"usage": {"input_tokens": 10, "output_tokens": 2, "total_tokens": 12.0}})",
                               R"({"usage": {"input_tokens": 10, "output_tokens": 2}})",
                               R"({"usage": {"input_tokens": "10", "output_tokens": 2, "total_tokens": 12}})"}) {
        const std::optional<AgentPresentation> q = presentationOfRecord(broken);
        ASSERT_TRUE(q) << broken;
        EXPECT_FALSE(q->usage) << broken;
    }
}

TEST(AgentPresentationRecord, ErrorsAndTheirRequester)
{
    const std::optional<AgentPresentation> codeOnly = presentationOfRecord(R"({"error": {"code": "usage_blocked"}})");
    ASSERT_TRUE(codeOnly && codeOnly->error);
    EXPECT_EQ(codeOnly->error->code, QStringLiteral("usage_blocked"));
    EXPECT_TRUE(codeOnly->error->message.isEmpty());

    const std::optional<AgentPresentation> messageOnly =
        presentationOfRecord(R"({"error": {"message": "Tool crashed", "requester_user_id": ""}})");
    ASSERT_TRUE(messageOnly && messageOnly->error);
    EXPECT_EQ(messageOnly->error->code, QStringLiteral("agent_error"));
    EXPECT_FALSE(messageOnly->error->requesterUserId);

    EXPECT_FALSE(presentationOfRecord(R"({"error": {"code": "", "message": 5}})")->error);
}

TEST(AgentPresentationRecord, ProgressHeadlineAndCounts)
{
    const struct
    {
        const char* progress;
        const char* headline;
        qint64 done;
        qint64 failed;
    } rows[] = {
        {R"({"started_at": "2024-05-01T10:00:00Z", "headline": "", "line": "Reading files · 3 of 5"})", "Reading files", 0, 0},
        {R"({"started_at": "2024-05-01T10:00:00Z", "headline": "  Indexing  ", "line": "Other"})", "Indexing", 0, 0},
        {R"({"started_at": "2024-05-01T10:00:00Z"})", "Working", 0, 0},
        {R"({"started_at": "2024-05-01T10:00:00Z", "done": 2.7, "failed": -1})", "Working", 2, 0},
        {R"({"started_at": "2024-05-01T10:00:00Z", "done": "3", "failed": 1})", "Working", 0, 1},
        // Past any integer: clamped, never converted out of range.
        {R"({"started_at": "2024-05-01T10:00:00Z", "done": 1e300, "failed": -1e300})", "Working", 2147483647, 0},
    };
    for (const auto& row : rows) {
        const std::optional<AgentPresentation> p =
            presentationOfRecord(QStringLiteral(R"({"progress": %1})").arg(QString::fromUtf8(row.progress)));
        ASSERT_TRUE(p && p->progress) << row.progress;
        EXPECT_EQ(p->progress->headline, QString::fromUtf8(row.headline)) << row.progress;
        EXPECT_EQ(p->progress->done, row.done) << row.progress;
        EXPECT_EQ(p->progress->failed, row.failed) << row.progress;
    }
    EXPECT_FALSE(presentationOfRecord(R"({"progress": {"started_at": "soon", "headline": "x"}})")->progress);
}

TEST(AgentPresentationRecord, OnlyProgressIsAnEmptyPresentationYetItsProgressIsRead)
{
    const ChatMessage reply = test::agentReply(AgentGenerationStatus::streaming, Instant::fromSeconds(1714557600), QString(),
        R"({"agent": {"run_id": "r1", "progress": {"started_at": "2024-05-01T10:00:00Z", "headline": "Reading"}}})");
    EXPECT_FALSE(agentPresentationOf(reply));
    ASSERT_TRUE(agentProgressOf(reply));
    EXPECT_EQ(agentProgressOf(reply)->headline, QStringLiteral("Reading"));
    EXPECT_FALSE(agentTurnErrorOf(reply));
}

TEST(AgentPresentationRecord, OmittedNoteNamesKnownKindsFirst)
{
    const struct
    {
        const char* omitted;
        const char* note; // nullptr: no note
    } rows[] = {
        {R"({"tool_results": 2, "steps": 1, "suggestions": 4})", "1 step and 2 tool results not shown"},
        {R"({"widgets": 1})", "1 block not shown"},
        {R"({"frames": 3, "usage": 2, "widgets": 2, "steps": 5})", "5 steps, 2 blocks, 2 usage records and 3 frames not shown"},
        {R"({"suggestions": 4})", nullptr},
        {R"({"steps": 0, "widgets": -2, "usage": 1.5})", nullptr},
    };
    for (const auto& row : rows) {
        const std::optional<AgentPresentation> p =
            presentationOfRecord(QStringLiteral(R"({"omitted": %1})").arg(QString::fromUtf8(row.omitted)));
        ASSERT_TRUE(p) << row.omitted;
        if (row.note)
            EXPECT_EQ(p->omittedNote(), QString::fromUtf8(row.note)) << row.omitted;
        else
            EXPECT_FALSE(p->omittedNote()) << row.omitted;
    }
    // Counts of zero alone leave no omitted map, so the presentation is empty.
    EXPECT_TRUE(presentationOfRecord(R"({"omitted": {"steps": 0}})")->isEmpty());
}

TEST(AgentPresentationRecord, TodosNeedContentAndAKnownStatus)
{
    const std::optional<AgentPresentation> p = presentationOfRecord(R"({"todos": [
        {"content": "Read", "status": "completed"},
        {"content": "Write", "status": "in_progress"},
        {"content": "Ship", "status": "in_progress", "active_form": "Shipping"},
        {"content": "", "status": "pending"},
        {"content": "Later", "status": "later"},
        {"content": "Review", "status": "pending"}]})");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->todos.size(), 4);
    EXPECT_EQ(agentTodoWorkingLabel(p->todos), QStringLiteral("Write"));
    EXPECT_EQ(agentTodoDoneCount(p->todos), 1);
    EXPECT_FALSE(agentTodoWorkingLabel({p->todos[0], p->todos[3]}));
}

} // namespace tolvik
