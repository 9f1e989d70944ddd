// Automations and the agent runs they start. Every automation and run is kept
// in the store's meta table: "agent-trigger:<id>" and "agent-run:<id>", with
// the id lists "agent-triggers" and "agent-runs" (oldest first). An alert
// token is kept only as its SHA-256 ("agent-trigger-secret:<id>").
#include "agent_task_routes.h"

#include "api_context.h"
#include "documents/document_records.h"
#include "event_hub.h"
#include "json_util.h"
#include "router.h"
#include "store.h"
#include "tasks/task_routes.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QPointer>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

QString agentTaskMetaKey(const QString& taskId)
{
    return QStringLiteral("agent-task:") + taskId;
}

std::optional<Json> agentStoredJson(Store& store, const QString& key)
{
    const std::optional<QString> stored = store.meta(key);
    return stored ? parseJson(stored->toUtf8()) : std::nullopt;
}

QStringList agentIdList(Store& store, const QString& key)
{
    QStringList ids;
    const std::optional<Json> list = agentStoredJson(store, key);
    if (list && list->is_array()) {
        for (const Json& id : *list) {
            if (id.is_string())
                ids.append(fromStd(id.get<std::string>()));
        }
    }
    return ids;
}

void agentPut(Store& store, const QString& listKey, const QString& prefix, const Json& record)
{
    const QString id = jsonString(record, "id");
    store.transaction([&] {
        QStringList ids = agentIdList(store, listKey);
        if (!ids.contains(id)) {
            ids.append(id);
            Json list = Json::array();
            for (const QString& each : ids)
                list.push_back(toStd(each));
            store.setMeta(listKey, QString::fromUtf8(dumpJson(list)));
        }
        store.setMeta(prefix + id, QString::fromUtf8(dumpJson(record)));
    });
}

QList<Json> agentAll(Store& store, const QString& listKey, const QString& prefix)
{
    QList<Json> records;
    for (const QString& id : agentIdList(store, listKey)) {
        const std::optional<Json> record = agentStoredJson(store, prefix + id);
        if (record && record->is_object())
            records.append(*record);
    }
    return records;
}

const QString kTriggerList = QStringLiteral("agent-triggers");
const QString kTriggerPrefix = QStringLiteral("agent-trigger:");
const QString kRunList = QStringLiteral("agent-runs");
const QString kRunPrefix = QStringLiteral("agent-run:");

QString agentNow()
{
    return isoFromMicros(nowMicros());
}

std::optional<Json> agentTriggerOf(ApiContext& context, const QString& id, const QString& userId)
{
    std::optional<Json> trigger = agentStoredJson(context.store, kTriggerPrefix + id);
    if (!trigger || !trigger->is_object() || jsonString(*trigger, "user_id") != userId)
        return std::nullopt;
    return trigger;
}

HttpResponse agentTriggerNotFound()
{
    return HttpResponse::detailText(404, QStringLiteral("Automation not found"));
}

bool agentIsTextList(const Json& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_string(); });
}

// The fields a client may set, checked by type; a refusal text for the first wrong one.
std::optional<QString> agentApplyTriggerFields(Json& trigger, const RequestBody& body)
{
    struct Field
    {
        const char* key;
        bool (*valid)(const Json&);
    };
    const Field fields[] = {
        {"name", [](const Json& v) { return v.is_string() && !QString::fromStdString(v.get<std::string>()).trimmed().isEmpty(); }},
        {"prompt_template", [](const Json& v) { return v.is_string(); }},
        {"trigger_type", [](const Json& v) {
             if (!v.is_string())
                 return false;
             const std::string type = v.get<std::string>();
             return type == "cron" || type == "interval" || type == "event" || type == "direct";
         }},
        {"cron_expression", [](const Json& v) {
             return v.is_null() || (v.is_string() && QString::fromStdString(v.get<std::string>()).split(
                 QLatin1Char(' '), Qt::SkipEmptyParts).size() == 5);
         }},
        {"interval_seconds", [](const Json& v) { return v.is_null() || (v.is_number_integer() && v.get<qint64>() > 0); }},
        {"prefer_executor", [](const Json& v) { return v.is_string() && (v == "local" || v == "cloud"); }},
        {"is_active", [](const Json& v) { return v.is_boolean(); }},
        {"event_types", &agentIsTextList},
        {"tool_grants", &agentIsTextList},
        {"repo", [](const Json& v) { return v.is_null() || v.is_string(); }},
        {"allows_requests", [](const Json& v) { return v.is_boolean(); }},
        {"run_threads", [](const Json& v) { return v.is_boolean(); }},
        {"process_document_id", [](const Json& v) { return v.is_null() || v.is_string(); }},
        {"owning_task_id", [](const Json& v) { return v.is_null() || v.is_string(); }},
        {"room_id", [](const Json& v) { return v.is_null() || v.is_string(); }},
        {"event_filter", [](const Json& v) { return v.is_object(); }},
        {"queue_priority", [](const Json& v) { return v.is_number_integer(); }},
        {"max_causation_depth", [](const Json& v) { return v.is_number_integer(); }},
    };
    for (const Field& field : fields) {
        const auto found = body.find(field.key);
        if (found == body.end())
            continue;
        if (!field.valid(*found))
            return QStringLiteral("Invalid value for ") + QString::fromLatin1(field.key);
        trigger[field.key] = *found;
    }
    const std::string type = trigger.value("trigger_type", std::string());
    if (type == "cron" && !trigger.value("cron_expression", Json()).is_string())
        return QStringLiteral("A schedule needs a cron expression");
    if (type == "interval" && !trigger.value("interval_seconds", Json()).is_number_integer())
        return QStringLiteral("An interval needs interval_seconds");
    return std::nullopt;
}

