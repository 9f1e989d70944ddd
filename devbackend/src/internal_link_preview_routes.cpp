// Shared item facts for chat cards under "/api/v1":
//
//   GET /internal-link-preview/items?ref=task:T1&ref=meeting:M1
//       -> {"items": [ ...the known items' objects... ]}
//
// Items live in the store's meta under "shared_item:<type>:<id>" (a JSON
// object with "type" and "id"); tests and the demo seed them. References
// that name no known item are left out of the answer.
#include "api_context.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QUrlQuery>

namespace tolvik::devbackend {

void registerInternalLinkPreviewRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/internal-link-preview/items"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
                   Json items = Json::array();
                   const QUrlQuery query(request.query);
                   for (const QString& ref : query.allQueryItemValues(QStringLiteral("ref"), QUrl::FullyDecoded)) {
                       const std::optional<QString> stored = context.store.meta(QStringLiteral("shared_item:") + ref);
                       if (!stored)
                           continue;
                       Json item = Json::parse(stored->toStdString(), nullptr, false);
                       if (item.is_object())
                           items.push_back(std::move(item));
                   }
                   return HttpResponse::json(200, Json{{"items", items}});
               }));
}

} // namespace tolvik::devbackend
