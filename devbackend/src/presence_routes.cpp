// The signed-in user's chosen presence status under "/api/v1". Kept in memory
// for the server's lifetime.
//
//   PUT /presence/status  {"status": "busy" | "DND" | "in_meeting" | "away" | null} -> {"status"}
//   GET /presence/status                                                           -> {"status"}
#include "api_context.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <memory>

namespace tolvik::devbackend {

namespace {

struct PresenceRoutesState
{
    QHash<QString, Json> chosen; // user id -> status (null = online)
};

bool presenceRoutesKnownStatus(const Json& value)
{
    if (value.is_null())
        return true;
    if (!value.is_string())
        return false;
    const std::string text = value.get<std::string>();
    return text == "busy" || text == "DND" || text == "in_meeting" || text == "away";
}

} // namespace

void registerPresenceRoutes(Router& router, ApiContext& context)
{
    auto state = std::make_shared<PresenceRoutesState>();
    router.add("PUT", QStringLiteral("/api/v1/presence/status"),
               withBearer(context, [state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        if (!body->is_object() || !body->contains("status"))
            return HttpResponse::fieldIssue(422, QStringLiteral("status"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const Json& status = (*body)["status"];
        if (!presenceRoutesKnownStatus(status))
            return HttpResponse::fieldIssue(422, QStringLiteral("status"), QStringLiteral("Unknown status"),
                                            QStringLiteral("enum"));
        state->chosen.insert(user.userId, status);
        return HttpResponse::json(200, Json{{"status", status}});
    }));
    router.add("GET", QStringLiteral("/api/v1/presence/status"),
               withBearer(context, [state](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"status", state->chosen.value(user.userId, Json())}});
    }));
}

} // namespace tolvik::devbackend
