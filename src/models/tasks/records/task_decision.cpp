#include "models/tasks/records/task_decision.h"

namespace tolvik {

namespace {

std::optional<QString> optionalText(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw TaskDecisionFormatError(std::string("task decision \"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

TaskDecision TaskDecision::fromJson(const Json& json)
{
    if (!json.is_object())
        throw TaskDecisionFormatError("task decision is not an object");
    TaskDecision decision;
    const std::optional<QString> id = optionalText(json, "id");
    if (!id)
        throw TaskDecisionFormatError("task decision has no id");
    decision.id = *id;
    decision.summary = optionalText(json, "summary").value_or(QString());
    decision.detail = optionalText(json, "detail");
    decision.sourceExecutionId = optionalText(json, "source_execution_id");
    return decision;
}

QList<TaskDecision> taskDecisionsFromBody(const Json& body)
{
    if (!body.is_object())
        throw TaskDecisionFormatError("task decisions answer is not an object");
    QList<TaskDecision> decisions;
    const auto data = body.find("data");
    if (data == body.end() || data->is_null())
        return decisions;
    if (!data->is_array())
        throw TaskDecisionFormatError("task decisions \"data\" is not a list");
    for (const Json& entry : *data)
        if (entry.is_object())
            decisions.append(TaskDecision::fromJson(entry));
    return decisions;
}

} // namespace tolvik
