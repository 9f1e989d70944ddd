#include "services/tasks/task_suggestion_requests.h"

#include "models/common/record_json.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

void throwWhenServerFailed(const BackendAnswer& answer)
{
    if (answer.failure && answer.status >= 500)
        throw BackendApiException(*answer.failure);
}

Json sourceId(const std::optional<QString>& id)
{
    return id ? Json(*id) : Json(nullptr);
}

} // namespace

QCoro::Task<QList<TaskSuggestion>> enrichTaskSuggestions(BackendJsonClient client, QString taskId)
{
    BackendExchange call;
    call.method = "POST";
    call.path = QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/enrich");
    const BackendAnswer answer = co_await client.exchange(std::move(call));
    throwWhenServerFailed(answer);
    QList<TaskSuggestion> suggestions;
    if (!answer.isSuccess())
        co_return suggestions;
    const Json* data = JsonRead::object(answer.body, "data");
    if (!data)
        co_return suggestions;
    for (const Json& entry : JsonRead::objectList(*data, "suggestions")) {
        try {
            suggestions.append(TaskSuggestion::fromJson(entry));
        } catch (const RecordFormatError&) {
            // One unreadable entry does not hide the others.
        }
    }
    co_return suggestions;
}

QCoro::Task<bool> acceptTaskSuggestions(BackendJsonClient client, QString taskId,
                                        QList<TaskSuggestion> suggestions)
{
    if (suggestions.isEmpty())
        co_return true;
    Json list = Json::array();
    for (const TaskSuggestion& suggestion : suggestions)
        list.push_back(Json{{"title", suggestion.title},
                            {"description", suggestion.description},
                            {"source_template_id", sourceId(suggestion.sourceTemplateId)},
                            {"source_template_step_id", sourceId(suggestion.sourceTemplateStepId)}});
    BackendExchange call;
    call.method = "POST";
    call.path = QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/suggestions/accept");
    call.body = Json{{"suggestions", std::move(list)}};
    const BackendAnswer answer = co_await client.exchange(std::move(call));
    throwWhenServerFailed(answer);
    co_return answer.isSuccess();
}

} // namespace tolvik
