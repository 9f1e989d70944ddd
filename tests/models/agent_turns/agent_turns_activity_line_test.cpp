#include "models/agent_turns/agent_running_tasks.h"
#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/message_content_kind.h"

#include "support/fixtures/agent_reply_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct ActivityCase
{
    const char* name;
    AgentGenerationStatus status;
    const char* aiContext; // nullptr: none
    const char* expected;
};

ChatMessage activityReply(AgentGenerationStatus status, const char* aiContext, Instant createdAt = Instant())
{
    return test::agentReply(status, createdAt, QString(), aiContext);
}

ChatMessage delegationAnchor(const QString& id, const char* metadata, Instant createdAt, const QString& content = {})
{
    ChatMessage m = test::agentReply(AgentGenerationStatus::streaming, createdAt, content);
    m.id = id;
    m.metadata = *parseJson(QString::fromUtf8(metadata));
    return m;
}

} // namespace

TEST(AgentActivityLine, SaysWhatTheAgentIsDoingFromItsLatestStep)
{
    const ActivityCase cases[] = {
        {"needs input whatever the steps say", AgentGenerationStatus::needsInput,
         R"({"agent": {"steps": [{"kind": "tool", "name": "search", "status": "running"}]}})",
         "Waiting for your input…"},
        {"no record", AgentGenerationStatus::streaming, nullptr, "Thinking…"},
        {"version 2", AgentGenerationStatus::streaming,
         R"({"agent": {"v": 2, "steps": [{"kind": "tool", "name": "search", "status": "running"}]}})", "Thinking…"},
        {"running search without a label", AgentGenerationStatus::streaming,
         R"({"agent": {"v": 1, "steps": [{"kind": "tool", "name": "search", "status": "running"}]}})",
         "Searching your workspace…"},
        {"hosted Slack tool", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": "mcp_slack_post_message", "status": "running"}]}})",
         "Using Slack…"},
        {"unknown tool", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": "frobnicate", "status": "running"}]}})", "Working on it…"},
        {"a name that is not text", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": 7, "status": "running"}]}})", "Working on it…"},
        {"an error", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": "read", "label": "Reading a.txt", "error": "boom"}]}})",
         "Working on it…"},
        {"a label, trimmed", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": "read", "label": "  Reading a.txt ", "status": "running"}]}})",
         "Reading a.txt"},
        {"delegation", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "delegation", "name": "coder", "status": "running"}]}})",
         "Asking another agent…"},
        {"thinking text, trimmed", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "thinking", "text": "  Weighing options  "}]}})", "Weighing options"},
        {"text steps are passed over", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": "web_search", "status": "running"},
                                  {"kind": "text", "start": 0, "end": 3}, 5]}})",
         "Searching the web…"},
        {"active form without an ellipsis after a finished step", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": "read", "status": "ok"}],
                       "todos": [{"content": "Fix the bug", "status": "in_progress", "active_form": "Fixing the bug"}]}})",
         "Fixing the bug…"},
        {"active form keeps its own ellipsis", AgentGenerationStatus::streaming,
         R"({"agent": {"todos": [{"content": "Fix", "status": "in_progress", "active_form": "Fixing…"}]}})", "Fixing…"},
        {"a running read outranks the working label", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": "read", "status": "running"}],
                       "todos": [{"content": "Fix the bug", "status": "in_progress", "active_form": "Fixing the bug"}]}})",
         "Reading that…"},
        {"headline after a finished step", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": "read", "status": "ok"}],
                       "progress": {"headline": "Reviewing 12 files", "started_at": "2026-01-01T00:00:00Z"}}})",
         "Reviewing 12 files"},
        {"no headline while the last raw step is text", AgentGenerationStatus::streaming,
         R"({"agent": {"steps": [{"kind": "tool", "name": "read", "status": "ok"},
                                  {"kind": "text", "start": 0, "end": 4}],
                       "progress": {"headline": "Reviewing 12 files", "started_at": "2026-01-01T00:00:00Z"}}})",
         "Reading that…"},
        {"no steps: the headline", AgentGenerationStatus::queued,
         R"({"agent": {"progress": {"headline": "Reviewing", "started_at": "2026-01-01T00:00:00Z"}}})", "Reviewing"},
    };
    for (const ActivityCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = agentActivityLine(activityReply(c.status, c.aiContext));
        EXPECT_EQ(line, QString::fromUtf8(c.expected));
        EXPECT_FALSE(line.endsWith(QStringLiteral("...")));
    }
}

