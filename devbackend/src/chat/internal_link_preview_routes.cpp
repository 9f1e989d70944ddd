// Shared item facts for chat cards under "/api/v1":
//
//   GET /internal-link-preview/items?ref=task:T1&ref=meeting:M1
//       -> {"items": [ ...the known items' objects... ]}
//
//   GET /internal-link-preview?kind=task&id=T1
//       -> the preview object of one task, document, meeting or share;
//          404 when unknown, 403 when the item names its readers and the
//          caller is not one of them.
//
// Previews live in the store's meta under "link_preview:<kind>:<id>": the
// preview object, with an optional "readers" list of user ids that is
// checked and never sent.
//
// Items live in the store's meta under "shared_item:<type>:<id>" (a JSON
// object with "type" and "id"); tests and the demo seed them. A stored task's
// "subtasks_total"/"subtasks_done" are counted from the children the caller may read. References
// that name no known item are left out of the answer, and so are those naming a task or a page
// of the stand-in's that the caller may not read.
#include "api_context.h"
#include "documents/document_records.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <nlohmann/json.hpp>

#include <QUrlQuery>

#include <algorithm>

namespace tolvik::devbackend {

void registerInternalLinkPreviewRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/internal-link-preview"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   const QUrlQuery query(request.query);
                   const QString kind = query.queryItemValue(QStringLiteral("kind"), QUrl::FullyDecoded);
                   const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
                   static const QStringList kinds{QStringLiteral("task"), QStringLiteral("document"),
                                                  QStringLiteral("meeting"), QStringLiteral("share")};
                   if (!kinds.contains(kind) || id.isEmpty())
                       return HttpResponse::detailForm(400, QStringLiteral("bad_request"),
                                                       QStringLiteral("kind and id are required"));
                   const std::optional<QString> stored =
                       context.store.meta(QStringLiteral("link_preview:") + kind + QLatin1Char(':') + id);
                   Json preview = stored ? Json::parse(stored->toStdString(), nullptr, false) : Json();
                   if (!preview.is_object())
                       return HttpResponse::detailForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
                   if (const auto readers = preview.find("readers"); readers != preview.end()) {
                       const bool reader = readers->is_array() &&
                                           std::any_of(readers->begin(), readers->end(), [&](const Json& r) {
                                               return r.is_string() && r.get<std::string>() == auth.userId.toStdString();
                                           });
                       if (!reader)
                           return HttpResponse::detailForm(403, QStringLiteral("forbidden"),
                                                           QStringLiteral("You do not have access to this item"));
                       preview.erase("readers");
                   }
                   return HttpResponse::json(200, preview);
               }));
    router.add("GET", QStringLiteral("/api/v1/internal-link-preview/items"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   Json items = Json::array();
                   const QUrlQuery query(request.query);
                   for (const QString& ref : query.allQueryItemValues(QStringLiteral("ref"), QUrl::FullyDecoded)) {
                       const std::optional<QString> stored = context.store.meta(QStringLiteral("shared_item:") + ref);
                       if (!stored)
                           continue;
                       Json item = Json::parse(stored->toStdString(), nullptr, false);
                       if (!item.is_object())
                           continue;
                       // A stored task's progress is read from its children now, not from when it was shared.
                       const QString taskPrefix = QStringLiteral("task:");
                       const QString documentPrefix = QStringLiteral("document:");
                       if (ref.startsWith(documentPrefix)) {
                           const std::optional<Json> page =
                               documentRoutesRead(context.store, ref.mid(documentPrefix.size()));
                           if (page && !documentRoutesCanRead(context.store, *page, auth.userId))
                               continue;
                       }
                       if (ref.startsWith(taskPrefix)) {
                           const QString taskId = ref.mid(taskPrefix.size());
                           if (standInTaskRow(context.store, taskId) && !standInCanSeeTask(context.store, taskId, auth.userId))
                               continue;
                           if (standInTaskRow(context.store, taskId)) {
                               const auto [total, done] = standInSubtaskCounts(context.store, taskId, auth.userId);
                               item["subtasks_total"] = total;
                               item["subtasks_done"] = done;
                           }
                       }
                       items.push_back(std::move(item));
                   }
                   return HttpResponse::json(200, Json{{"items", items}});
               }));
}

} // namespace tolvik::devbackend
