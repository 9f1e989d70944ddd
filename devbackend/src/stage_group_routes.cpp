// A workspace's pipelines of stages:
//   GET  /api/v1/stage-groups?team_id=   {"items": [group...]} in the order defined
//   POST /api/v1/stage-groups            {"key","team_id","name","stages","terminal_stages",
//                                        "update", "applies_to"} -> the saved group
//   POST /api/v1/stages                  {"subject_type": "task","subject_id","group","stage","team_id"?}
//                                        -> {"from_stage", "status"}: the task's place in the pipeline
// "update" true replaces the group of that key (404 when there is none); false
// creates one (409 when the key is taken). Members read; guests and outsiders
// get 403 "forbidden" on a define, outsiders on a read.
#include "api_context.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString stageGroupRoutesKey(const QString& teamId)
{
    return QStringLiteral("stage_groups:team:") + teamId;
}

std::optional<QString> stageGroupRoutesRole(Store& store, const QString& teamId, const QString& userId)
{
    return store.teamRole(teamId, userId);
}

HttpResponse stageGroupRoutesForbidden()
{
    return HttpResponse::detailForm(403, QStringLiteral("forbidden"),
                                    QStringLiteral("You can't change this workspace's pipelines"));
}

QString stageGroupRoutesTaskKey(const QString& taskId)
{
    return QStringLiteral("task_stages:") + taskId;
}

} // namespace

void registerStageGroupRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/stage-groups"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("team_id is required"));
        if (!stageGroupRoutesRole(store, teamId, user.userId))
            return stageGroupRoutesForbidden();
        return HttpResponse::json(200, Json{{"items", store.metaJson(stageGroupRoutesKey(teamId), Json::array())}});
    }));

    router.add("POST", QStringLiteral("/api/v1/stage-groups"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        const QString key = jsonString(*body, "key").trimmed();
        if (teamId.isEmpty() || key.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("key and team_id are required"));
        const std::optional<QString> role = stageGroupRoutesRole(store, teamId, user.userId);
        if (!role || *role == QLatin1String("guest"))
            return stageGroupRoutesForbidden();
        const auto stages = body->find("stages");
        if (stages == body->end() || !stages->is_array() || stages->empty())
            return HttpResponse::detailText(422, QStringLiteral("A pipeline needs at least one stage"));
        Json cleanStages = Json::array();
        for (const Json& stage : *stages) {
            const QString stageKey = stage.is_object() ? jsonString(stage, "key") : QString();
            if (stageKey.isEmpty())
                return HttpResponse::detailText(422, QStringLiteral("Every stage needs a key"));
            const QString name = jsonString(stage, "name");
            cleanStages.push_back(Json{{"key", toStd(stageKey)}, {"name", toStd(name.isEmpty() ? stageKey : name)}});
        }
        const bool update = body->value("update", false) == true;
        Json groups = store.metaJson(stageGroupRoutesKey(teamId), Json::array());
        if (!groups.is_array())
            groups = Json::array();
        Json* existing = nullptr;
        for (Json& group : groups) {
            if (group.is_object() && jsonString(group, "key") == key)
                existing = &group;
        }
        if (update && !existing)
            return HttpResponse::detailText(404, QStringLiteral("No pipeline with this key"));
        if (!update && existing)
            return HttpResponse::detailForm(409, QStringLiteral("conflict"), QStringLiteral("A pipeline with this key exists"));
        Json terminal = Json::array();
        if (const auto given = body->find("terminal_stages"); given != body->end() && given->is_array()) {
            for (const Json& stage : *given) {
                if (stage.is_string())
                    terminal.push_back(stage);
            }
        }
        Json saved = existing ? *existing
                              : Json{{"id", toStd(newUuid())}, {"team_id", toStd(teamId)}, {"key", toStd(key)},
                                     {"applies_to", Json::array({"task"})}, {"is_system", false}};
        if (!existing) {
            if (const auto applies = body->find("applies_to"); applies != body->end() && applies->is_array())
                saved["applies_to"] = *applies;
        }
        saved["name"] = toStd(jsonString(*body, "name"));
        saved["stages"] = std::move(cleanStages);
        saved["terminal_stages"] = std::move(terminal);
        if (existing)
            *existing = saved;
        else
            groups.push_back(saved);
        store.setMetaJson(stageGroupRoutesKey(teamId), groups);
        return HttpResponse::json(existing ? 200 : 201, saved);
    }));

    router.add("POST", QStringLiteral("/api/v1/stages"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString taskId = jsonString(*body, "subject_id");
        const QString groupKey = jsonString(*body, "group");
        const QString stage = jsonString(*body, "stage");
        if (jsonString(*body, "subject_type") != QLatin1String("task") || taskId.isEmpty() || groupKey.isEmpty()
            || stage.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("subject_type task, subject_id, group and stage are required"));
        if (!standInCanSeeTask(store, taskId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("No such task"));
        // The pipeline of the named workspace, else of the task's own.
        QString teamId = jsonString(*body, "team_id");
        const Json row = standInTaskRow(store, taskId).value_or(Json::object());
        if (teamId.isEmpty())
            teamId = jsonString(row, "team_id");
        const std::optional<QString> role = stageGroupRoutesRole(store, teamId, user.userId);
        if (!teamId.isEmpty() && (!role || *role == QLatin1String("guest")))
            return stageGroupRoutesForbidden();
        bool known = false;
        for (const Json& group : store.metaJson(stageGroupRoutesKey(teamId), Json::array())) {
            if (!group.is_object() || jsonString(group, "key") != groupKey || !group.contains("stages"))
                continue;
            for (const Json& defined : group["stages"])
                known = known || (defined.is_object() && jsonString(defined, "key") == stage);
        }
        if (!known)
            return HttpResponse::detailText(422, QStringLiteral("No such stage in this pipeline"));
        Json places = store.metaJson(stageGroupRoutesTaskKey(taskId), Json::object());
        if (!places.is_object())
            places = Json::object();
        const QString from = jsonString(places, groupKey.toStdString().c_str());
        places[groupKey.toStdString()] = toStd(stage);
        store.setMetaJson(stageGroupRoutesTaskKey(taskId), places);
        return HttpResponse::json(200, Json{{"from_stage", from.isEmpty() ? Json() : Json(toStd(from))},
                                            {"status", row.contains("status") ? row["status"] : Json()}});
    }));
}

} // namespace tolvik::devbackend