TEST(AgentActivityLine, AMessageWithoutStatusIsGeneratingOnlyWhileItShowsThePlaceholder)
{
    ChatMessage m = activityReply(AgentGenerationStatus::streaming, nullptr);
    m.generationStatus.reset();
    for (const auto& [content, generating] :
         {std::pair{"", true}, std::pair{" … ", true}, std::pair{"Done.", false}, std::pair{"...", false}}) {
        m.content = QString::fromUtf8(content);
        EXPECT_EQ(isAgentGenerating(m), generating) << content;
    }
    m.content = QStringLiteral("Done.");
    m.generationStatus = AgentGenerationStatus::needsInput;
    EXPECT_TRUE(isAgentGenerating(m));
    m.generationStatus = AgentGenerationStatus::complete;
    m.content.clear();
    EXPECT_FALSE(isAgentGenerating(m));
}

TEST(AgentRunningTasks, BelongToTheReplyByRunOrByTime)
{
    const Instant reply = Instant::fromMicros(1'000'000'000);
    const QList<ChatMessage> room{
        delegationAnchor(QStringLiteral("same-run"),
                         R"({"delegation": {"status": "running", "parent_run_id": "run1", "agent_type": "coder"}})",
                         reply.plusMicros(-5'000'000), QStringLiteral("  Write the tests  ")),
        delegationAnchor(QStringLiteral("other-run"), R"({"delegation": {"status": "running", "parent_run_id": "run2"}})",
                         reply.plusMicros(5'000'000)),
        delegationAnchor(QStringLiteral("older-no-run"), R"({"delegation": {"status": "running"}})",
                         reply.plusMicros(-1)),
        delegationAnchor(QStringLiteral("newer-no-run"), R"({"delegation": {"status": "running", "agent_type": "qa"}})",
                         reply),
        delegationAnchor(QStringLiteral("done"), R"({"delegation": {"status": "completed"}})", reply.plusMicros(1)),
        delegationAnchor(QStringLiteral("untyped"), R"({"delegation": {"status": "running"}})", reply.plusMicros(2)),
    };
    const QList<AgentRunningTask> tasks = agentRunningTasks(room, QStringLiteral("run1"), reply);
    QStringList ids;
    QStringList labels;
    for (const AgentRunningTask& task : tasks) {
        ids << task.messageId;
        labels << task.label;
    }
    EXPECT_EQ(ids, (QStringList{"same-run", "newer-no-run", "untyped"}));
    EXPECT_EQ(labels, (QStringList{"Write the tests", "qa", "Sub-agent"}));
}

TEST(AgentRunningTasks, CountsDelegationStepsNoTaskStandsFor)
{
    const Instant t = Instant::fromMicros(1'000'000'000);
    const QList<ChatMessage> room{
        delegationAnchor(QStringLiteral("a1"), R"({"delegation": {"status": "running"}})", t),
        delegationAnchor(QStringLiteral("a2"), R"({"delegation": {"status": "completed"}})", t),
    };
    AgentStep listed{AgentStepKind::delegation, QStringLiteral("running")};
    listed.messageId = QStringLiteral("a1");
    AgentStep finishedAnchor{AgentStepKind::delegation, QStringLiteral("running")};
    finishedAnchor.messageId = QStringLiteral("a2"); // the anchor's own status wins
    AgentStep unanchored{AgentStepKind::delegation, QStringLiteral("running")};
    AgentStep failed{AgentStepKind::delegation, QStringLiteral("error")};
    AgentStep tool{AgentStepKind::toolResult, QStringLiteral("running")};
    const QList<AgentStep> steps{listed, finishedAnchor, unanchored, failed, tool};
    EXPECT_EQ(agentRunningWorkCount(steps, {QStringLiteral("a1")}, room), 2);
    EXPECT_EQ(agentRunningWorkCount(steps, {}, room), 2); // a1's step counts in its stead
    EXPECT_EQ(agentStepLiveStatus(failed, nullptr), QStringLiteral("failed"));
    EXPECT_EQ(agentStepLiveStatus(tool, nullptr), QStringLiteral("running"));

    AgentStep thinking{AgentStepKind::thinking};
    EXPECT_EQ(flattenAgentSteps({thinking, tool, thinking}).size(), 1);
}

} // namespace tolvik
