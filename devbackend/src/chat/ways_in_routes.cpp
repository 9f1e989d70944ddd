// A room's ways in and the workspace pieces they lean on, under "/api/v1":
//   GET  /event-sources?room_id=             the room's sources ("items")
//   POST /event-sources                      makes one (room_id, slug, display_name), off until its token
//   POST /event-sources/{id}/token           a new secret URL: "hook_url" answered once, the source on
//   PUT  /event-sources/{id}/settings        replaces the settings map
//   POST /event-sources/{id}/disable         turns the source off
//   GET  /chats/{room}/intake                the room's intake addresses
//   PUT  /chats/{room}/intake                binds "address_id", makes and binds "create", or releases ({})
//   GET  /tools/installations?scope=team&team_id=   the workspace's installed tools
// Sources live under the meta key "event_sources", intakes under "room_intake:<room>", installed
// tools under "team_tools:<team>"; the GitHub app is the GitHub routes' and the Slack workspace
// and its channels are the vendor-workspace routes' ("/oauth/workspace/slack").
// Secret tokens are kept only as their number; the URL is answered once.
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace tolvik::devbackend {

namespace {

QString waysInOrigin(const HttpRequest& request)
{
    const QByteArray host = request.header("Host");
    return QStringLiteral("http://") + (host.isEmpty() ? QStringLiteral("127.0.0.1") : QString::fromLatin1(host));
}

Json waysInSources(Store& store)
{
    Json list = store.metaJson(QStringLiteral("event_sources"), Json::array());
    return list.is_array() ? list : Json::array();
}

// A source as the client sees it: every stored key but the room members' view of managing it.
Json waysInSourceView(const Json& stored, bool canManage)
{
    Json view = stored;
    view["can_manage"] = canManage;
    return view;
}

std::optional<HttpResponse> waysInSourceAccess(ApiContext& context, const Json& source, const QString& userId)
{
    return productRoomAccess(context, jsonString(source, "room_id"), userId);
}

Json* waysInSourceEntry(Json& list, const QString& id)
{
    for (Json& entry : list) {
        if (jsonString(entry, "id") == id)
            return &entry;
    }
    return nullptr;
}

HttpResponse waysInSourceNotFound()
{
    return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Event source not found"),
                                   Json::object());
}

Json waysInIntake(Store& store, const QString& roomId)
{
    Json intake = store.metaJson(QStringLiteral("room_intake:") + roomId, Json::object());
    if (!intake.is_object() || !intake.contains("addresses") || !intake["addresses"].is_array())
        intake = Json{{"addresses", Json::array()}};
    intake["room_id"] = toStd(roomId);
    return intake;
}

HttpResponse waysInNotInTeam()
{
    return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this workspace."),
                                   Json::object());
}

void registerEventSourceRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/event-sources"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.queryValue(QStringLiteral("room_id"));
        if (auto refused = productRoomAccess(context, roomId, user.userId))
            return *refused;
        Json items = Json::array();
        for (const Json& source : waysInSources(context.store)) {
            if (jsonString(source, "room_id") == roomId)
                items.push_back(waysInSourceView(source, true));
        }
        return HttpResponse::json(200, Json{{"items", items}});
    }));

    router.add("POST", QStringLiteral("/api/v1/event-sources"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString roomId = jsonString(*body, "room_id");
        if (auto refused = productRoomAccess(context, roomId, user.userId))
            return *refused;
        const QString slug = jsonString(*body, "slug");
        if (slug.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("slug"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        Json list = waysInSources(context.store);
        for (const Json& existing : list) {
            if (jsonString(existing, "room_id") == roomId && jsonString(existing, "slug") == slug)
                return HttpResponse::errorForm(409, QStringLiteral("slug_taken"),
                                               QStringLiteral("This room already has a source with that name."),
                                               Json::object());
        }
        const QString id = newUuid();
        const std::optional<RoomRecord> room = context.store.room(roomId);
        const QString origin = waysInOrigin(request);
        const bool form = slug.startsWith(QLatin1String("form-"));
        Json source{{"id", toStd(id)},
                    {"slug", toStd(slug)},
                    {"display_name", toStd(jsonString(*body, "display_name"))},
                    {"room_id", toStd(roomId)},
                    {"team_id", room && !room->teamId.isEmpty() ? Json(toStd(room->teamId)) : Json()},
                    {"default_event_name", slug == QLatin1String("github") ? Json("github") : Json()},
                    {"accepting", false},
                    {"token_version", 0},
                    {"url", toStd(origin + QStringLiteral("/api/v1/hooks/") + id)},
                    {"settings", Json::object()},
                    {"has_signing_secret", false},
                    {"form_url", form ? Json(toStd(origin + QStringLiteral("/api/forms/") + roomId + QLatin1Char('/') + slug))
                                      : Json()},
                    {"created_by", toStd(user.userId)}};
        list.push_back(source);
        context.store.setMetaJson(QStringLiteral("event_sources"), list);
        return HttpResponse::json(201, Json{{"source", waysInSourceView(source, true)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/event-sources/{id}/token"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Json list = waysInSources(context.store);
        Json* source = waysInSourceEntry(list, request.params.value(QStringLiteral("id")));
        if (!source)
            return waysInSourceNotFound();
        if (auto refused = waysInSourceAccess(context, *source, user.userId))
            return *refused;
        const QString token = randomToken(24);
        (*source)["token_version"] = source->value("token_version", 0) + 1;
        (*source)["accepting"] = true;
        context.store.setMetaJson(QStringLiteral("event_sources"), list);
        const QString hookUrl = waysInOrigin(request) + QStringLiteral("/api/v1/hooks/")
            + jsonString(*source, "id") + QLatin1Char('/') + token;
        return HttpResponse::json(200, Json{{"source", waysInSourceView(*source, true)},
                                            {"hook_url", toStd(hookUrl)},
                                            {"token", toStd(token)}});
    }));

    router.add("PUT", QStringLiteral("/api/v1/event-sources/{id}/settings"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        Json list = waysInSources(context.store);
        Json* source = waysInSourceEntry(list, request.params.value(QStringLiteral("id")));
        if (!source)
            return waysInSourceNotFound();
        if (auto refused = waysInSourceAccess(context, *source, user.userId))
            return *refused;
        const auto settings = body->find("settings");
        if (settings == body->end() || !settings->is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("settings"), QStringLiteral("Input should be a valid dictionary"),
                                            QStringLiteral("dict_type"));
        (*source)["settings"] = *settings;
        context.store.setMetaJson(QStringLiteral("event_sources"), list);
        return HttpResponse::json(200, Json{{"source", waysInSourceView(*source, true)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/event-sources/{id}/disable"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Json list = waysInSources(context.store);
        Json* source = waysInSourceEntry(list, request.params.value(QStringLiteral("id")));
        if (!source)
            return waysInSourceNotFound();
        if (auto refused = waysInSourceAccess(context, *source, user.userId))
            return *refused;
        (*source)["accepting"] = false;
        context.store.setMetaJson(QStringLiteral("event_sources"), list);
        return HttpResponse::json(200, Json{{"source", waysInSourceView(*source, true)}});
    }));
}

void registerIntakeRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/chats/{room}/intake"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("room"));
        if (auto refused = productRoomAccess(context, roomId, user.userId))
            return *refused;
        return HttpResponse::json(200, waysInIntake(context.store, roomId));
    }));

    router.add("PUT", QStringLiteral("/api/v1/chats/{room}/intake"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("room"));
        if (auto refused = productRoomAccess(context, roomId, user.userId))
            return *refused;
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        Json intake = waysInIntake(context.store, roomId);
        Json addresses = context.store.metaJson(QStringLiteral("mail_addresses"), Json::array());
        if (!addresses.is_array())
            addresses = Json::array();
        if (hasString(*body, "address_id")) {
            const QString addressId = jsonString(*body, "address_id");
            const Json* found = nullptr;
            for (const Json& address : addresses) {
                if (jsonString(address, "address_id") == addressId)
                    found = &address;
            }
            if (!found)
                return HttpResponse::errorForm(404, QStringLiteral("address_not_found"),
                                               QStringLiteral("That address is not one you manage."), Json::object());
            intake["addresses"] = Json::array({Json{{"address_id", toStd(addressId)},
                                                    {"address", found->value("address", std::string())},
                                                    {"display_name", found->value("display_name", Json())}}});
        } else if (body->contains("create") && (*body)["create"].is_object()) {
            const Json& create = (*body)["create"];
            const QString local = jsonString(create, "local_part").trimmed().toLower();
            const QString domain = jsonString(create, "domain").trimmed().toLower();
            if (jsonString(create, "installation_id").isEmpty())
                return HttpResponse::detailText(400, QStringLiteral("installation_unavailable"));
            if (local.isEmpty() || domain.isEmpty())
                return HttpResponse::detailText(400, QStringLiteral("invalid_hosted_address"));
            const QString address = local + QLatin1Char('@') + domain;
            for (const Json& existing : addresses) {
                if (jsonString(existing, "address") == address)
                    return HttpResponse::detailText(409, QStringLiteral("address_unavailable"));
            }
            const QString addressId = newUuid();
            addresses.push_back(Json{{"address_id", toStd(addressId)},
                                     {"address", toStd(address)},
                                     {"display_name", nullptr},
                                     {"origin", "managed"},
                                     {"managers", Json::array({toStd(user.userId)})},
                                     {"room_ids", Json::array({toStd(roomId)})}});
            context.store.setMetaJson(QStringLiteral("mail_addresses"), addresses);
            intake["addresses"] = Json::array({Json{{"address_id", toStd(addressId)},
                                                    {"address", toStd(address)},
                                                    {"display_name", nullptr}}});
        } else {
            intake["addresses"] = Json::array();
        }
        context.store.setMetaJson(QStringLiteral("room_intake:") + roomId, intake);
        return HttpResponse::json(200, intake);
    }));
}

void registerWorkspaceToolRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/tools/installations"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        if (request.queryValue(QStringLiteral("scope")) == QLatin1String("user"))
            return HttpResponse::json(200, Json{{"tools", standInUserInstallations(context.store, user.userId)}});
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (!context.store.isTeamMember(teamId, user.userId))
            return waysInNotInTeam();
        const Json fallback = Json::array({Json{{"slug", "tolvik-mail"},
                                                {"installation_id", toStd(QStringLiteral("inst-mail-") + teamId)}}});
        return HttpResponse::json(200, Json{{"tools", context.store.metaJson(QStringLiteral("team_tools:") + teamId, fallback)}});
    }));

}

} // namespace

void registerWaysInRoutes(Router& router, ApiContext& context)
{
    registerEventSourceRoutes(router, context);
    registerIntakeRoutes(router, context);
    registerWorkspaceToolRoutes(router, context);
}

} // namespace tolvik::devbackend
