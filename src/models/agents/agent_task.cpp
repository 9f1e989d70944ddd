#include "models/agents/agent_task.h"

#include "models/agents/agent_record_rules.h"
#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

constexpr const char* kAgentTaskRecord = "AgentTask";

const Json& agentTaskEmptyList()
{
    static const Json empty = Json::array();
    return empty;
}

std::shared_ptr<const Json> agentTaskToolExecutions(const Json& json)
{
    const Json* value = JsonRead::field(json, "tool_executions");
    if (!value)
        return nullptr;
    if (!value->is_array())
        throw RecordFormatError("AgentTask: \"tool_executions\" is not a list");
    for (const Json& element : *value) {
        if (!element.is_object())
            throw RecordFormatError("AgentTask: \"tool_executions\" holds a value that is not an object");
    }
    return std::make_shared<const Json>(*value);
}

} // namespace

QString agentExecutorWire(AgentExecutor executor)
{
    return executor == AgentExecutor::local ? QStringLiteral("local") : QStringLiteral("cloud");
}

QString agentExecutorLabel(AgentExecutor executor)
{
    return executor == AgentExecutor::local ? QStringLiteral("This computer") : QStringLiteral("Cloud");
}

std::optional<AgentExecutor> agentExecutorFromString(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Executors the app does not know yet run somewhere else: the cloud.
    return *text == QLatin1String("local") ? AgentExecutor::local : AgentExecutor::cloud;
}

