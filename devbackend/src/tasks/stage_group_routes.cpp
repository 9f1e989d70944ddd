// A workspace's pipelines of stages and each task's place in them:
//   GET  /api/v1/stage-groups?team_id=          {"groups": [group...]} in the order defined
//   POST /api/v1/stage-groups                   {"key","team_id","name","stages","terminal_stages","update",
//                                               "applies_to"} -> {"group": saved}
//   GET  /api/v1/stages/task/{id}               {"stages": [subject stage...]}
//   GET  /api/v1/stages/task/{id}/history       ?limit (1..100, 20)&cursor -> {"items", "next_cursor"}, newest first
//   POST /api/v1/stages                         {"subject_type": "task"|"document","subject_id","group","stage",
//                                               "team_id"?} -> {"from_stage", "status"}; entering a terminal
//                                               stage marks a task done; every task move tells
//                                               "tasks.changed" to all who see the task; a
//                                               document has no status (null)
//   GET  /api/v1/gates/state                    ?subject_type&subject_id&group&team_id -> {"verdict","holding","gates"}
//   POST /api/v1/gates/decide                   {"subject_id","group","gate","state","evidence",...} -> {}
//   POST /api/v1/gates/install                  {"subject_id","group","gates": [{"key","kind"}],...} -> {}
//   GET  /api/v1/release/card?task_id=          {"card": {...}}: the task's place in "release"
//   GET  /api/v1/stage-groups/{key}/board       ?team_id&stage&limit (1..100, 30)&parent_id&mine&cursor
//                                               -> {"items": [{"subject_type","subject_id","stage","is_terminal"}],
//                                               "next_cursor"}: tasks (a trashed one keeps its place until
//                                               it is purged; the batch read leaves it out), then documents
// "update" true replaces the group of that key (404 when there is none); false creates one (409
// when the key is taken); stage objects keep the entries they are sent with. Members read; guests
// and outsiders get 403 "forbidden" on a define, outsiders on a read. A task's stages, gates and
// card read for whoever may read the task (a share grant included; 404 otherwise); a move or a gate
// change needs the right to change it (403 for one the caller only reads).
#include "stage_routes.h"

#include "api_context.h"
#include "chat/chat_service.h"
#include "documents/document_records.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QDateTime>

