#include "services/agents/agent_task_service.h"

#include "models/common/record_json.h"
#include "services/auth_http/dio_client.h"
#include "services/auth_http/dio_request.h"
#include "utils/json/json.h"
#include "utils/json/large_json.h"
#include "utils/paths/url_parts.h"


namespace tolvik {

namespace {

const QString kAgentTasksBase = QStringLiteral("/api/v1/agent-tasks");

QString agentTaskTriggerPath(const QString& triggerId, const QString& tail = {})
{
    return kAgentTasksBase + QStringLiteral("/triggers/") + pathPart(triggerId) + tail;
}

[[nodiscard]] QCoro::Task<Json> agentTaskAnswerObject(QByteArray body, const char* what)
{
    const std::optional<Json> parsed = co_await parseLargeJson(std::move(body));
    if (!parsed || !parsed->is_object())
        throw RecordFormatError(std::string(what) + ": the answer is not a JSON object");
    co_return *parsed;
}

// The array under `key`, every element an object.
const Json& agentTaskAnswerList(const Json& answer, const char* key)
{
    const auto found = answer.find(key);
    if (found == answer.end() || !found->is_array())
        throw RecordFormatError(std::string("the answer has no \"") + key + "\" list");
    for (const Json& element : *found) {
        if (!element.is_object())
            throw RecordFormatError(std::string("\"") + key + "\" holds a value that is not an object");
    }
    return *found;
}

} // namespace

AgentTaskService::AgentTaskService(DioTokens tokens)
    : _client(signedDio(DioOptions{.connectTimeoutMs = kConnectTimeoutMs, .receiveTimeoutMs = kReceiveTimeoutMs},
                        std::move(tokens)))
{
}

AgentTaskService::AgentTaskService(std::unique_ptr<DioClient> client) : AgentTaskService(DioTokens::none())
{
    if (client)
        _client = std::move(client);
}

AgentTaskService::~AgentTaskService() = default;

QCoro::Task<QByteArray> AgentTaskService::send(QByteArray method, QString path, Query query,
                                               std::optional<QByteArray> body)
{
    DioRequest request = signedDioRequest(std::move(method), path, query, std::move(body));
    // The client stays until its answer, even when the service is dropped meanwhile (its retries
    // and token refreshes go back through it).
    const std::shared_ptr<DioClient> client = _client;
    const HttpResponse response = co_await client->fetch(std::move(request));
    co_return response.body;
}

Json AgentTaskService::createTriggerBody(const NewAgentTrigger& values)
{
    Json body = Json::object();
    body["name"] = values.name;
    body["prompt_template"] = values.promptTemplate;
    body["trigger_type"] = values.triggerType;
    body["agent_type"] = "wendo";
    if (values.cronExpression)
        body["cron_expression"] = *values.cronExpression;
    if (values.intervalSeconds)
        body["interval_seconds"] = *values.intervalSeconds;
    body["prefer_executor"] = values.preferExecutor;
    if (values.teamId)
        body["team_id"] = *values.teamId;
    if (values.owningTaskId)
        body["owning_task_id"] = *values.owningTaskId;
    if (values.roomId)
        body["room_id"] = *values.roomId;
    body["event_types"] = record_json::textList(values.eventTypes);
    body["event_filter"] = Json::object();
    body["queue_priority"] = 50;
    body["max_causation_depth"] = 8;
    body["run_threads"] = values.runThreads;
    body["tool_grants"] = record_json::textList(values.toolGrants);
    if (values.repo)
        body["repo"] = *values.repo;
    body["allows_requests"] = values.allowsRequests;
    if (values.processDocumentId)
        body["process_document_id"] = *values.processDocumentId;
    return body;
}

Json AgentTaskService::updateTriggerBody(const AgentTriggerChanges& changes)
{
    Json body = Json::object();
    if (changes.name)
        body["name"] = *changes.name;
    if (changes.promptTemplate)
        body["prompt_template"] = *changes.promptTemplate;
    if (changes.triggerType)
        body["trigger_type"] = *changes.triggerType;
    if (changes.cronExpression)
        body["cron_expression"] = *changes.cronExpression;
    if (changes.intervalSeconds)
        body["interval_seconds"] = *changes.intervalSeconds;
    if (changes.preferExecutor)
        body["prefer_executor"] = *changes.preferExecutor;
    if (changes.isActive)
        body["is_active"] = *changes.isActive;
    if (changes.eventTypes)
        body["event_types"] = record_json::textList(*changes.eventTypes);
    if (changes.toolGrants)
        body["tool_grants"] = record_json::textList(*changes.toolGrants);
    if (changes.repo)
        body["repo"] = *changes.repo;
    if (changes.allowsRequests)
        body["allows_requests"] = *changes.allowsRequests;
    if (changes.processDocumentId) {
        body["process_document_id"] =
            changes.processDocumentId->isEmpty() ? Json(nullptr) : Json(*changes.processDocumentId);
    }
    return body;
}

QCoro::Task<QList<AgentTrigger>> AgentTaskService::listTriggers(std::optional<QString> teamId)
{
    Query query;
    if (teamId)
        query.append({QStringLiteral("team_id"), *teamId});
    const Json answer =
        co_await agentTaskAnswerObject(co_await send("GET", kAgentTasksBase + QStringLiteral("/triggers"), query),
                                       "listTriggers");
    QList<AgentTrigger> triggers;
    for (const Json& element : agentTaskAnswerList(answer, "triggers"))
        triggers.append(AgentTrigger::fromJson(element));
    co_return triggers;
}

QCoro::Task<AgentTrigger> AgentTaskService::createTrigger(NewAgentTrigger values)
{
    const QByteArray body = toJsonBytes(createTriggerBody(values));
    const Json answer = co_await agentTaskAnswerObject(
        co_await send("POST", kAgentTasksBase + QStringLiteral("/triggers"), {}, body), "createTrigger");
    const auto created = answer.find("trigger");
    if (created == answer.end() || !created->is_object())
        throw RecordFormatError("createTrigger: the answer has no \"trigger\" object");
    co_return AgentTrigger::fromJson(*created);
}

QCoro::Task<void> AgentTaskService::updateTrigger(QString triggerId, AgentTriggerChanges changes)
{
    co_await send("PATCH", agentTaskTriggerPath(triggerId), {}, toJsonBytes(updateTriggerBody(changes)));
}

QCoro::Task<void> AgentTaskService::deleteTrigger(QString triggerId)
{
    co_await send("DELETE", agentTaskTriggerPath(triggerId));
}

QCoro::Task<void> AgentTaskService::runTrigger(QString triggerId)
{
    co_await send("POST", agentTaskTriggerPath(triggerId, QStringLiteral("/run")));
}

QCoro::Task<WebhookSecret> AgentTaskService::rotateWebhookSecret(QString triggerId)
{
    const Json answer = co_await agentTaskAnswerObject(
        co_await send("POST", agentTaskTriggerPath(triggerId, QStringLiteral("/webhook-secret"))),
        "rotateWebhookSecret");
    const auto url = answer.find("url");
    const auto token = answer.find("token");
    const auto version = answer.find("version");
    if (url == answer.end() || !url->is_string() || token == answer.end() || !token->is_string()
        || version == answer.end() || !version->is_number_integer())
        throw RecordFormatError("rotateWebhookSecret: the answer lacks \"url\", \"token\" or \"version\"");
    co_return WebhookSecret{token->get<QString>(), url->get<QString>(), version->get<qint64>()};
}

QCoro::Task<void> AgentTaskService::disableWebhook(QString triggerId)
{
    co_await send("DELETE", agentTaskTriggerPath(triggerId, QStringLiteral("/webhook-secret")));
}

QCoro::Task<QList<AgentTask>> AgentTaskService::readTasks(Query query)
{
    const Json answer =
        co_await agentTaskAnswerObject(co_await send("GET", kAgentTasksBase + QStringLiteral("/tasks"), query),
                                       "listTasks");
    QList<AgentTask> tasks;
    for (const Json& element : agentTaskAnswerList(answer, "tasks"))
        tasks.append(AgentTask::fromJson(element));
    co_return tasks;
}

QCoro::Task<QList<AgentTask>> AgentTaskService::listTasks(QString owningTaskId, std::optional<QString> teamId)
{
    Query query;
    query.append({QStringLiteral("limit"), QString::number(kTaskListLimit)});
    if (teamId)
        query.append({QStringLiteral("team_id"), *teamId});
    query.append({QStringLiteral("owning_task_id"), owningTaskId});
    co_return co_await readTasks(std::move(query));
}

QCoro::Task<QList<AgentTask>> AgentTaskService::listWorkRuns(QString teamId)
{
    Query query;
    query.append({QStringLiteral("limit"), QString::number(kTaskListLimit)});
    query.append({QStringLiteral("team_id"), teamId});
    query.append({QStringLiteral("work_only"), QStringLiteral("true")});
    query.append({QStringLiteral("include_dismissed"), QStringLiteral("true")});
    co_return co_await readTasks(std::move(query));
}

QCoro::Task<Json> AgentTaskService::getTaskSummary(QString runId)
{
    const QByteArray body =
        co_await send("GET", kAgentTasksBase + QStringLiteral("/tasks/") + pathPart(runId) + QStringLiteral("/summary"));
    if (body.trimmed().isEmpty())
        co_return Json::object();
    co_return co_await agentTaskAnswerObject(body, "getTaskSummary");
}

} // namespace tolvik