QString agentTaskStatusWire(AgentTaskStatus status)
{
    switch (status) {
    case AgentTaskStatus::pending:
        return QStringLiteral("pending");
    case AgentTaskStatus::running:
        return QStringLiteral("running");
    case AgentTaskStatus::completed:
        return QStringLiteral("completed");
    case AgentTaskStatus::failed:
        return QStringLiteral("failed");
    case AgentTaskStatus::cancelled:
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("pending");
}

QString agentTaskStatusLabel(AgentTaskStatus status)
{
    switch (status) {
    case AgentTaskStatus::pending:
        return QStringLiteral("Pending");
    case AgentTaskStatus::running:
        return QStringLiteral("Running");
    case AgentTaskStatus::completed:
        return QStringLiteral("Completed");
    case AgentTaskStatus::failed:
        return QStringLiteral("Failed");
    case AgentTaskStatus::cancelled:
        return QStringLiteral("Cancelled");
    }
    return QStringLiteral("Pending");
}

AgentTaskStatus agentTaskStatusFromString(const std::optional<QString>& text)
{
    if (text) {
        for (AgentTaskStatus status : {AgentTaskStatus::pending, AgentTaskStatus::running, AgentTaskStatus::completed,
                                       AgentTaskStatus::failed, AgentTaskStatus::cancelled}) {
            if (agentTaskStatusWire(status) == *text)
                return status;
        }
    }
    return AgentTaskStatus::pending;
}

bool isActiveAgentTaskStatus(AgentTaskStatus status)
{
    return status == AgentTaskStatus::pending || status == AgentTaskStatus::running;
}

AgentTask AgentTask::fromJson(const Json& json)
{
    namespace rule = agent_record;
    if (!json.is_object())
        throw RecordFormatError("AgentTask: not an object");
    const char* const r = kAgentTaskRecord;
    AgentTask task;
    task._id = rule::requiredText(json, "id", r);
    task._userId = rule::requiredText(json, "user_id", r);
    task._agentType = rule::optionalText(json, "agent_type", r).value_or(QStringLiteral("wendo"));
    task._prompt = rule::requiredText(json, "prompt", r);
    task._screenContext = rule::optionalObject(json, "screen_context", r);
    task._status = agentTaskStatusFromString(rule::optionalText(json, "status", r));
    task._executor = agentExecutorFromString(rule::optionalText(json, "executor", r));
    task._claimedAt = rule::strictTime(json, "claimed_at", r);
    task._heartbeatAt = rule::strictTime(json, "heartbeat_at", r);
    task._timeoutSeconds = rule::integer(json, "timeout_seconds", r).value_or(kDefaultTimeoutSeconds);
    task._resultText = rule::optionalText(json, "result_text", r);
    task._resultData = rule::optionalObject(json, "result_data", r);
    task._toolExecutions = agentTaskToolExecutions(json);
    task._errorMessage = rule::optionalText(json, "error_message", r);
    task._copilotSessionId = rule::optionalText(json, "copilot_session_id", r);
    task._owningTaskId = rule::optionalText(json, "owning_task_id", r);
    task._agentActorId = rule::optionalText(json, "agent_actor_id", r);
    task._roomId = rule::optionalText(json, "room_id", r);
    task._triggerMessageId = rule::optionalText(json, "trigger_message_id", r);
    task._responseMessageId = rule::optionalText(json, "response_message_id", r);
    task._triggerLabel = rule::optionalText(json, "trigger_label", r);
    task._triggerId = rule::optionalText(json, "trigger_id", r);
    task._teamId = rule::optionalText(json, "team_id", r);
    task._createdAt = rule::requiredTime(json, "created_at", r);
    task._startedAt = rule::strictTime(json, "started_at", r);
    task._completedAt = rule::strictTime(json, "completed_at", r);
    task._kind = rule::optionalText(json, "kind", r);
    task._dismissedAt = rule::strictTime(json, "dismissed_at", r);
    // Only the flag itself marks a run read; 1 or "true" leave it unread.
    task._isRead = record_json::trueOnly(json, "is_read");
    return task;
}

Json AgentTask::toJson() const
{
    using agent_record::timeOrNull;
    Json json = Json::object();
    json["id"] = _id;
    json["user_id"] = _userId;
    json["agent_type"] = _agentType;
    json["prompt"] = _prompt;
    json["screen_context"] = screenContext();
    json["status"] = agentTaskStatusWire(_status);
    json["executor"] = _executor ? Json(agentExecutorWire(*_executor)) : Json(nullptr);
    json["claimed_at"] = timeOrNull(_claimedAt);
    json["heartbeat_at"] = timeOrNull(_heartbeatAt);
    json["timeout_seconds"] = _timeoutSeconds;
    json["result_text"] = record_json::textOrNull(_resultText);
    json["result_data"] = resultData();
    json["tool_executions"] = toolExecutions();
    json["error_message"] = record_json::textOrNull(_errorMessage);
    json["copilot_session_id"] = record_json::textOrNull(_copilotSessionId);
    json["owning_task_id"] = record_json::textOrNull(_owningTaskId);
    json["agent_actor_id"] = record_json::textOrNull(_agentActorId);
    json["room_id"] = record_json::textOrNull(_roomId);
    json["trigger_message_id"] = record_json::textOrNull(_triggerMessageId);
    json["response_message_id"] = record_json::textOrNull(_responseMessageId);
    json["trigger_label"] = record_json::textOrNull(_triggerLabel);
    json["trigger_id"] = record_json::textOrNull(_triggerId);
    json["team_id"] = record_json::textOrNull(_teamId);
    json["created_at"] = timeOrNull(_createdAt);
    json["started_at"] = timeOrNull(_startedAt);
    json["completed_at"] = timeOrNull(_completedAt);
    json["kind"] = record_json::textOrNull(_kind);
    json["dismissed_at"] = timeOrNull(_dismissedAt);
    json["is_read"] = _isRead;
    return json;
}

const Json& AgentTask::screenContext() const
{
    return agent_record::objectOrEmpty(_screenContext);
}

const Json& AgentTask::resultData() const
{
    return agent_record::objectOrEmpty(_resultData);
}

const Json& AgentTask::toolExecutions() const
{
    return _toolExecutions ? *_toolExecutions : agentTaskEmptyList();
}

bool AgentTask::operator==(const AgentTask& other) const
{
    return _id == other._id && _status == other._status && _executor == other._executor
        && _resultText == other._resultText && _completedAt == other._completedAt
        && _dismissedAt == other._dismissedAt && _isRead == other._isRead;
}

} // namespace tolvik