void agentPublishRun(ApiContext& context, const Json& run)
{
    Json data = Json::object();
    data["run_id"] = run.value("id", std::string());
    for (const char* key : {"user_id", "team_id", "status", "kind", "trigger_id", "owning_task_id", "room_id",
                            "agent_type", "error_message", "completed_at", "dismissed_at"}) {
        data[key] = run.value(key, Json());
    }
    const QString ownerId = jsonString(run, "user_id");
    context.hub.publishInbox(ownerId, QStringLiteral("agent.run"), QStringLiteral("agent_tasks"), data);
    // A task's run is followed on the task's page by everyone who may see the task.
    const QString taskId = jsonString(run, "owning_task_id");
    if (taskId.isEmpty())
        return;
    for (const UserRecord& user : context.store.users()) {
        if (user.id != ownerId && standInCanSeeTask(context.store, taskId, user.id))
            context.hub.publishInbox(user.id, QStringLiteral("agent.run"), QStringLiteral("agent_tasks"), data);
    }
}

// The room's first agent member answers a run there; without one the stand-in speaks as "Wendo"
// under the run owner's id.
std::pair<QString, QString> agentRunSpeaker(ApiContext& context, const QString& roomId, const QString& ownerId)
{
    for (const QString& member : context.store.participants(roomId)) {
        const std::optional<UserRecord> user = context.store.userById(member);
        if (user && jsonString(user->metadata, "actor_kind") == QLatin1String("agent")) {
            const QString name = jsonString(user->metadata, "display_name");
            return {member, name.isEmpty() ? QStringLiteral("Wendo") : name};
        }
    }
    return {ownerId, QStringLiteral("Wendo")};
}

// A run that reports to a room posts its answer there: the agent's message under the automation's
// name, kept as the run's response; none for a run without a room or whose room is gone.
std::optional<Json> agentRunPostAnswer(ApiContext& context, const Json& run, const QString& text)
{
    const QString roomId = jsonString(run, "room_id");
    if (roomId.isEmpty() || !context.store.room(roomId))
        return std::nullopt;
    const auto [agentId, name] = agentRunSpeaker(context, roomId, jsonString(run, "user_id"));
    const qint64 now = nowMicros();
    const QString id = newUuid();
    const QString at = isoFromMicros(now);
    Json row{{"id", toStd(id)}, {"room_id", toStd(roomId)}, {"sender_id", toStd(agentId)},
             {"user_id", toStd(agentId)}, {"sender_name", toStd(name)}, {"message_type", "aiResponse"},
             {"actor_kind", "agent"}, {"content", toStd(text)}, {"generation_status", "complete"},
             {"ai_context", Json{{"agent", {{"v", 1}, {"run_id", run.value("id", std::string())},
                                            {"requester_user_id", run.value("user_id", std::string())}}}}},
             {"created_at", toStd(at)}, {"server_received_at", toStd(at)}, {"updated_at", toStd(at)},
             {"sender", Json{{"actor_id", toStd(agentId)}, {"kind", "agent"}, {"display_name", toStd(name)}}},
             {"is_deleted", false}, {"is_edited", false}, {"audience", "internal"}};
    const Json stored = context.store.insertMessage(roomId, row, agentId, id, now);
    for (const QString& member : context.store.participants(roomId))
        context.hub.publishInbox(member, QStringLiteral("chat.message"), roomScope(roomId), stored);
    return stored;
}

