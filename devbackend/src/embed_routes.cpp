// A workspace's website embeds as the client lists them:
//   GET "/api/v1/embeds?team_id=<team>" answers {"items": [embed, ...]}, oldest
//     first, to members of that team; 403 to anyone else, 422 without "team_id".
#include "api_context.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

void registerEmbedRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/embeds"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("team_id is required"));
        if (!context.store.isTeamMember(teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this workspace"));
        Json items = Json::array();
        for (const Json& embed : context.store.embedsOfTeam(teamId))
            items.push_back(embed);
        return HttpResponse::json(200, Json{{"items", items}});
    }));
}

} // namespace tolvik::devbackend
