#include "models/agents/agent_trigger.h"

#include "models/agents/agent_record_rules.h"
#include "models/common/record_json.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

constexpr const char* kAgentTriggerRecord = "AgentTrigger";

Json agentTriggerNumberOrNull(const std::optional<qint64>& number)
{
    return number ? Json(*number) : Json(nullptr);
}

} // namespace

QString triggerTypeWire(TriggerType type)
{
    switch (type) {
    case TriggerType::cron:
        return QStringLiteral("cron");
    case TriggerType::interval:
        return QStringLiteral("interval");
    case TriggerType::event:
        return QStringLiteral("event");
    case TriggerType::direct:
        return QStringLiteral("direct");
    case TriggerType::wait:
        return QStringLiteral("wait");
    case TriggerType::at:
        return QStringLiteral("at");
    }
    return QStringLiteral("interval");
}

QString triggerTypeLabel(TriggerType type)
{
    switch (type) {
    case TriggerType::cron:
        return QStringLiteral("Schedule");
    case TriggerType::interval:
        return QStringLiteral("Interval");
    case TriggerType::event:
        return QStringLiteral("Activity");
    case TriggerType::direct:
        return QStringLiteral("Alert or request");
    case TriggerType::wait:
        return QStringLiteral("Waiting");
    case TriggerType::at:
        return QStringLiteral("One time");
    }
    return QStringLiteral("Interval");
}

TriggerType triggerTypeFromString(const std::optional<QString>& text)
{
    if (text) {
        for (TriggerType type : {TriggerType::cron, TriggerType::interval, TriggerType::event, TriggerType::direct,
                                 TriggerType::wait, TriggerType::at}) {
            if (triggerTypeWire(type) == *text)
                return type;
        }
    }
    return TriggerType::interval;
}

AgentTrigger AgentTrigger::fromJson(const Json& json)
{
    namespace rule = agent_record;
    if (!json.is_object())
        throw RecordFormatError("AgentTrigger: not an object");
    const char* const r = kAgentTriggerRecord;
    AgentTrigger trigger;
    trigger._id = rule::requiredText(json, "id", r);
    trigger._userId = rule::requiredText(json, "user_id", r);
    trigger._name = rule::requiredText(json, "name", r);
    trigger._description = rule::optionalText(json, "description", r);
    trigger._agentType = rule::optionalText(json, "agent_type", r).value_or(QStringLiteral("wendo"));
    trigger._promptTemplate = rule::optionalText(json, "prompt_template", r).value_or(QString());
    trigger._screenContext = rule::optionalObject(json, "screen_context", r);
    trigger._triggerType = triggerTypeFromString(rule::optionalText(json, "trigger_type", r));
    trigger._cronExpression = rule::optionalText(json, "cron_expression", r);
    trigger._intervalSeconds = rule::integer(json, "interval_seconds", r);
    // The backend's own schedule times: an unreadable one is dropped, not fatal.
    trigger._dueAt = rule::lenientTime(json, "due_at");
    trigger._expiresAt = rule::lenientTime(json, "expires_at");
    trigger._consumedAt = rule::lenientTime(json, "consumed_at");
    trigger._preferExecutor = rule::optionalText(json, "prefer_executor", r).value_or(QStringLiteral("local"));
    trigger._owningTaskId = rule::optionalText(json, "owning_task_id", r);
    trigger._roomId = rule::optionalText(json, "room_id", r);
    trigger._agentActorId = rule::optionalText(json, "agent_actor_id", r);
    trigger._eventTypes = rule::textList(json, "event_types", r);
    trigger._eventFilter = rule::optionalObject(json, "event_filter", r);
    trigger._queuePriority = rule::integer(json, "queue_priority", r);
    trigger._maxCausationDepth = rule::integer(json, "max_causation_depth", r);
    trigger._isActive = rule::optionalFlag(json, "is_active", r).value_or(true);
    trigger._lastTriggeredAt = rule::strictTime(json, "last_triggered_at", r);
    trigger._runCount = rule::integer(json, "run_count", r).value_or(0);
    trigger._runThreads = rule::optionalFlag(json, "run_threads", r).value_or(false);
    trigger._toolGrants = rule::textList(json, "tool_grants", r);
    trigger._repo = rule::optionalText(json, "repo", r);
    trigger._allowsRequests = rule::optionalFlag(json, "allows_requests", r).value_or(false);
    trigger._processDocumentId = rule::optionalText(json, "process_document_id", r);
    trigger._webhookSecretVersion = rule::integer(json, "webhook_secret_version", r).value_or(0);
    trigger._createdAt = rule::requiredTime(json, "created_at", r);
    trigger._updatedAt = rule::requiredTime(json, "updated_at", r);
    return trigger;
}

Json AgentTrigger::toJson() const
{
    using agent_record::timeOrNull;
    Json json = Json::object();
    json["id"] = _id;
    json["user_id"] = _userId;
    json["name"] = _name;
    json["description"] = record_json::textOrNull(_description);
    json["agent_type"] = _agentType;
    json["prompt_template"] = _promptTemplate;
    json["screen_context"] = screenContext();
    json["trigger_type"] = triggerTypeWire(_triggerType);
    json["cron_expression"] = record_json::textOrNull(_cronExpression);
    json["interval_seconds"] = agentTriggerNumberOrNull(_intervalSeconds);
    json["due_at"] = timeOrNull(_dueAt);
    json["expires_at"] = timeOrNull(_expiresAt);
    json["consumed_at"] = timeOrNull(_consumedAt);
    json["prefer_executor"] = _preferExecutor;
    json["is_active"] = _isActive;
    json["last_triggered_at"] = timeOrNull(_lastTriggeredAt);
    json["run_count"] = _runCount;
    json["run_threads"] = _runThreads;
    json["tool_grants"] = record_json::textList(_toolGrants);
    json["repo"] = record_json::textOrNull(_repo);
    json["allows_requests"] = _allowsRequests;
    json["process_document_id"] = record_json::textOrNull(_processDocumentId);
    json["webhook_secret_version"] = _webhookSecretVersion;
    json["created_at"] = timeOrNull(_createdAt);
    json["updated_at"] = timeOrNull(_updatedAt);
    return json;
}

const Json& AgentTrigger::screenContext() const
{
    return agent_record::objectOrEmpty(_screenContext);
}

const Json& AgentTrigger::eventFilter() const
{
    static const Json none;
    return _eventFilter ? *_eventFilter : none;
}

bool AgentTrigger::operator==(const AgentTrigger& other) const
{
    return _id == other._id && _name == other._name && _isActive == other._isActive && _runCount == other._runCount
        && _allowsRequests == other._allowsRequests && _processDocumentId == other._processDocumentId
        && _webhookSecretVersion == other._webhookSecretVersion && _updatedAt == other._updatedAt;
}

} // namespace tolvik