// Moves a run one step on (pending, running, completed) and publishes it.
void agentRunStep(ApiContext* context, QPointer<QObject> owner, QString runId)
{
    if (!owner)
        return;
    std::optional<Json> run = agentStoredJson(context->store, kRunPrefix + runId);
    if (!run || !run->is_object())
        return;
    const std::string status = run->value("status", std::string());
    if (status == "pending") {
        (*run)["status"] = "running";
        (*run)["started_at"] = toStd(agentNow());
        (*run)["claimed_at"] = toStd(agentNow());
        (*run)["heartbeat_at"] = toStd(agentNow());
    } else if (status == "running") {
        (*run)["status"] = "completed";
        (*run)["completed_at"] = toStd(agentNow());
        const std::string label = run->value("trigger_label", std::string());
        const std::string text = "Done: " + (label.empty() ? std::string("the run") : label);
        (*run)["result_text"] = text;
        Json result{{"summary", text}};
        if (const std::optional<Json> posted = agentRunPostAnswer(*context, *run, fromStd(text))) {
            (*run)["response_message_id"] = (*posted)["id"];
            result["room_id"] = (*run)["room_id"];
            result["message_id"] = (*posted)["id"];
        }
        (*run)["result_data"] = std::move(result);
    } else {
        return;
    }
    agentPut(context->store, kRunList, kRunPrefix, *run);
    agentPublishRun(*context, *run);
    if ((*run)["status"] == "running") {
        Scheduler::instance().singleShot(kAgentRunStepMs,
                                         [context, owner, runId] { agentRunStep(context, owner, runId); });
    }
}

Json agentStartRun(ApiContext& context, Json& trigger, const char* kind)
{
    const QString now = agentNow();
    const std::string executor = trigger.value("prefer_executor", std::string("local"));
    Json run{{"id", toStd(newUuid())},
             {"user_id", trigger.value("user_id", std::string())},
             {"agent_type", trigger.value("agent_type", std::string("wendo"))},
             {"prompt", trigger.value("prompt_template", std::string())},
             {"screen_context", trigger.value("screen_context", Json::object())},
             {"status", "pending"},
             {"executor", executor},
             {"timeout_seconds", 120},
             {"result_data", Json::object()},
             {"tool_executions", Json::array()},
             {"owning_task_id", trigger.value("owning_task_id", Json())},
             {"room_id", trigger.value("room_id", Json())},
             {"trigger_label", trigger.value("name", std::string())},
             {"trigger_id", trigger.value("id", std::string())},
             {"team_id", trigger.value("team_id", Json())},
             {"created_at", toStd(now)},
             {"kind", kind},
             {"is_read", false}};
    trigger["run_count"] = trigger.value("run_count", 0) + 1;
    trigger["last_triggered_at"] = toStd(now);
    agentPut(context.store, kTriggerList, kTriggerPrefix, trigger);
    agentPut(context.store, kRunList, kRunPrefix, run);
    agentPublishRun(context, run);
    ApiContext* shared = &context;
    QPointer<QObject> owner(context.owner);
    const QString runId = jsonString(run, "id");
    Scheduler::instance().singleShot(kAgentRunStepMs, [shared, owner, runId] { agentRunStep(shared, owner, runId); });
    return run;
}

