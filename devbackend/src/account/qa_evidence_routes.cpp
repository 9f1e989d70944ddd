// Screenshots an agent saved with a browser test report:
//   GET /api/v1/documents/{id}/qa-evidence  {"data": {"screenshots": [...]}} from the
//       document's metadata "screenshots" (404 unless a member of its team)
#include "api_context.h"
#include "documents/document_records.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

QString standInPutQaReport(Store& store, const QString& teamId, const QString& userId, const QString& title,
                           const Json& screenshots)
{
    const QString id = newUuid();
    const Json document{{"id", toStd(id)},
                        {"title", toStd(title)},
                        {"content", ""},
                        {"type", "markdown"},
                        {"team_id", toStd(teamId)},
                        {"created_by", toStd(userId)},
                        {"metadata", {{"kind", "browser_qa_report"}, {"screenshots", screenshots}}}};
    store.transaction([&] {
        store.setMetaJson(QStringLiteral("document:") + id, document);
        documentRoutesIndex(store, teamId, id);
    });
    return id;
}

void registerQaEvidenceRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;
    router.add("GET", QStringLiteral("/api/v1/documents/{id}/qa-evidence"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const Json document =
            store.metaJson(QStringLiteral("document:") + request.params.value(QStringLiteral("id")), Json());
        if (!document.is_object() || !documentRoutesMember(store, jsonString(document, "team_id"), user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        Json screenshots = Json::array();
        if (const auto metadata = document.find("metadata"); metadata != document.end() && metadata->is_object()) {
            if (const auto list = metadata->find("screenshots"); list != metadata->end() && list->is_array())
                screenshots = *list;
        }
        return HttpResponse::json(200, Json{{"data", {{"screenshots", std::move(screenshots)}}}});
    }));
}

} // namespace tolvik::devbackend
