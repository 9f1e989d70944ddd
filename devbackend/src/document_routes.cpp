// The least of the documents API the workspace pages use:
//   POST /api/v1/documents/      {"title","content","team_id"} -> the created document (201)
//   GET  /api/v1/documents/{id}  the document (404 unless a member of its team)
// Documents are kept in the meta table, one JSON record per id.
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString documentRoutesKey(const QString& id)
{
    return QStringLiteral("document:") + id;
}

bool documentRoutesMember(Store& store, const QString& teamId, const QString& userId)
{
    for (const auto& [member, role] : store.teamMembers(teamId)) {
        if (member == userId)
            return true;
    }
    return false;
}

} // namespace

void registerDocumentRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("POST", QStringLiteral("/api/v1/documents/"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (teamId.isEmpty() || !documentRoutesMember(store, teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        const QString title = jsonString(*body, "title").trimmed();
        if (title.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("A title is required"));
        const QString id = newUuid();
        const Json document{{"id", toStd(id)},
                            {"title", toStd(title)},
                            {"content", toStd(jsonString(*body, "content"))},
                            {"type", "markdown"},
                            {"team_id", toStd(teamId)},
                            {"created_by", toStd(user.userId)}};
        store.setMeta(documentRoutesKey(id), QString::fromUtf8(dumpJson(document)));
        return HttpResponse::json(201, document);
    }));

    router.add("GET", QStringLiteral("/api/v1/documents/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const std::optional<QString> text = store.meta(documentRoutesKey(request.params.value(QStringLiteral("id"))));
        const std::optional<Json> document = text ? parseJson(text->toUtf8()) : std::nullopt;
        if (!document || !document->is_object()
            || !documentRoutesMember(store, jsonString(*document, "team_id"), user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        return HttpResponse::json(200, *document);
    }));
}

} // namespace tolvik::devbackend