QByteArray agentSecretHash(const QByteArray& token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

bool agentTrue(const HttpRequest& request, const QString& key)
{
    return request.queryValue(key).toLower() == QLatin1String("true");
}

// Runs that are not work: an interactive turn, or a chat turn no automation or task started.
bool agentIsWork(const Json& run)
{
    const QString kind = jsonString(run, "kind");
    if (kind == QLatin1String("interactive"))
        return false;
    if (kind == QLatin1String("chat_turn"))
        return !run.value("trigger_id", Json()).is_null() || !run.value("owning_task_id", Json()).is_null();
    return true;
}

void agentTriggerRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/agent-tasks/triggers"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const bool byTeam = request.hasQueryValue(QStringLiteral("team_id"));
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (byTeam && !documentRoutesMember(context.store, teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this workspace"));
        Json triggers = Json::array();
        for (const Json& trigger : agentAll(context.store, kTriggerList, kTriggerPrefix)) {
            const bool listed = byTeam ? jsonString(trigger, "team_id") == teamId
                                       : jsonString(trigger, "user_id") == user.userId;
            if (listed)
                triggers.push_back(trigger);
        }
        return HttpResponse::json(200, Json{{"triggers", triggers}});
    }));

    router.add("POST", QStringLiteral("/api/v1/agent-tasks/triggers"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto team = body->find("team_id");
        if (team != body->end() && !team->is_null()
            && (!team->is_string() || !documentRoutesMember(context.store, fromStd(team->get<std::string>()), user.userId)))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this workspace"));
        if (!body->contains("name") || !body->contains("trigger_type"))
            return HttpResponse::detailText(422, QStringLiteral("name and trigger_type are required"));
        const QString now = agentNow();
        Json trigger{{"id", toStd(newUuid())},
                     {"user_id", toStd(user.userId)},
                     {"name", ""},
                     {"description", Json()},
                     {"agent_type", hasString(*body, "agent_type") ? toStd(jsonString(*body, "agent_type")) : std::string("wendo")},
                     {"prompt_template", ""},
                     {"screen_context", Json::object()},
                     {"trigger_type", "interval"},
                     {"cron_expression", Json()},
                     {"interval_seconds", Json()},
                     {"prefer_executor", "local"},
                     {"team_id", team != body->end() ? *team : Json()},
                     {"owning_task_id", Json()},
                     {"room_id", Json()},
                     {"event_types", Json::array()},
                     {"is_active", true},
                     {"last_triggered_at", Json()},
                     {"run_count", 0},
                     {"run_threads", false},
                     {"tool_grants", Json::array()},
                     {"repo", Json()},
                     {"allows_requests", false},
                     {"process_document_id", Json()},
                     {"webhook_secret_version", 0},
                     {"created_at", toStd(now)},
                     {"updated_at", toStd(now)}};
        if (const std::optional<QString> wrong = agentApplyTriggerFields(trigger, *body))
            return HttpResponse::detailText(422, *wrong);
        agentPut(context.store, kTriggerList, kTriggerPrefix, trigger);
        return HttpResponse::json(201, Json{{"trigger", trigger}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/agent-tasks/triggers/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> trigger = agentTriggerOf(context, request.params.value(QStringLiteral("id")), user.userId);
        if (!trigger)
            return agentTriggerNotFound();
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (const std::optional<QString> wrong = agentApplyTriggerFields(*trigger, *body))
            return HttpResponse::detailText(422, *wrong);
        (*trigger)["updated_at"] = toStd(agentNow());
        agentPut(context.store, kTriggerList, kTriggerPrefix, *trigger);
        return HttpResponse::json(200, Json{{"trigger", *trigger}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/agent-tasks/triggers/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!agentTriggerOf(context, id, user.userId))
            return agentTriggerNotFound();
        context.store.transaction([&] {
            Json kept = Json::array();
            for (const QString& each : agentIdList(context.store, kTriggerList)) {
                if (each != id)
                    kept.push_back(toStd(each));
            }
            context.store.setMeta(kTriggerList, QString::fromUtf8(dumpJson(kept)));
            context.store.setMeta(kTriggerPrefix + id, QStringLiteral("null"));
            context.store.setMeta(QStringLiteral("agent-trigger-secret:") + id, QString());
        });
        return HttpResponse::json(200, Json{{"deleted", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/agent-tasks/triggers/{id}/run"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> trigger = agentTriggerOf(context, request.params.value(QStringLiteral("id")), user.userId);
        if (!trigger)
            return agentTriggerNotFound();
        return HttpResponse::json(202, Json{{"task", agentStartRun(context, *trigger, "automation")}});
    }));

    router.add("POST", QStringLiteral("/api/v1/agent-tasks/triggers/{id}/webhook-secret"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        std::optional<Json> trigger = agentTriggerOf(context, id, user.userId);
        if (!trigger)
            return agentTriggerNotFound();
        const QString token = randomToken(32);
        const qint64 version = trigger->value("webhook_secret_version", 0) + 1;
        (*trigger)["webhook_secret_version"] = version;
        (*trigger)["updated_at"] = toStd(agentNow());
        context.store.transaction([&] {
            agentPut(context.store, kTriggerList, kTriggerPrefix, *trigger);
            context.store.setMeta(QStringLiteral("agent-trigger-secret:") + id,
                                  QString::fromLatin1(agentSecretHash(token.toUtf8())));
        });
        const QString url = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"))
            + QStringLiteral("/api/v1/agent-tasks/hooks/") + id;
        return HttpResponse::json(200, Json{{"url", toStd(url)}, {"token", toStd(token)}, {"version", version}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/agent-tasks/triggers/{id}/webhook-secret"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        std::optional<Json> trigger = agentTriggerOf(context, id, user.userId);
        if (!trigger)
            return agentTriggerNotFound();
        (*trigger)["webhook_secret_version"] = 0;
        (*trigger)["updated_at"] = toStd(agentNow());
        context.store.transaction([&] {
            agentPut(context.store, kTriggerList, kTriggerPrefix, *trigger);
            context.store.setMeta(QStringLiteral("agent-trigger-secret:") + id, QString());
        });
        return HttpResponse::json(200, Json{{"disabled", true}});
    }));

    // An alert from outside: no session, only the automation's own token.
    router.add("POST", QStringLiteral("/api/v1/agent-tasks/hooks/{id}"), [&context](const HttpRequest& request) {
        const QString id = request.params.value(QStringLiteral("id"));
        std::optional<Json> trigger = agentStoredJson(context.store, kTriggerPrefix + id);
        const std::optional<QString> stored = context.store.meta(QStringLiteral("agent-trigger-secret:") + id);
        const QByteArray token = request.bearerToken();
        const bool allowed = trigger && trigger->is_object() && stored && !stored->isEmpty() && !token.isEmpty()
            && QCryptographicHash::hash(agentSecretHash(token), QCryptographicHash::Sha256)
                   == QCryptographicHash::hash(stored->toLatin1(), QCryptographicHash::Sha256);
        if (!allowed)
            return HttpResponse::detailText(401, QStringLiteral("Invalid alert token"));
        if (!trigger->value("is_active", true))
            return HttpResponse::detailText(409, QStringLiteral("This automation is switched off"));
        return HttpResponse::json(202, Json{{"task_id", agentStartRun(context, *trigger, "webhook").value("id", std::string())}});
    });
}

void agentRunRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/agent-tasks/tasks"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const int limit = queryInt(request, QStringLiteral("limit"), 50, 1, 500);
        const bool byTeam = request.hasQueryValue(QStringLiteral("team_id"));
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        const bool byTask = request.hasQueryValue(QStringLiteral("owning_task_id"));
        const QString taskId = request.queryValue(QStringLiteral("owning_task_id"));
        const bool workOnly = agentTrue(request, QStringLiteral("work_only"));
        const bool withDismissed = agentTrue(request, QStringLiteral("include_dismissed"));
        QList<Json> runs = agentAll(context.store, kRunList, kRunPrefix);
        std::reverse(runs.begin(), runs.end());
        Json listed = Json::array();
        for (const Json& run : runs) {
            if (static_cast<int>(listed.size()) >= limit)
                break;
            // A task's runs are listed to everyone who may see the task; others only to their owner.
            const bool visible = jsonString(run, "user_id") == user.userId
                || (byTask && !taskId.isEmpty() && standInCanSeeTask(context.store, taskId, user.userId));
            if (!visible || (byTeam && jsonString(run, "team_id") != teamId)
                || (byTask && jsonString(run, "owning_task_id") != taskId) || (workOnly && !agentIsWork(run))
                || (!withDismissed && !run.value("dismissed_at", Json()).is_null()))
                continue;
            listed.push_back(run);
        }
        return HttpResponse::json(200, Json{{"tasks", listed}});
    }));

    router.add("GET", QStringLiteral("/api/v1/agent-tasks/tasks/{task}/summary"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.params.value(QStringLiteral("task"));
        const std::optional<Json> entry = agentStoredJson(context.store, agentTaskMetaKey(taskId));
        if (entry && entry->is_object() && jsonString(*entry, "owner") == user.userId)
            return HttpResponse::json(200, entry->value("summary", Json::object()));
        const std::optional<Json> run = agentStoredJson(context.store, kRunPrefix + taskId);
        if (run && run->is_object() && jsonString(*run, "user_id") == user.userId)
            return HttpResponse::json(200, *run);
        return HttpResponse::detailText(404, QStringLiteral("Agent task not found"));
    }));
}

} // namespace

void standInPutAgentTaskSummary(Store& store, EventHub& hub, const QString& ownerId, const Json& summary)
{
    const QString taskId = jsonString(summary, "id");
    const Json entry{{"owner", ownerId.toStdString()}, {"summary", summary}};
    store.setMeta(agentTaskMetaKey(taskId), QString::fromStdString(entry.dump()));
    hub.publishInbox(ownerId, QStringLiteral("agent.run"), QStringLiteral("agent_tasks"),
                     Json{{"run_id", taskId.toStdString()}, {"status", summary.value("status", Json())}});
}

void standInPutAgentRun(Store& store, const Json& run)
{
    agentPut(store, kRunList, kRunPrefix, run);
}

void registerAgentTaskRoutes(Router& router, ApiContext& context)
{
    agentTriggerRoutes(router, context);
    agentRunRoutes(router, context);
}

} // namespace tolvik::devbackend
