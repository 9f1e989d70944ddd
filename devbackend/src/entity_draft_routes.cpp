#include "entity_draft_routes.h"

#include "api_context.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

namespace tolvik::devbackend {
namespace {

const QString kEntityDraftsMeta = QStringLiteral("entity_drafts");

Json entityDraftsAll(Store& store)
{
    Json all = store.metaJson(kEntityDraftsMeta, Json::object());
    return all.is_object() ? all : Json::object();
}

// Drafts of tasks follow the task's visibility; other entities' drafts are seen by everyone.
bool entityDraftVisible(Store& store, const Json& draft, const QString& userId)
{
    const QString entityId = jsonString(draft, "entity_id");
    if (!entityId.startsWith(QLatin1String("TASK_")))
        return true;
    return standInCanSeeTask(store, entityId.mid(5), userId);
}

} // namespace

void standInPutEntityDraft(Store& store, Json draft)
{
    if (!draft.contains("state"))
        draft["state"] = "draft";
    for (const char* key : {"changes", "snapshot"})
        if (!draft.contains(key) || !draft[key].is_object())
            draft[key] = Json::object();
    if (!draft.contains("room_id"))
        draft["room_id"] = "";
    Json all = entityDraftsAll(store);
    all[draft.value("id", std::string())] = draft;
    store.setMetaJson(kEntityDraftsMeta, all);
}

Json standInEntityDraft(Store& store, const QString& draftId)
{
    const Json all = entityDraftsAll(store);
    const auto found = all.find(draftId.toStdString());
    return found == all.end() ? Json() : *found;
}

void registerEntityDraftRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;
    router.add("GET", QStringLiteral("/api/v1/entities/drafts"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const std::string entityId = request.queryValue(QStringLiteral("entity_id")).toStdString();
        Json drafts = Json::array();
        const Json all = entityDraftsAll(store);
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it->value("entity_id", std::string()) == entityId && entityDraftVisible(store, *it, user.userId))
                drafts.push_back(*it);
        }
        return HttpResponse::json(200, Json{{"data", Json{{"drafts", std::move(drafts)}}}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/entities/drafts/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        Json draft = standInEntityDraft(store, id);
        if (!draft.is_object() || !entityDraftVisible(store, draft, user.userId))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Draft not found"),
                                           Json::object());
        if (draft.value("state", std::string()) != "draft")
            return HttpResponse::errorForm(409, QStringLiteral("draft_closed"),
                                           QStringLiteral("This draft was already filed or discarded"), Json::object());
        const auto changes = body->find("changes");
        if (changes == body->end() || !changes->is_object())
            return HttpResponse::errorForm(422, QStringLiteral("invalid_changes"), QStringLiteral("changes must be an object"),
                                           Json::object());
        for (auto it = changes->begin(); it != changes->end(); ++it) {
            draft["changes"][it.key()] = it.value();
            draft["snapshot"][it.key()] = it.value();
        }
        standInPutEntityDraft(store, draft);
        return HttpResponse::json(200, Json{{"data", Json{{"draft", draft}}}});
    }));
}

} // namespace tolvik::devbackend