namespace tolvik::devbackend {

namespace {

constexpr int kStageRoutesHistoryPage = 20;
constexpr int kStageRoutesBoardPage = 30;

QString stageGroupRoutesKey(const QString& teamId)
{
    return QStringLiteral("stage_groups:team:") + teamId;
}

QString stageRoutesPlacesKey(const QString& taskId)
{
    return QStringLiteral("task_stages:") + taskId;
}

QString stageRoutesDocumentPlacesKey(const QString& documentId)
{
    return QStringLiteral("document_stages:") + documentId;
}


QString stageRoutesHistoryKey(const QString& taskId)
{
    return QStringLiteral("stage_history:") + taskId;
}

QString stageRoutesGatesKey(const QString& taskId, const QString& groupKey)
{
    return QStringLiteral("gates:") + taskId + QLatin1Char(':') + groupKey;
}

QString stageRoutesNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// A document's place in each pipeline (no history, no status); the stage it left.
QString stageRoutesPlaceDocument(Store& store, const QString& documentId, const QString& teamId,
                                 const QString& groupKey, const QString& stage)
{
    Json places = store.metaJson(stageRoutesDocumentPlacesKey(documentId), Json::object());
    if (!places.is_object())
        places = Json::object();
    const QString from = jsonString(places.value(groupKey.toStdString(), Json::object()), "stage");
    places[groupKey.toStdString()] =
        Json{{"stage", toStd(stage)}, {"team_id", toStd(teamId)}, {"entered_at", toStd(stageRoutesNow())}};
    store.setMetaJson(stageRoutesDocumentPlacesKey(documentId), places);
    return from;
}

HttpResponse stageGroupRoutesForbidden()
{
    return HttpResponse::detailForm(403, QStringLiteral("forbidden"),
                                    QStringLiteral("You can't change this workspace's pipelines"));
}

// A task move or gate change needs the right to change the task: 404 for one the caller may not
// read, 403 for one they only read.
std::optional<HttpResponse> stageRoutesRefuseTaskWrite(Store& store, const QString& taskId, const QString& userId)
{
    if (!standInCanSeeTask(store, taskId, userId))
        return HttpResponse::detailText(404, QStringLiteral("No such task"));
    if (!standInCanWriteTask(store, taskId, userId))
        return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You can't change this task"));
    return std::nullopt;
}

Json stageRoutesFindGroup(Store& store, const QString& teamId, const QString& groupKey)
{
    for (const Json& group : standInStageGroups(store, teamId)) {
        if (group.is_object() && jsonString(group, "key") == groupKey)
            return group;
    }
    return Json();
}

bool stageRoutesHasStage(const Json& group, const QString& stage)
{
    if (!group.is_object() || !group.contains("stages") || !group["stages"].is_array())
        return false;
    for (const Json& defined : group["stages"]) {
        if (defined.is_object() && jsonString(defined, "key") == stage)
            return true;
    }
    return false;
}

bool stageRoutesIsTerminal(const Json& group, const QString& stage)
{
    if (!group.is_object() || !group.contains("terminal_stages") || !group["terminal_stages"].is_array())
        return false;
    for (const Json& key : group["terminal_stages"]) {
        if (key.is_string() && QString::fromStdString(key.get<std::string>()) == stage)
            return true;
    }
    return false;
}

// A task's places by group key: {"stage", "team_id", "entered_at", "reached"}; an older bare stage text reads too.
Json stageRoutesPlaces(Store& store, const QString& taskId)
{
    Json places = store.metaJson(stageRoutesPlacesKey(taskId), Json::object());
    if (!places.is_object())
        return Json::object();
    for (auto it = places.begin(); it != places.end(); ++it) {
        if (it.value().is_string())
            it.value() = Json{{"stage", it.value()}, {"reached", Json::array({it.value()})}};
    }
    return places;
}

QString stageRoutesTaskTeam(Store& store, const QString& taskId)
{
    return jsonString(standInTaskRow(store, taskId).value_or(Json::object()), "team_id");
}

// Records the move and answers the stage left (empty when none).
QString stageRoutesMove(Store& store, const QString& taskId, const QString& teamId, const Json& group,
                        const QString& stage, const QString& reason)
{
    const QString groupKey = jsonString(group, "key");
    Json places = stageRoutesPlaces(store, taskId);
    Json place = places.value(groupKey.toStdString(), Json::object());
    const QString from = jsonString(place, "stage");
    Json reached = place.contains("reached") && place["reached"].is_array() ? place["reached"] : Json::array();
    if (std::find(reached.begin(), reached.end(), Json(toStd(stage))) == reached.end())
        reached.push_back(toStd(stage));
    const QString now = stageRoutesNow();
    places[groupKey.toStdString()] =
        Json{{"stage", toStd(stage)}, {"team_id", toStd(teamId)}, {"entered_at", toStd(now)}, {"reached", reached}};
    store.setMetaJson(stageRoutesPlacesKey(taskId), places);
    Json history = store.metaJson(stageRoutesHistoryKey(taskId), Json::array());
    if (!history.is_array())
        history = Json::array();
    history.insert(history.begin(), Json{{"id", toStd(newUuid())},
                                         {"group_id", group.value("id", Json(""))},
                                         {"from_stage", from.isEmpty() ? Json() : Json(toStd(from))},
                                         {"to_stage", toStd(stage)},
                                         {"changed_at", toStd(now)},
                                         {"reason", reason.isEmpty() ? Json() : Json(toStd(reason))}});
    store.setMetaJson(stageRoutesHistoryKey(taskId), history);
    return from;
}

// The subject stage the client reads: the whole group, reached stages in pipeline order.
Json stageRoutesSubjectStage(const Json& group, const Json& place)
{
    Json reached = Json::array();
    const Json given = place.value("reached", Json::array());
    for (const Json& defined : group.value("stages", Json::array())) {
        if (defined.is_object() && defined.contains("key") && std::find(given.begin(), given.end(), defined["key"]) != given.end())
            reached.push_back(defined["key"]);
    }
    const QString stage = jsonString(place, "stage");
    return Json{{"group", group},
                {"stage", toStd(stage)},
                {"entered_at", place.value("entered_at", Json())},
                {"is_terminal", stageRoutesIsTerminal(group, stage)},
                {"reached_stages", reached}};
}

int stageRoutesLimit(const HttpRequest& request, int fallback)
{
    bool ok = false;
    const int limit = request.queryValue(QStringLiteral("limit")).toInt(&ok);
    return ok && limit >= 1 && limit <= 100 ? limit : fallback;
}

int stageRoutesOffset(const HttpRequest& request)
{
    bool ok = false;
    const int offset = request.queryValue(QStringLiteral("cursor")).toInt(&ok);
    return ok && offset > 0 ? offset : 0;
}

bool stageRoutesIsMine(const Json& row, const QString& userId)
{
    if (jsonString(row, "created_by") == userId || jsonString(row, "user_id") == userId)
        return true;
    const auto assignments = row.find("task_assignments");
    if (assignments == row.end() || !assignments->is_array())
        return false;
    for (const Json& a : *assignments) {
        if (a.is_object() && jsonString(a, "actor_id") == userId)
            return true;
    }
    return false;
}

Json stageRoutesGate(const Json& gates, const QString& key)
{
    for (const Json& gate : gates) {
        if (gate.is_object() && jsonString(gate, "gate_key") == key)
            return gate;
    }
    return Json();
}

} // namespace

Json standInStageGroups(Store& store, const QString& teamId)
{
    Json groups = store.metaJson(stageGroupRoutesKey(teamId), Json::array());
    return groups.is_array() ? groups : Json::array();
}

void standInSeedStagePipelines(Store& store, const QString& teamId)
{
    if (!standInStageGroups(store, teamId).empty())
        return;
    const auto stagesOf = [](std::initializer_list<std::pair<const char*, const char*>> stages) {
        Json list = Json::array();
        for (const auto& [key, name] : stages)
            list.push_back(Json{{"key", key}, {"name", name}});
        return list;
    };
    const Json release{{"id", toStd(newUuid())}, {"team_id", toStd(teamId)}, {"key", "release"}, {"name", "Release"},
                       {"applies_to", Json::array({"task"})},
                       {"stages", stagesOf({{"draft", "Draft"}, {"review", "Review"}, {"qa", "QA"}, {"shipped", "Shipped"}})},
                       {"terminal_stages", Json::array({"shipped"})}, {"is_system", true}};
    const Json delivery{{"id", toStd(newUuid())}, {"team_id", toStd(teamId)}, {"key", "delivery"}, {"name", "Delivery"},
                        {"applies_to", Json::array({"task"})},
                        {"stages", stagesOf({{"plan", "Plan"}, {"build", "Build"}, {"review", "Review"}, {"done", "Done"}})},
                        {"terminal_stages", Json::array({"done"})}, {"is_system", false}};
    store.setMetaJson(stageGroupRoutesKey(teamId), Json::array({release, delivery}));
}

void standInPlaceDocumentStage(Store& store, const QString& documentId, const QString& teamId,
                               const QString& groupKey, const QString& stage)
{
    if (stageRoutesHasStage(stageRoutesFindGroup(store, teamId, groupKey), stage))
        stageRoutesPlaceDocument(store, documentId, teamId, groupKey, stage);
}

void standInPlaceTaskStage(Store& store, const QString& taskId, const QString& teamId, const QString& groupKey,
                           const QString& stage)
{
    const Json group = stageRoutesFindGroup(store, teamId, groupKey);
    if (stageRoutesHasStage(group, stage))
        stageRoutesMove(store, taskId, teamId, group, stage, QString());
}

Json standInStageMovesAfterTaskWrite(Store& store, const Json& before, const Json& after)
{
    Json moves = Json::array();
    if (jsonString(after, "status") != QLatin1String("done") || jsonString(before, "status") == QLatin1String("done"))
        return moves;
    const QString taskId = jsonString(after, "id");
    const Json places = stageRoutesPlaces(store, taskId);
    for (auto it = places.begin(); it != places.end(); ++it) {
        const QString groupKey = QString::fromStdString(it.key());
        const QString teamId = jsonString(it.value(), "team_id").isEmpty() ? jsonString(after, "team_id")
                                                                           : jsonString(it.value(), "team_id");
        const Json group = stageRoutesFindGroup(store, teamId, groupKey);
        const QString from = jsonString(it.value(), "stage");
        if (!group.is_object() || from.isEmpty() || stageRoutesIsTerminal(group, from))
            continue;
        QString to;
        for (const Json& defined : group.value("stages", Json::array())) {
            const QString key = jsonString(defined, "key");
            if (stageRoutesIsTerminal(group, key)) {
                to = key;
                break;
            }
        }
        if (to.isEmpty())
            continue;
        // The history reads this reason to people, as the service words it.
        stageRoutesMove(store, taskId, teamId, group, to, QStringLiteral("The task was marked done"));
        moves.push_back(Json{{"task_id", toStd(taskId)}, {"title", after.value("title", Json(""))},
                             {"group", toStd(groupKey)}, {"from_stage", toStd(from)}, {"to_stage", toStd(to)}});
    }
    return moves;
}

void registerStageGroupRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/stage-groups"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("team_id is required"));
        if (!store.teamRole(teamId, user.userId))
            return stageGroupRoutesForbidden();
        return HttpResponse::json(200, Json{{"groups", standInStageGroups(store, teamId)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/stage-groups"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        const QString key = jsonString(*body, "key").trimmed();
        if (teamId.isEmpty() || key.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("key and team_id are required"));
        const std::optional<QString> role = store.teamRole(teamId, user.userId);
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
            Json kept = stage; // entries beside key and name stay with the stage
            kept["name"] = toStd(name.isEmpty() ? stageKey : name);
            cleanStages.push_back(std::move(kept));
        }
        const bool update = body->value("update", false) == true;
        Json groups = standInStageGroups(store, teamId);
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
        return HttpResponse::json(existing ? 200 : 201, Json{{"group", saved}});
    }));

    router.add("GET", QStringLiteral("/api/v1/stages/task/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.params.value(QStringLiteral("id"));
        if (!standInCanSeeTask(store, taskId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("No such task"));
        Json stages = Json::array();
        const Json places = stageRoutesPlaces(store, taskId);
        for (auto it = places.begin(); it != places.end(); ++it) {
            QString teamId = jsonString(it.value(), "team_id");
            if (teamId.isEmpty())
                teamId = stageRoutesTaskTeam(store, taskId);
            const Json group = stageRoutesFindGroup(store, teamId, QString::fromStdString(it.key()));
            if (group.is_object())
                stages.push_back(stageRoutesSubjectStage(group, it.value()));
        }
        return HttpResponse::json(200, Json{{"stages", stages}});
    }));

    router.add("GET", QStringLiteral("/api/v1/stages/task/{id}/history"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.params.value(QStringLiteral("id"));
        if (!standInCanSeeTask(store, taskId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("No such task"));
        const Json history = store.metaJson(stageRoutesHistoryKey(taskId), Json::array());
        const int offset = stageRoutesOffset(request);
        const int limit = stageRoutesLimit(request, kStageRoutesHistoryPage);
        Json items = Json::array();
        const int total = history.is_array() ? int(history.size()) : 0;
        for (int i = offset; i < total && i < offset + limit; ++i)
            items.push_back(history[size_t(i)]);
        const Json next = offset + limit < total ? Json(std::to_string(offset + limit)) : Json();
        return HttpResponse::json(200, Json{{"items", items}, {"next_cursor", next}});
    }));

    router.add("POST", QStringLiteral("/api/v1/stages"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString taskId = jsonString(*body, "subject_id");
        const QString groupKey = jsonString(*body, "group");
        const QString stage = jsonString(*body, "stage");
        const QString subjectType = jsonString(*body, "subject_type");
        if ((subjectType != QLatin1String("task") && subjectType != QLatin1String("document")) || taskId.isEmpty()
            || groupKey.isEmpty() || stage.isEmpty())
            return HttpResponse::detailText(
                422, QStringLiteral("subject_type task or document, subject_id, group and stage are required"));
        if (subjectType == QLatin1String("document")) {
            const std::optional<Json> document = entityRoutesDocument(store, taskId, user.userId);
            if (!document)
                return HttpResponse::detailText(404, QStringLiteral("No such document"));
            QString teamId = jsonString(*body, "team_id");
            if (teamId.isEmpty())
                teamId = jsonString(*document, "team_id");
            const std::optional<QString> role = store.teamRole(teamId, user.userId);
            if (!teamId.isEmpty() && (!role || *role == QLatin1String("guest")))
                return stageGroupRoutesForbidden();
            if (!stageRoutesHasStage(stageRoutesFindGroup(store, teamId, groupKey), stage))
                return HttpResponse::detailText(422, QStringLiteral("No such stage in this pipeline"));
            const QString from = stageRoutesPlaceDocument(store, taskId, teamId, groupKey, stage);
            return HttpResponse::json(
                200, Json{{"from_stage", from.isEmpty() ? Json() : Json(toStd(from))}, {"status", Json()}});
        }
        if (const std::optional<HttpResponse> refused = stageRoutesRefuseTaskWrite(store, taskId, user.userId))
            return *refused;
        // The pipeline of the named workspace, else of the task's own.
        QString teamId = jsonString(*body, "team_id");
        Json row = standInTaskRow(store, taskId).value_or(Json::object());
        if (teamId.isEmpty())
            teamId = jsonString(row, "team_id");
        const std::optional<QString> role = store.teamRole(teamId, user.userId);
        if (!teamId.isEmpty() && (!role || *role == QLatin1String("guest")))
            return stageGroupRoutesForbidden();
        const Json group = stageRoutesFindGroup(store, teamId, groupKey);
        if (!stageRoutesHasStage(group, stage))
            return HttpResponse::detailText(422, QStringLiteral("No such stage in this pipeline"));
        const QString from = stageRoutesMove(store, taskId, teamId, group, stage, QString());
        // The backend derives the status from the pipeline's end.
        if (stageRoutesIsTerminal(group, stage) && jsonString(row, "status") != QLatin1String("done")) {
            const Json before = row;
            row["status"] = "done";
            row = standInSaveTaskChange(context, before, row, user.userId);
        } else if (from != stage && !row.empty()) {
            // The row is unchanged, yet every client of everyone who sees the task (the mover's
            // other ones too) is told, so boards and task pages follow the move.
            standInPublishTaskChange(context, row, row, QStringLiteral("updated"), user.userId);
        }
        return HttpResponse::json(200, Json{{"from_stage", from.isEmpty() ? Json() : Json(toStd(from))},
                                            {"status", row.contains("status") ? row["status"] : Json()}});
    }));

    router.add("GET", QStringLiteral("/api/v1/gates/state"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.queryValue(QStringLiteral("subject_id"));
        const QString groupKey = request.queryValue(QStringLiteral("group"));
        if (!standInCanSeeTask(store, taskId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("No such task"));
        Json gates = store.metaJson(stageRoutesGatesKey(taskId, groupKey), Json::array());
        // A veto holds the subject (holding: who vetoed); else a pending gate keeps it waiting
        // (holding: those gates); else it is clear, or ungated without any gate.
        Json vetoers = Json::array();
        Json pending = Json::array();
        for (const Json& gate : gates) {
            const QString state = jsonString(gate, "state");
            if (state == QLatin1String("vetoed")) {
                const QString by = jsonString(gate, "decided_by_name");
                vetoers.push_back(by.isEmpty() ? gate.value("gate_key", Json("")) : Json(toStd(by)));
            } else if (state == QLatin1String("pending")) {
                pending.push_back(gate.value("gate_key", Json("")));
            }
        }
        QString verdict = QStringLiteral("clear");
        Json holding = Json::array();
        if (!vetoers.empty()) {
            verdict = QStringLiteral("held");
            holding = vetoers;
        } else if (!pending.empty()) {
            verdict = QStringLiteral("waiting");
            holding = pending;
        } else if (gates.empty()) {
            verdict = QStringLiteral("ungated");
        }
        Json shown = Json::array();
        for (const Json& gate : gates)
            shown.push_back(Json{{"gate_key", gate.value("gate_key", Json(""))}, {"kind", gate.value("kind", Json(""))},
                                 {"state", gate.value("state", Json(""))}, {"decided_at", gate.value("decided_at", Json())}});
        return HttpResponse::json(200, Json{{"verdict", toStd(verdict)}, {"holding", holding}, {"gates", shown}});
    }));

    router.add("POST", QStringLiteral("/api/v1/gates/install"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString taskId = jsonString(*body, "subject_id");
        const QString groupKey = jsonString(*body, "group");
        if (const std::optional<HttpResponse> refused = stageRoutesRefuseTaskWrite(store, taskId, user.userId))
            return *refused;
        const auto given = body->find("gates");
        if (groupKey.isEmpty() || given == body->end() || !given->is_array())
            return HttpResponse::detailText(422, QStringLiteral("group and gates are required"));
        Json gates = store.metaJson(stageRoutesGatesKey(taskId, groupKey), Json::array());
        for (const Json& gate : *given) {
            const QString key = jsonString(gate, "key");
            if (key.isEmpty() || !stageRoutesGate(gates, key).is_null())
                continue;
            gates.push_back(Json{{"gate_key", toStd(key)}, {"kind", gate.value("kind", Json(""))}, {"state", "pending"},
                                 {"decided_at", Json()}});
        }
        store.setMetaJson(stageRoutesGatesKey(taskId, groupKey), gates);
        return HttpResponse::json(200, Json::object());
    }));

    router.add("POST", QStringLiteral("/api/v1/gates/decide"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString taskId = jsonString(*body, "subject_id");
        const QString groupKey = jsonString(*body, "group");
        const QString gateKey = jsonString(*body, "gate");
        const QString state = jsonString(*body, "state");
        if (const std::optional<HttpResponse> refused = stageRoutesRefuseTaskWrite(store, taskId, user.userId))
            return *refused;
        if (state != QLatin1String("waived") && state != QLatin1String("vetoed"))
            return HttpResponse::detailText(422, QStringLiteral("A decision is waived or vetoed"));
        Json gates = store.metaJson(stageRoutesGatesKey(taskId, groupKey), Json::array());
        bool found = false;
        for (Json& gate : gates) {
            if (gate.is_object() && jsonString(gate, "gate_key") == gateKey) {
                gate["state"] = toStd(state);
                gate["decided_at"] = toStd(stageRoutesNow());
                gate["evidence"] = body->value("evidence", Json::object());
                gate["decided_by_name"] = toStd(context.chat.displayName(user.userId));
                found = true;
            }
        }
        if (!found)
            return HttpResponse::detailText(404, QStringLiteral("No such gate"));
        store.setMetaJson(stageRoutesGatesKey(taskId, groupKey), gates);
        return HttpResponse::json(200, Json::object());
    }));

    router.add("GET", QStringLiteral("/api/v1/release/card"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.queryValue(QStringLiteral("task_id"));
        if (!standInCanSeeTask(store, taskId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("No such task"));
        const Json place = stageRoutesPlaces(store, taskId).value("release", Json());
        if (!place.is_object())
            return HttpResponse::json(200, Json{{"card", Json()}});
        QString teamId = jsonString(place, "team_id");
        if (teamId.isEmpty())
            teamId = stageRoutesTaskTeam(store, taskId);
        const Json group = stageRoutesFindGroup(store, teamId, QStringLiteral("release"));
        const QString stage = jsonString(place, "stage");
        QString now = stage;
        QString next;
        const Json stages = group.value("stages", Json::array());
        for (size_t i = 0; i < stages.size(); ++i) {
            if (jsonString(stages[i], "key") != stage)
                continue;
            now = jsonString(stages[i], "name");
            if (i + 1 < stages.size() && !stageRoutesIsTerminal(group, stage))
                next = jsonString(stages[i + 1], "name");
        }
        // A release card of the first version: held while a gate of the task's release is vetoed,
        // else the status that follows the task's place in the pipeline.
        QString status = stageRoutesIsTerminal(group, stage) ? QStringLiteral("in_production")
                                                             : QStringLiteral("reviewing");
        if (stage == QLatin1String("draft"))
            status = QStringLiteral("deploying");
        for (const Json& gate : store.metaJson(stageRoutesGatesKey(taskId, QStringLiteral("release")), Json::array()))
            if (jsonString(gate, "state") == QLatin1String("vetoed"))
                status = QStringLiteral("held");
        const QByteArray sha = QCryptographicHash::hash(taskId.toUtf8(), QCryptographicHash::Sha1).toHex();
        const Json taskRow = standInTaskRow(store, taskId).value_or(Json::object());
        return HttpResponse::json(
            200, Json{{"card", {{"v", 1}, {"sha", sha.toStdString()}, {"status", toStd(status)},
                                {"title", toStd(jsonString(taskRow, "title"))}, {"task_id", toStd(taskId)},
                                {"task_stage", toStd(stage)}, {"stage", toStd(stage)},
                                {"stages", Json::array({Json{{"key", "merged"}, {"state", "done"}}})},
                                {"now", toStd(now)}, {"next", toStd(next)},
                                {"is_terminal", stageRoutesIsTerminal(group, stage)}}}});
    }));

    router.add("GET", QStringLiteral("/api/v1/stage-groups/{key}/board"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString groupKey = request.params.value(QStringLiteral("key"));
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        const QString stage = request.queryValue(QStringLiteral("stage"));
        const QString parent = request.queryValue(QStringLiteral("parent_id"));
        const bool mine = request.queryValue(QStringLiteral("mine")) == QLatin1String("true");
        if (!teamId.isEmpty() && !store.teamRole(teamId, user.userId))
            return stageGroupRoutesForbidden();
        const int offset = stageRoutesOffset(request);
        const int limit = stageRoutesLimit(request, kStageRoutesBoardPage);
        Json items = Json::array();
        int matched = 0;
        bool more = false;
        for (const TaskRecord& task : store.tasks()) {
            const QString taskId = jsonString(task.row, "id");
            if (!standInCanSeeTask(store, taskId, user.userId))
                continue;
            const Json place = stageRoutesPlaces(store, taskId).value(groupKey.toStdString(), Json());
            if (!place.is_object() || jsonString(place, "stage") != stage)
                continue;
            const QString placeTeam = jsonString(place, "team_id").isEmpty() ? jsonString(task.row, "team_id")
                                                                             : jsonString(place, "team_id");
            if (!teamId.isEmpty() && placeTeam != teamId)
                continue;
            if (!parent.isEmpty()) {
                const Json parents = task.row.value("parent_ids", Json::array());
                if (std::find(parents.begin(), parents.end(), Json(toStd(parent))) == parents.end())
                    continue;
            }
            if (mine && !stageRoutesIsMine(task.row, user.userId))
                continue;
            if (matched++ < offset)
                continue;
            if (int(items.size()) == limit) {
                more = true;
                break;
            }
            const Json group = stageRoutesFindGroup(store, placeTeam, groupKey);
            items.push_back(Json{{"subject_type", "task"}, {"subject_id", toStd(taskId)}, {"stage", toStd(stage)},
                                 {"is_terminal", stageRoutesIsTerminal(group, stage)}});
        }
        // Documents placed in the pipeline follow the tasks (a parent or "mine" filter names tasks only).
        if (!more && parent.isEmpty() && !mine && !teamId.isEmpty()) {
            const Json group = stageRoutesFindGroup(store, teamId, groupKey);
            for (const Json& document : documentRoutesOfTeam(store, teamId)) {
                const QString documentId = jsonString(document, "id");
                const Json places = store.metaJson(stageRoutesDocumentPlacesKey(documentId), Json::object());
                const Json place = places.is_object() ? places.value(groupKey.toStdString(), Json()) : Json();
                if (!place.is_object() || jsonString(place, "stage") != stage || jsonString(place, "team_id") != teamId
                    || !documentRoutesCanRead(store, document, user.userId))
                    continue;
                if (matched++ < offset)
                    continue;
                if (int(items.size()) == limit) {
                    more = true;
                    break;
                }
                items.push_back(Json{{"subject_type", "document"}, {"subject_id", toStd(documentId)},
                                     {"stage", toStd(stage)}, {"is_terminal", stageRoutesIsTerminal(group, stage)}});
            }
        }
        return HttpResponse::json(200, Json{{"items", items},
                                            {"next_cursor", more ? Json(std::to_string(offset + limit)) : Json()}});
    }));
}

} // namespace tolvik::devbackend
