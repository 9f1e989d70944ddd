#include "models/agents/agent_task.h"
#include "models/agents/agent_trigger.h"
#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Json agentRunRow()
{
    return Json{{"id", "run-1"}, {"user_id", "u-1"}, {"prompt", "Sum up the week"},
                {"created_at", "2026-03-04T05:06:07.123456Z"}};
}

Json agentTriggerRow()
{
    return Json{{"id", "t-1"},
                {"user_id", "u-1"},
                {"name", "Weekly digest"},
                {"created_at", "2026-03-01T09:00:00Z"},
                {"updated_at", "2026-03-02T09:00:00Z"}};
}

Json with(Json row, const char* key, Json value)
{
    row[key] = std::move(value);
    return row;
}

} // namespace

TEST(AgentTaskRecord, AFullRunWrittenAndReadBackIsTheSameRunFieldByField)
{
    Json row = agentRunRow();
    row["agent_type"] = "coder";
    row["screen_context"] = Json{{"route", "/tasks/1"}};
    row["status"] = "running";
    row["claimed_at"] = "2026-03-04T05:06:08Z";
    row["heartbeat_at"] = "2026-03-04T07:06:09+02:00";
    row["timeout_seconds"] = 300;
    row["result_text"] = "half way";
    row["result_data"] = Json::object();
    row["tool_executions"] = Json::array({Json{{"tool", "search"}}, Json{{"tool", "write"}}});
    row["error_message"] = "slow";
    row["copilot_session_id"] = "cs-1";
    row["owning_task_id"] = "task-9";
    row["agent_actor_id"] = "actor-1";
    row["room_id"] = "room-1";
    row["trigger_message_id"] = "m-1";
    row["response_message_id"] = "m-2";
    row["trigger_label"] = "Weekly digest";
    row["trigger_id"] = "t-1";
    row["team_id"] = "team-1";
    row["started_at"] = "2026-03-04T05:06:08Z";
    row["kind"] = "automation";
    row["is_read"] = true;

    for (const Json& source : {row, agentRunRow()}) {
        const AgentTask written = AgentTask::fromJson(source);
        const Json cached = written.toJson();
        const AgentTask read = AgentTask::fromJson(cached);
        EXPECT_EQ(read.toJson(), cached);
        EXPECT_EQ(read.createdAt(), written.createdAt());
        EXPECT_EQ(read.heartbeatAt(), written.heartbeatAt());
        EXPECT_EQ(read.claimedAt(), written.claimedAt());
        EXPECT_EQ(read.startedAt(), written.startedAt());
        EXPECT_EQ(read.completedAt(), std::nullopt);
        EXPECT_EQ(read.executor(), written.executor());
        EXPECT_EQ(read.resultData(), Json::object());
        EXPECT_EQ(read.toolExecutions(), written.toolExecutions());
        EXPECT_EQ(read.prompt(), written.prompt());
        EXPECT_EQ(read.teamId(), written.teamId());
        EXPECT_EQ(read.isRead(), written.isRead());
    }

    const Json keys = AgentTask::fromJson(row).toJson();
    std::vector<std::string> order;
    for (const auto& [key, value] : keys.items())
        order.push_back(key);
    const std::vector<std::string> expected{
        "id", "user_id", "agent_type", "prompt", "screen_context", "status", "executor", "claimed_at",
        "heartbeat_at", "timeout_seconds", "result_text", "result_data", "tool_executions", "error_message",
        "copilot_session_id", "owning_task_id", "agent_actor_id", "room_id", "trigger_message_id",
        "response_message_id", "trigger_label", "trigger_id", "team_id", "created_at", "started_at",
        "completed_at", "kind", "dismissed_at", "is_read"};
    EXPECT_EQ(order, expected);
    // A UTC time keeps its "Z"; an offset is written as the same instant in UTC.
    EXPECT_EQ(keys["created_at"], "2026-03-04T05:06:07.123456Z");
    EXPECT_EQ(keys["heartbeat_at"], "2026-03-04T05:06:09.000Z");
}

