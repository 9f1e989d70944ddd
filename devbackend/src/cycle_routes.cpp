// The least of the cycles API the task rows and the cycle picker use:
//   GET    /api/v1/cycles/?team_id=              -> {"data": the team's cycles} (403 unless a member)
//   GET    /api/v1/cycles/settings?team_id=      -> {"data": {"enabled"}} (on unless a test switched it off)
//   POST   /api/v1/cycles/{id}/tasks             {"task_ids"} -> {"data": {"cycle_id","task_ids"}}
//   DELETE /api/v1/cycles/{id}/tasks/{task}      -> {"data": {"cycle_id","task_ids"}}
// Cycles are seeded by tests (standInPutCycle); a move sets or clears the stored tasks' "cycle_id".
#include "api_context.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString cycleRoutesListKey(const QString& teamId)
{
    return QStringLiteral("cycles:") + teamId;
}

QString cycleRoutesSettingsKey(const QString& teamId)
{
    return QStringLiteral("cycle_settings:") + teamId;
}

// The cycle of that id with its team, when the caller is a member of that team.
std::optional<Json> cycleRoutesReadable(Store& store, const QString& cycleId, const QString& userId)
{
    const Json index = store.metaJson(QStringLiteral("cycle_teams"), Json::object());
    const auto team = index.find(toStd(cycleId));
    if (team == index.end() || !team->is_string() || !store.isTeamMember(fromStd(team->get<std::string>()), userId))
        return std::nullopt;
    for (const Json& cycle : store.metaJson(cycleRoutesListKey(fromStd(team->get<std::string>())), Json::array())) {
        if (jsonString(cycle, "id") == cycleId)
            return cycle;
    }
    return std::nullopt;
}

void cycleRoutesSetTaskCycle(Store& store, const QString& taskId, const Json& cycleId)
{
    std::optional<Json> row = standInTaskRow(store, taskId);
    if (!row)
        return;
    (*row)["cycle_id"] = cycleId;
    standInPutTask(store, *row);
}

} // namespace

void standInPutCycle(Store& store, const Json& cycle)
{
    const QString teamId = jsonString(cycle, "team_id");
    Json kept = Json::array();
    for (const Json& known : store.metaJson(cycleRoutesListKey(teamId), Json::array())) {
        if (jsonString(known, "id") != jsonString(cycle, "id"))
            kept.push_back(known);
    }
    kept.push_back(cycle);
    store.setMetaJson(cycleRoutesListKey(teamId), kept);
    Json index = store.metaJson(QStringLiteral("cycle_teams"), Json::object());
    index[toStd(jsonString(cycle, "id"))] = toStd(teamId);
    store.setMetaJson(QStringLiteral("cycle_teams"), index);
}

void standInSetCyclesEnabled(Store& store, const QString& teamId, bool enabled)
{
    store.setMetaJson(cycleRoutesSettingsKey(teamId), Json{{"enabled", enabled}});
}

void registerCycleRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/cycles/"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty() || !store.isTeamMember(teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        return HttpResponse::json(200, Json{{"data", store.metaJson(cycleRoutesListKey(teamId), Json::array())}});
    }));

    router.add("GET", QStringLiteral("/api/v1/cycles/settings"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty() || !store.isTeamMember(teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        return HttpResponse::json(200, Json{{"data", store.metaJson(cycleRoutesSettingsKey(teamId), Json{{"enabled", true}})}});
    }));

    router.add("POST", QStringLiteral("/api/v1/cycles/{id}/tasks"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString cycleId = request.params.value(QStringLiteral("id"));
        if (!cycleRoutesReadable(store, cycleId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Cycle not found"));
        const auto ids = body->find("task_ids");
        if (ids == body->end() || !ids->is_array())
            return HttpResponse::detailText(422, QStringLiteral("task_ids must be a list"));
        for (const Json& id : *ids) {
            if (id.is_string())
                cycleRoutesSetTaskCycle(store, fromStd(id.get<std::string>()), Json(toStd(cycleId)));
        }
        return HttpResponse::json(200, Json{{"data", {{"cycle_id", toStd(cycleId)}, {"task_ids", *ids}}}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/cycles/{id}/tasks/{task}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString cycleId = request.params.value(QStringLiteral("id"));
        if (!cycleRoutesReadable(store, cycleId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Cycle not found"));
        const QString taskId = request.params.value(QStringLiteral("task"));
        const std::optional<Json> row = standInTaskRow(store, taskId);
        if (row && jsonString(*row, "cycle_id") == cycleId)
            cycleRoutesSetTaskCycle(store, taskId, Json());
        return HttpResponse::json(200, Json{{"data", {{"cycle_id", toStd(cycleId)}, {"task_ids", Json::array({toStd(taskId)})}}}});
    }));
}

} // namespace tolvik::devbackend
