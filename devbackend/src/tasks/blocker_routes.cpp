#include "blocker_routes.h"

#include "api_context.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString blockerRoutesKey(const QString& taskId)
{
    return QStringLiteral("task_blockers:") + taskId;
}

QString blockerRoutesAnswerKey(const QString& userId, const QString& key)
{
    return QStringLiteral("task_blocker_answers:") + userId + QLatin1Char(':') + key;
}

// Every blocker the task ever had, open and cleared, oldest first; null before the first.
Json blockerRoutesAll(Store& store, const QString& taskId)
{
    return store.metaJson(blockerRoutesKey(taskId), Json());
}

Json blockerRoutesOpen(const Json& all)
{
    Json open = Json::array();
    if (!all.is_array())
        return open;
    for (const Json& blocker : all)
        if (!blocker.contains("cleared_at"))
            open.push_back(blocker);
    return open;
}

HttpResponse blockerRoutesNotFound()
{
    return HttpResponse::detailText(404, QStringLiteral("Blocker not found"));
}

// The task the caller may change the blockers of, or the refusal: a private task they may not read
// is as missing, one they only read (a view grant) is refused.
std::optional<Json> blockerRoutesTask(Store& store, const QString& taskId, const QString& userId,
                                      HttpResponse* refusal)
{
    const std::optional<Json> row = standInTaskRow(store, taskId);
    const bool reads = row && standInCanSeeTask(store, taskId, userId);
    if (!row || (!reads && standInTaskIsPrivate(*row))) {
        *refusal = HttpResponse::detailText(404, QStringLiteral("Task not found"));
        return std::nullopt;
    }
    if (!reads) {
        *refusal = HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("You can't see this task"),
                                           Json::object());
        return std::nullopt;
    }
    if (!standInCanWriteTask(store, taskId, userId)) {
        *refusal = HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("You can't edit this task"),
                                           Json::object());
        return std::nullopt;
    }
    return row;
}

// The blocker as `viewerId` reads it: a waited-on task they may not read is left out of its refs.
Json blockerRoutesSeenBy(Store& store, Json blocker, const QString& viewerId)
{
    const auto refs = blocker.find("refs");
    if (refs == blocker.end() || !refs->is_array())
        return blocker;
    Json kept = Json::array();
    for (const Json& ref : *refs) {
        if (ref.is_object() && jsonString(ref, "kind") == QLatin1String("task")
            && !standInCanSeeTask(store, jsonString(ref, "id"), viewerId))
            continue;
        kept.push_back(ref);
    }
    *refs = std::move(kept);
    return blocker;
}

Json blockerRoutesAnswer(const Json& blocker, const Json& all)
{
    return Json{{"blocker", blocker}, {"is_blocked", !blockerRoutesOpen(all).empty()}};
}

// The references of a new blocker: those sent that name a kind, each waited on.
Json blockerRoutesRefs(const RequestBody& body)
{
    Json refs = Json::array();
    const auto sent = body.find("refs");
    if (sent == body.end() || !sent->is_array())
        return refs;
    for (const Json& ref : *sent) {
        if (!ref.is_object() || jsonString(ref, "kind").isEmpty())
            continue;
        Json kept = Json::object();
        for (const char* key : {"kind", "id", "title", "url", "email"})
            if (hasString(ref, key))
                kept[key] = ref[key];
        kept["rel"] = "waits_on";
        refs.push_back(std::move(kept));
    }
    return refs;
}

Json blockerRoutesTaskRef(const Json& task)
{
    Json ref = Json{{"kind", "task"}, {"id", task["id"]}, {"rel", "waits_on"}};
    if (hasString(task, "title") && !jsonString(task, "title").isEmpty())
        ref["title"] = task["title"];
    if (hasString(task, "status"))
        ref["status"] = task["status"];
    return ref;
}

} // namespace

void standInWithBlockers(Store& store, Json& row, const QString& viewerId)
{
    const Json all = blockerRoutesAll(store, jsonString(row, "id"));
    if (!all.is_array())
        return;
    Json open = Json::array();
    for (const Json& blocker : blockerRoutesOpen(all))
        open.push_back(blockerRoutesSeenBy(store, blocker, viewerId));
    row["is_blocked"] = !open.empty();
    row["blockers"] = std::move(open);
}

void registerBlockerRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;
    const QString base = QStringLiteral("/api/v1/tasks/{id}/blockers");

    router.add("POST", base, withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString taskId = request.params.value(QStringLiteral("id"));
        const std::optional<Json> task = blockerRoutesTask(store, taskId, user.userId, &refusal);
        if (!task)
            return refusal;
        const auto reason = body->find("reason");
        if (reason == body->end() || !reason->is_string())
            return HttpResponse::fieldIssue(422, QStringLiteral("reason"), QStringLiteral("Reason must be text"),
                                            QStringLiteral("string_type"));
        const QString key = jsonString(*body, "idempotency_key");
        if (!key.isEmpty()) {
            const Json earlier = store.metaJson(blockerRoutesAnswerKey(user.userId, key), Json());
            if (earlier.is_object())
                return HttpResponse::json(200, earlier);
        }
        Json refs = blockerRoutesRefs(*body);
        bool waitsOnTask = false;
        if (const QString waited = jsonString(*body, "waits_on_task_id"); !waited.isEmpty()) {
            waitsOnTask = true;
            // A task the caller cannot see is waited on without a reference to it.
            if (standInCanSeeTask(store, waited, user.userId))
                if (const std::optional<Json> waitedRow = standInTaskRow(store, waited))
                    refs.insert(refs.begin(), blockerRoutesTaskRef(*waitedRow));
        }
        Json blocker = Json{{"id", toStd(newUuid())},
                            {"task_id", toStd(taskId)},
                            {"reason", (*reason).get<std::string>()},
                            {"refs", std::move(refs)},
                            {"waits_on_task", waitsOnTask},
                            {"can_edit", true},
                            {"reminders_sent", 0},
                            {"created_by", toStd(user.userId)},
                            {"created_at", toStd(isoFromMicros(nowMicros()))}};
        if (!jsonString(*task, "title").isEmpty())
            blocker["task_title"] = (*task)["title"];
        Json all = blockerRoutesAll(store, taskId);
        if (!all.is_array())
            all = Json::array();
        all.push_back(blocker);
        store.setMetaJson(blockerRoutesKey(taskId), all);
        const Json answer = blockerRoutesAnswer(blocker, all);
        if (!key.isEmpty())
            store.setMetaJson(blockerRoutesAnswerKey(user.userId, key), answer);
        return HttpResponse::json(201, answer);
    }));

    router.add("POST", base + QStringLiteral("/{blocker}/clear"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString taskId = request.params.value(QStringLiteral("id"));
        if (!blockerRoutesTask(store, taskId, user.userId, &refusal))
            return refusal;
        const std::string blockerId = toStd(request.params.value(QStringLiteral("blocker")));
        Json all = blockerRoutesAll(store, taskId);
        if (!all.is_array())
            return blockerRoutesNotFound();
        for (Json& blocker : all) {
            if (blocker.value("id", std::string()) != blockerId)
                continue;
            if (!blocker.contains("cleared_at")) { // clearing twice keeps the first
                blocker["cleared_at"] = toStd(isoFromMicros(nowMicros()));
                if (hasString(*body, "note") && !jsonString(*body, "note").isEmpty())
                    blocker["note"] = (*body)["note"];
                store.setMetaJson(blockerRoutesKey(taskId), all);
            }
            const Json cleared = blocker;
            return HttpResponse::json(200, blockerRoutesAnswer(cleared, all));
        }
        return blockerRoutesNotFound();
    }));

    router.add("POST", base + QStringLiteral("/{blocker}/task"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString taskId = request.params.value(QStringLiteral("id"));
        const std::optional<Json> task = blockerRoutesTask(store, taskId, user.userId, &refusal);
        if (!task)
            return refusal;
        const std::string blockerId = toStd(request.params.value(QStringLiteral("blocker")));
        Json all = blockerRoutesAll(store, taskId);
        if (!all.is_array())
            return blockerRoutesNotFound();
        for (Json& blocker : all) {
            if (blocker.value("id", std::string()) != blockerId || blocker.contains("cleared_at"))
                continue;
            const QString reason = jsonString(blocker, "reason").trimmed();
            Json row = Json{{"id", toStd(newUuid())},
                            {"title", toStd(reason.isEmpty() ? QStringLiteral("Untitled task") : reason)},
                            {"status", "todo"},
                            {"created_by", toStd(user.userId)},
                            {"user_id", toStd(user.userId)},
                            {"task_assignments", Json::array()}};
            if (!jsonString(*task, "team_id").isEmpty())
                row["team_id"] = (*task)["team_id"];
            row = standInPutTask(store, std::move(row));
            standInPublishTaskChange(context, std::nullopt, row, QStringLiteral("created"), user.userId);
            Json refs = blocker.value("refs", Json::array());
            refs.insert(refs.begin(), blockerRoutesTaskRef(row));
            blocker["refs"] = std::move(refs);
            blocker["waits_on_task"] = true;
            store.setMetaJson(blockerRoutesKey(taskId), all);
            return HttpResponse::json(200, Json{{"task", standInTaskWire(store, row, user.userId)}, {"blocker", blocker}});
        }
        return blockerRoutesNotFound();
    }));
}

} // namespace tolvik::devbackend
