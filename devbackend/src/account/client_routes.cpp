// The client's own endpoints:
//   GET "/api/v1/client/status" (public) answers the floor for desktop builds:
//     {"minimum_build", "min_build" (the same, for older readers), "update_url",
//      "latest_version", "status": "ok"}.
//   PATCH "/api/v1/teams/{id}/build-channel" with {"channel": "production" |
//     "beta" | "alpha"} sets a workspace's channel (members with the role owner
//     or admin); the teams list then carries it as "build_channel".
//   POST "/api/v1/dev/client-floor" with {"platform", "min_build", "update_url"}
//     (loopback stand-in only) raises the floor and publishes
//     "client.floor_changed" on the topic "system:client_floor".
#include "api_context.h"
#include "account/teams_routes.h"
#include "event_hub.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString clientRoutesChannelKey(const QString& teamId)
{
    return QStringLiteral("team_build_channel:") + teamId;
}

QString clientRoutesMinBuildKey()
{
    return QStringLiteral("client_min_build");
}

QString clientRoutesUpdateUrlKey()
{
    return QStringLiteral("client_update_url");
}

bool clientRoutesIsChannel(const QString& text)
{
    return text == QLatin1String("production") || text == QLatin1String("beta") || text == QLatin1String("alpha");
}

} // namespace

Json teamBuildChannelJson(Store& store, const QString& teamId)
{
    const std::optional<QString> channel = store.meta(clientRoutesChannelKey(teamId));
    return channel && !channel->isEmpty() ? Json(toStd(*channel)) : Json();
}

void standInSetTeamBuildChannel(Store& store, const QString& teamId, const QString& channel)
{
    store.setMeta(clientRoutesChannelKey(teamId), channel);
}

void registerClientRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/client/status"), [&context](const HttpRequest&) {
        const std::optional<QString> updateUrl = context.store.meta(clientRoutesUpdateUrlKey());
        // A floor raised through the dev route wins over the configured one.
        const std::optional<QString> raised = context.store.meta(clientRoutesMinBuildKey());
        bool isNumber = false;
        const int raisedBuild = raised ? raised->toInt(&isNumber) : 0;
        const int minBuild = isNumber ? raisedBuild : context.settings.minBuild;
        return HttpResponse::json(200, Json{{"minimum_build", minBuild},
                                            {"min_build", minBuild},
                                            {"update_url", updateUrl && !updateUrl->isEmpty() ? Json(toStd(*updateUrl)) : Json()},
                                            {"latest_version", toStd(context.settings.latestVersion)},
                                            {"status", "ok"}});
    });

    router.add("PATCH", QStringLiteral("/api/v1/teams/{id}/build-channel"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.params.value(QStringLiteral("id"));
        QString role;
        for (const auto& [memberId, memberRole] : context.store.teamMembers(teamId)) {
            if (memberId == user.userId)
                role = memberRole;
        }
        if (role.isEmpty())
            return HttpResponse::errorForm(404, QStringLiteral("team_not_found"), QStringLiteral("Team not found"), Json::object());
        if (role != QLatin1String("owner") && role != QLatin1String("admin"))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                           QStringLiteral("Only owners and admins can change the build channel."), Json::object());
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString channel = jsonString(*body, "channel");
        if (!clientRoutesIsChannel(channel))
            return HttpResponse::errorForm(422, QStringLiteral("invalid_channel"),
                                           QStringLiteral("Channel must be production, beta or alpha."), Json{{"field", "channel"}});
        context.store.setMeta(clientRoutesChannelKey(teamId), channel);
        standInTellTeamChanged(context, teamId);
        return HttpResponse::json(200, Json{{"data", {{"id", toStd(teamId)}, {"build_channel", toStd(channel)}}}});
    }));

    router.add("POST", QStringLiteral("/api/v1/dev/client-floor"), [&context](const HttpRequest& request) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto minBuild = body->find("min_build");
        if (!body->is_object() || minBuild == body->end() || !minBuild->is_number_integer())
            return HttpResponse::errorForm(422, QStringLiteral("invalid_body"), QStringLiteral("min_build must be an integer"),
                                           Json::object());
        const QString platform = jsonString(*body, "platform");
        const QString updateUrl = jsonString(*body, "update_url");
        Json data{{"platform", toStd(platform.isEmpty() ? QStringLiteral("macos") : platform)},
                  {"min_build", *minBuild},
                  {"update_url", updateUrl.isEmpty() ? Json() : Json(toStd(updateUrl))}};
        if (platform.isEmpty() || platform == QLatin1String("macos")) {
            context.store.setMeta(clientRoutesMinBuildKey(), QString::number(minBuild->get<qint64>()));
            context.store.setMeta(clientRoutesUpdateUrlKey(), updateUrl);
        }
        context.hub.publishTopic(QStringLiteral("system:client_floor"), QStringLiteral("client.floor_changed"),
                                 QStringLiteral("system"), data);
        return HttpResponse::json(200, Json{{"data", data}});
    });
}

} // namespace tolvik::devbackend