TEST(AgentTaskRecord, DefaultsAndLenientValues)
{
    const AgentTask bare = AgentTask::fromJson(agentRunRow());
    EXPECT_EQ(bare.agentType(), QStringLiteral("wendo"));
    EXPECT_EQ(bare.status(), AgentTaskStatus::pending);
    EXPECT_EQ(bare.executor(), std::nullopt);
    EXPECT_EQ(bare.toJson()["executor"], nullptr);
    EXPECT_EQ(bare.timeoutSeconds(), 120);
    EXPECT_EQ(bare.screenContext(), Json::object());
    EXPECT_EQ(bare.toolExecutions(), Json::array());
    EXPECT_FALSE(bare.isRead());

    struct Case
    {
        const char* key;
        Json value;
        AgentTaskStatus status;
        std::optional<AgentExecutor> executor;
        bool read;
    };
    const Case cases[] = {
        {"status", "queued", AgentTaskStatus::pending, std::nullopt, false},
        {"status", "cancelled", AgentTaskStatus::cancelled, std::nullopt, false},
        {"executor", "gpu", AgentTaskStatus::pending, AgentExecutor::cloud, false},
        {"executor", "local", AgentTaskStatus::pending, AgentExecutor::local, false},
        {"is_read", 1, AgentTaskStatus::pending, std::nullopt, false},
        {"is_read", "true", AgentTaskStatus::pending, std::nullopt, false},
        {"is_read", true, AgentTaskStatus::pending, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        const AgentTask run = AgentTask::fromJson(with(agentRunRow(), c.key, c.value));
        EXPECT_EQ(run.status(), c.status);
        EXPECT_EQ(run.executor(), c.executor);
        EXPECT_EQ(run.isRead(), c.read);
    }
    // "queued" is no status of ours: it reads as pending and so counts as active.
    EXPECT_TRUE(AgentTask::fromJson(with(agentRunRow(), "status", "queued")).isActive());
    EXPECT_TRUE(AgentTask::fromJson(with(agentRunRow(), "status", "running")).isActive());
    for (const char* final : {"completed", "failed", "cancelled"})
        EXPECT_FALSE(AgentTask::fromJson(with(agentRunRow(), "status", final)).isActive()) << final;
}

TEST(AgentTaskRecord, WrongTypesAndMissingRequiredValuesFailTheRead)
{
    Json noPrompt = agentRunRow();
    noPrompt.erase("prompt");
    const Json rows[] = {
        noPrompt,
        with(agentRunRow(), "id", 7),
        with(agentRunRow(), "created_at", nullptr),
        with(agentRunRow(), "created_at", "yesterday"),
        with(agentRunRow(), "started_at", "soon"),
        with(agentRunRow(), "timeout_seconds", 1.5),
        with(agentRunRow(), "timeout_seconds", "120"),
        with(agentRunRow(), "result_data", Json::array()),
        with(agentRunRow(), "tool_executions", Json::array({Json{{"tool", "a"}}, 3})),
        with(agentRunRow(), "room_id", 12),
        Json::array(),
    };
    for (const Json& row : rows)
        EXPECT_THROW(AgentTask::fromJson(row), RecordFormatError) << row.dump();
}

TEST(AgentTaskRecord, EqualityLooksOnlyAtWhatAListShowsChanging)
{
    const AgentTask base = AgentTask::fromJson(agentRunRow());
    EXPECT_EQ(AgentTask::fromJson(with(agentRunRow(), "prompt", "other")), base);
    EXPECT_EQ(AgentTask::fromJson(with(agentRunRow(), "error_message", "boom")), base);
    for (const auto& [key, value] : {std::pair<const char*, Json>{"status", "running"}, {"executor", "cloud"},
                                     {"result_text", "x"}, {"completed_at", "2026-03-05T00:00:00Z"},
                                     {"dismissed_at", "2026-03-05T00:00:00Z"}, {"is_read", true}, {"id", "run-2"}})
        EXPECT_NE(AgentTask::fromJson(with(agentRunRow(), key, value)), base) << key;
}

TEST(AgentTriggerRecord, ReadingRulesAndDefaults)
{
    const AgentTrigger bare = AgentTrigger::fromJson(agentTriggerRow());
    EXPECT_EQ(bare.triggerType(), TriggerType::interval);
    EXPECT_TRUE(bare.isActive());
    EXPECT_EQ(bare.preferExecutor(), QStringLiteral("local"));
    EXPECT_EQ(bare.agentType(), QStringLiteral("wendo"));
    EXPECT_EQ(bare.promptTemplate(), QString());
    EXPECT_EQ(bare.runCount(), 0);
    EXPECT_FALSE(bare.runThreads());
    EXPECT_FALSE(bare.allowsRequests());
    EXPECT_EQ(bare.webhookSecretVersion(), 0);
    EXPECT_TRUE(bare.eventFilter().is_null());

    EXPECT_EQ(AgentTrigger::fromJson(with(agentTriggerRow(), "trigger_type", "weekly")).triggerType(),
              TriggerType::interval);
    EXPECT_EQ(AgentTrigger::fromJson(with(agentTriggerRow(), "trigger_type", "direct")).triggerType(),
              TriggerType::direct);
    EXPECT_EQ(AgentTrigger::fromJson(with(agentTriggerRow(), "event_types",
                                          Json::array({"chat.message_created", 7, nullptr})))
                  .eventTypes(),
              QStringList{QStringLiteral("chat.message_created")});

    // The backend's own schedule times are read leniently; when it last ran is not.
    const AgentTrigger due = AgentTrigger::fromJson(with(agentTriggerRow(), "due_at", "tomorrow"));
    EXPECT_EQ(due.dueAt(), std::nullopt);
    EXPECT_EQ(AgentTrigger::fromJson(with(agentTriggerRow(), "expires_at", 5)).expiresAt(), std::nullopt);
    EXPECT_EQ(AgentTrigger::fromJson(with(agentTriggerRow(), "consumed_at", "2026-03-03T00:00:00Z")).consumedAt(),
              parseIsoStrict(QStringLiteral("2026-03-03T00:00:00Z")));

    const Json failing[] = {
        with(agentTriggerRow(), "last_triggered_at", "tomorrow"),
        with(agentTriggerRow(), "name", nullptr),
        with(agentTriggerRow(), "updated_at", "later"),
        with(agentTriggerRow(), "is_active", "yes"),
        with(agentTriggerRow(), "interval_seconds", 60.5),
        with(agentTriggerRow(), "event_types", "chat.message_created"),
        with(agentTriggerRow(), "screen_context", "x"),
        with(agentTriggerRow(), "run_count", "3"),
    };
    for (const Json& row : failing)
        EXPECT_THROW(AgentTrigger::fromJson(row), RecordFormatError) << row.dump();
}

TEST(AgentTriggerRecord, WritesItsKeysInOrderAndComparesByTheNamedFields)
{
    Json row = agentTriggerRow();
    row["trigger_type"] = "cron";
    row["cron_expression"] = "0 9 * * 1";
    row["due_at"] = "2026-03-09T09:00:00Z";
    row["tool_grants"] = Json::array({"web_search"});
    row["event_filter"] = Json{{"room", "r"}};
    const Json written = AgentTrigger::fromJson(row).toJson();
    std::vector<std::string> order;
    for (const auto& [key, value] : written.items())
        order.push_back(key);
    const std::vector<std::string> expected{
        "id", "user_id", "name", "description", "agent_type", "prompt_template", "screen_context", "trigger_type",
        "cron_expression", "interval_seconds", "due_at", "expires_at", "consumed_at", "prefer_executor",
        "is_active", "last_triggered_at", "run_count", "run_threads", "tool_grants", "repo", "allows_requests",
        "process_document_id", "webhook_secret_version", "created_at", "updated_at"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(written["trigger_type"], "cron");
    EXPECT_EQ(written["due_at"], "2026-03-09T09:00:00.000Z");
    EXPECT_EQ(written["expires_at"], nullptr);
    EXPECT_EQ(AgentTrigger::fromJson(written).toJson(), written);

    const AgentTrigger base = AgentTrigger::fromJson(agentTriggerRow());
    EXPECT_EQ(AgentTrigger::fromJson(with(agentTriggerRow(), "prompt_template", "changed")), base);
    for (const auto& [key, value] :
         {std::pair<const char*, Json>{"name", "Other"}, {"is_active", false}, {"run_count", 2},
          {"allows_requests", true}, {"process_document_id", "p-1"}, {"webhook_secret_version", 3},
          {"updated_at", "2026-03-03T09:00:00Z"}})
        EXPECT_NE(AgentTrigger::fromJson(with(agentTriggerRow(), key, value)), base) << key;
}

TEST(AgentEnumerations, LookupsByWireForm)
{
    for (TriggerType type : {TriggerType::cron, TriggerType::interval, TriggerType::event, TriggerType::direct,
                             TriggerType::wait, TriggerType::at})
        EXPECT_EQ(triggerTypeFromString(triggerTypeWire(type)), type);
    EXPECT_EQ(triggerTypeFromString(std::nullopt), TriggerType::interval);
    EXPECT_EQ(agentExecutorFromString(std::nullopt), std::nullopt);
    EXPECT_EQ(agentExecutorFromString(QStringLiteral("")), AgentExecutor::cloud);
    EXPECT_EQ(agentTaskStatusFromString(std::nullopt), AgentTaskStatus::pending);
    EXPECT_EQ(agentTaskStatusFromString(QStringLiteral("RUNNING")), AgentTaskStatus::pending);
}

} // namespace tolvik
