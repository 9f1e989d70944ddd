// The backend's "/oauth" endpoints, with the stand-in playing the outside
// providers: an authorise or connect answers a consent address under the
// stand-in, and fetching that address (a browser, or a test's opener) makes
// the account or the vendor-workspace connection and publishes
// "integration.connected". Everything is kept in the store's meta rows:
//   "oauth_accounts:<user>"            the user's accounts
//   "oauth_grant:<state>"              a consent not taken yet (one use)
//   "oauth_workspace:<team>:<vendor>"  a workspace's vendor connection, teams and channels
#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QUuid>

#include <optional>

namespace tolvik::devbackend {

namespace {

const QStringList kOAuthVendors = {QStringLiteral("slack"), QStringLiteral("linear"), QStringLiteral("notion")};

QString oauthAccountsKey(const QString& userId)
{
    return QStringLiteral("oauth_accounts:") + userId;
}

QString oauthWorkspaceKey(const QString& teamId, const QString& vendor)
{
    return QStringLiteral("oauth_workspace:") + teamId + QLatin1Char(':') + vendor;
}

// A vendor workspace is connected, synced, disconnected and steered by the
// workspace's owners and admins alone.
bool oauthIsTeamAdmin(Store& store, const QString& teamId, const QString& userId)
{
    const std::optional<QString> role = store.teamRole(teamId, userId);
    return role && (*role == QLatin1String("owner") || *role == QLatin1String("admin"));
}

HttpResponse oauthNotAdmin()
{
    return HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                   QStringLiteral("Only a workspace owner or admin can change this."), Json::object());
}

HttpResponse oauthNotInTeam()
{
    return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this workspace."),
                                   Json::object());
}

HttpResponse oauthNotFound(const QString& what)
{
    return HttpResponse::errorForm(404, QStringLiteral("not_found"), what + QStringLiteral(" not found"), Json::object());
}

QStringList oauthVendorParts(const QString& vendor)
{
    if (vendor == u"slack")
        return {QStringLiteral("sync"), QStringLiteral("channels")};
    if (vendor == u"linear")
        return {QStringLiteral("sync"), QStringLiteral("teams"), QStringLiteral("home")};
    return {QStringLiteral("home")};
}

// What a vendor workspace brings along once connected.
Json oauthVendorSeed(const QString& vendor)
{
    Json teams = Json::array();
    Json channels = Json::array();
    if (vendor == u"linear") {
        teams.push_back(Json{{"id", "lin-eng"}, {"key", "ENG"}, {"name", "Engineering"}, {"group_id", nullptr}, {"home", false}});
        teams.push_back(Json{{"id", "lin-ops"}, {"key", "OPS"}, {"name", "Operations"}, {"group_id", nullptr}, {"home", false}});
    } else if (vendor == u"notion") {
        teams.push_back(Json{{"id", "notion-space"}, {"key", nullptr}, {"name", "Team space"}, {"group_id", nullptr}, {"home", false}});
    } else {
        channels.push_back(Json{{"id", "C-general"}, {"name", "general"}, {"room_id", nullptr}});
        channels.push_back(Json{{"id", "C-random"}, {"name", "random"}, {"room_id", nullptr}});
    }
    return Json{{"teams", teams}, {"channels", channels}};
}

Json oauthWorkspace(Store& store, const QString& teamId, const QString& vendor)
{
    Json fallback{{"vendor", toStd(vendor)},    {"team_id", toStd(teamId)}, {"connected", false},
                  {"needs_reconnect", false},   {"account_label", nullptr},  {"connected_at", nullptr},
                  {"parts", Json::array()},     {"teams", Json::array()},    {"channels", Json::array()}};
    Json stored = store.metaJson(oauthWorkspaceKey(teamId, vendor), fallback);
    return stored.is_object() ? stored : fallback;
}

Json oauthConnectionJson(const Json& workspace)
{
    Json connection = workspace;
    connection.erase("teams");
    connection.erase("channels");
    return connection;
}

// The consent address a browser is sent to; its state is the only key to the grant.
HttpResponse oauthConsentAnswer(Store& store, const HttpRequest& request, Json grant)
{
    const QString state = QUuid::createUuid().toString(QUuid::Id128);
    store.setMetaJson(QStringLiteral("oauth_grant:") + state, grant);
    const QString url = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"))
        + QStringLiteral("/api/v1/dev/oauth/consent?state=") + state;
    return HttpResponse::json(200, Json{{"url", toStd(url)}});
}

// The same HTML page whatever happened: the browser tab is all that sees it.
HttpResponse oauthConsentPage(int status, const QString& text)
{
    const QByteArray body = "<!doctype html><title>Tolvik</title><p>" + text.toHtmlEscaped().toUtf8() + "</p>";
    return HttpResponse::bytes(status, body, "text/html; charset=utf-8");
}

HttpResponse oauthTakeConsent(ApiContext& context, const HttpRequest& request)
{
    const QString state = request.queryValue(QStringLiteral("state"));
    const QString key = QStringLiteral("oauth_grant:") + state;
    const Json grant = state.isEmpty() ? Json() : context.store.metaJson(key, Json());
    if (!grant.is_object())
        return oauthConsentPage(404, QStringLiteral("This sign-in link has expired."));
    context.store.setMeta(key, QStringLiteral("null"));
    const QString userId = jsonString(grant, "user_id");
    const QString teamId = jsonString(grant, "team_id");
    const QString now = isoFromMicros(nowMicros());
    QString provider;
    if (grant.value("kind", "") == "workspace") {
        const QString vendor = jsonString(grant, "vendor");
        standInConnectVendorWorkspace(context.store, teamId, vendor);
        provider = vendor + QStringLiteral("_app");
    } else {
        provider = jsonString(grant, "provider");
        Json accounts = context.store.metaJson(oauthAccountsKey(userId), Json::array());
        const int number = static_cast<int>(accounts.size()) + 1;
        accounts.push_back(Json{{"id", toStd(provider + QLatin1Char(':') + QUuid::createUuid().toString(QUuid::Id128))},
                                {"provider", toStd(provider)},
                                {"account_label", toStd(provider + QStringLiteral(" account ") + QString::number(number))},
                                {"team_id", teamId.isEmpty() ? Json() : Json(toStd(teamId))},
                                {"invalid_at", nullptr},
                                {"connected_at", toStd(now)}});
        context.store.setMetaJson(oauthAccountsKey(userId), accounts);
    }
    context.hub.publishInbox(userId, QStringLiteral("integration.connected"), QStringLiteral("integrations"),
                             Json{{"provider", toStd(provider)}});
    return oauthConsentPage(200, QStringLiteral("Connected. You can close this window and go back to Tolvik."));
}

void registerOAuthAccountRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/oauth/connections"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"connections", context.store.metaJson(oauthAccountsKey(user.userId), Json::array())}});
    }));

    router.add("GET", QStringLiteral("/api/v1/oauth/connections/{provider}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::string provider = toStd(request.params.value(QStringLiteral("provider")));
        Json mine = Json::array();
        for (const Json& account : context.store.metaJson(oauthAccountsKey(user.userId), Json::array())) {
            if (account.is_object() && account.value("provider", "") == provider)
                mine.push_back(account);
        }
        return HttpResponse::json(200, Json{{"connections", mine}});
    }));

    router.add("GET", QStringLiteral("/api/v1/oauth/status"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        const Json accounts = context.store.metaJson(oauthAccountsKey(user.userId), Json::array());
        return HttpResponse::json(200, Json{{"checked", accounts.size()}});
    }));

    router.add("GET", QStringLiteral("/api/v1/oauth/{provider}/authorize"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (!teamId.isEmpty() && !context.store.isTeamMember(teamId, user.userId))
            return oauthNotInTeam();
        return oauthConsentAnswer(context.store, request,
                                  Json{{"kind", "account"},
                                       {"user_id", toStd(user.userId)},
                                       {"provider", toStd(request.params.value(QStringLiteral("provider")))},
                                       {"team_id", toStd(teamId)}});
    }));

    // No bearer: the browser carries only the state it was sent with.
    router.add("GET", QStringLiteral("/api/v1/dev/oauth/consent"),
               [&context](const HttpRequest& request) { return oauthTakeConsent(context, request); });

    router.add("POST", QStringLiteral("/api/v1/oauth/connections/move"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json team = body->value("team_id", Json());
        if (team.is_string() && !context.store.isTeamMember(fromStd(team.get<std::string>()), user.userId))
            return oauthNotInTeam();
        const std::string connection = toStd(jsonString(*body, "connection"));
        Json accounts = context.store.metaJson(oauthAccountsKey(user.userId), Json::array());
        for (Json& account : accounts) {
            if (account.is_object() && account.value("id", "") == connection) {
                account["team_id"] = team.is_string() ? team : Json();
                context.store.setMetaJson(oauthAccountsKey(user.userId), accounts);
                return HttpResponse::json(200, Json{{"team_id", account["team_id"]}});
            }
        }
        return oauthNotFound(QStringLiteral("Connection"));
    }));

    router.add("DELETE", QStringLiteral("/api/v1/oauth/connections/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::string id = toStd(request.params.value(QStringLiteral("id")));
        Json accounts = context.store.metaJson(oauthAccountsKey(user.userId), Json::array());
        const auto before = accounts.size();
        accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                      [&id](const Json& account) { return account.is_object() && account.value("id", "") == id; }),
                       accounts.end());
        if (accounts.size() == before)
            return oauthNotFound(QStringLiteral("Connection"));
        context.store.setMetaJson(oauthAccountsKey(user.userId), accounts);
        return HttpResponse::noContent();
    }));
}

// A vendor-workspace route: the vendor known and the caller in the workspace.
using OAuthWorkspaceHandler =
    std::function<HttpResponse(const HttpRequest&, const AuthContext&, const QString& teamId, const QString& vendor)>;

Router::Handler oauthWorkspaceRoute(ApiContext& context, OAuthWorkspaceHandler handler)
{
    return withBearer(context, [&context, handler = std::move(handler)](const HttpRequest& request, const AuthContext& user) {
        const QString vendor = request.params.value(QStringLiteral("vendor"));
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (!kOAuthVendors.contains(vendor))
            return oauthNotFound(QStringLiteral("Vendor"));
        if (!context.store.isTeamMember(teamId, user.userId))
            return oauthNotInTeam();
        return handler(request, user, teamId, vendor);
    });
}

HttpResponse oauthNotConnected()
{
    return HttpResponse::errorForm(409, QStringLiteral("not_connected"), QStringLiteral("This workspace is not connected."),
                                   Json::object());
}

void registerOAuthWorkspaceRoutes(Router& router, ApiContext& context)
{
    const QString base = QStringLiteral("/api/v1/oauth/workspace/{vendor}");
    Store& store = context.store;

    router.add("GET", base, oauthWorkspaceRoute(context, [&store](const HttpRequest&, const AuthContext&, const QString& teamId, const QString& vendor) {
        return HttpResponse::json(200, oauthConnectionJson(oauthWorkspace(store, teamId, vendor)));
    }));

    router.add("POST", base + QStringLiteral("/connect"),
               oauthWorkspaceRoute(context, [&store](const HttpRequest& request, const AuthContext& user, const QString& teamId, const QString& vendor) {
        if (!oauthIsTeamAdmin(store, teamId, user.userId))
            return oauthNotAdmin();
        return oauthConsentAnswer(store, request,
                                  Json{{"kind", "workspace"}, {"user_id", toStd(user.userId)}, {"vendor", toStd(vendor)}, {"team_id", toStd(teamId)}});
    }));

    router.add("DELETE", base, oauthWorkspaceRoute(context, [&store](const HttpRequest&, const AuthContext& user, const QString& teamId, const QString& vendor) {
        if (!oauthIsTeamAdmin(store, teamId, user.userId))
            return oauthNotAdmin();
        store.setMeta(oauthWorkspaceKey(teamId, vendor), QStringLiteral("null"));
        return HttpResponse::noContent();
    }));

    router.add("POST", base + QStringLiteral("/sync"),
               oauthWorkspaceRoute(context, [&store](const HttpRequest&, const AuthContext& user, const QString& teamId, const QString& vendor) {
        if (!oauthIsTeamAdmin(store, teamId, user.userId))
            return oauthNotAdmin();
        if (!oauthWorkspace(store, teamId, vendor).value("connected", false))
            return oauthNotConnected();
        return HttpResponse::json(200, Json{{"effect", toStd(QStringLiteral("Syncing ") + vendor.left(1).toUpper() + vendor.mid(1))}});
    }));

    router.add("GET", base + QStringLiteral("/teams"),
               oauthWorkspaceRoute(context, [&store](const HttpRequest&, const AuthContext&, const QString& teamId, const QString& vendor) {
        const Json workspace = oauthWorkspace(store, teamId, vendor);
        return HttpResponse::json(200, Json{{"vendor", toStd(vendor)}, {"team_id", toStd(teamId)}, {"teams", workspace["teams"]}});
    }));

    router.add("PUT", base + QStringLiteral("/teams/{vendor_team}"),
               oauthWorkspaceRoute(context, [&store](const HttpRequest& request, const AuthContext& user, const QString& teamId, const QString& vendor) {
        if (!oauthIsTeamAdmin(store, teamId, user.userId))
            return oauthNotAdmin();
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json group = body->value("group_id", Json());
        // A group of another workspace would carry this workspace's issues out of it.
        if (group.is_string()) {
            const std::optional<TeamRecord> filedInto = store.team(fromStd(group.get<std::string>()));
            if (!filedInto || filedInto->parentId != teamId)
                return oauthNotFound(QStringLiteral("Group"));
        }
        Json workspace = oauthWorkspace(store, teamId, vendor);
        const std::string wanted = toStd(request.params.value(QStringLiteral("vendor_team")));
        for (Json& team : workspace["teams"]) {
            if (team.value("id", "") == wanted) {
                team["group_id"] = group.is_string() ? group : Json();
                const Json filed = team;
                store.setMetaJson(oauthWorkspaceKey(teamId, vendor), workspace);
                const QString effect = group.is_string() ? QStringLiteral("Team filed") : QStringLiteral("Team taken out of its group");
                return HttpResponse::json(200, Json{{"effect", toStd(effect)}, {"team", filed}});
            }
        }
        return oauthNotFound(QStringLiteral("Team"));
    }));

    router.add("PUT", base + QStringLiteral("/home"),
               oauthWorkspaceRoute(context, [&store](const HttpRequest& request, const AuthContext& user, const QString& teamId, const QString& vendor) {
        if (!oauthIsTeamAdmin(store, teamId, user.userId))
            return oauthNotAdmin();
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json wanted = body->value("vendor_team_id", Json());
        Json workspace = oauthWorkspace(store, teamId, vendor);
        bool found = wanted.is_null();
        for (Json& team : workspace["teams"]) {
            const bool home = wanted.is_string() && team.value("id", "") == wanted.get<std::string>();
            found = found || home;
            team["home"] = home;
        }
        if (!found)
            return oauthNotFound(QStringLiteral("Team"));
        store.setMetaJson(oauthWorkspaceKey(teamId, vendor), workspace);
        return HttpResponse::json(200, Json{{"effect", wanted.is_null() ? "Home cleared" : "Home set"},
                                            {"vendor_team_id", wanted.is_string() ? wanted : Json()}});
    }));

    router.add("GET", base + QStringLiteral("/channels"),
               oauthWorkspaceRoute(context, [&store](const HttpRequest&, const AuthContext&, const QString& teamId, const QString& vendor) {
        const Json workspace = oauthWorkspace(store, teamId, vendor);
        return HttpResponse::json(200, Json{{"vendor", toStd(vendor)}, {"team_id", toStd(teamId)}, {"channels", workspace["channels"]}});
    }));

    router.add("PUT", base + QStringLiteral("/channels/{channel}"),
               oauthWorkspaceRoute(context, [&context, &store](const HttpRequest& request, const AuthContext& user, const QString& teamId, const QString& vendor) {
        if (!oauthIsTeamAdmin(store, teamId, user.userId))
            return oauthNotAdmin();
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json roomId = body->value("room_id", Json());
        if (roomId.is_string()) {
            if (auto refused = productRoomAccess(context, fromStd(roomId.get<std::string>()), user.userId))
                return *refused;
            // The channel's messages land in this workspace only.
            const std::optional<RoomRecord> room = store.room(fromStd(roomId.get<std::string>()));
            if (!room || room->teamId != teamId)
                return oauthNotFound(QStringLiteral("Room"));
        }
        Json workspace = oauthWorkspace(store, teamId, vendor);
        const std::string wanted = toStd(request.params.value(QStringLiteral("channel")));
        bool listed = false;
        for (const Json& channel : workspace["channels"])
            listed = listed || channel.value("id", "") == wanted;
        for (Json& channel : workspace["channels"]) {
            // A room mirrors at most one channel of a vendor.
            if (listed && roomId.is_string() && channel.value("id", "") != wanted && channel.value("room_id", Json()) == roomId)
                channel["room_id"] = nullptr;
        }
        for (Json& channel : workspace["channels"]) {
            if (channel.value("id", "") == wanted) {
                channel["room_id"] = roomId.is_string() ? roomId : Json();
                const Json mirrored = channel;
                store.setMetaJson(oauthWorkspaceKey(teamId, vendor), workspace);
                const QString name = jsonString(mirrored, "name");
                const QString effect = roomId.is_string()
                    ? QStringLiteral("#") + name + QStringLiteral(" now mirrors into this room.")
                    : QStringLiteral("#") + name + QStringLiteral(" no longer mirrors into this room.");
                return HttpResponse::json(200, Json{{"channel", mirrored}, {"effect", toStd(effect)}});
            }
        }
        return oauthNotFound(QStringLiteral("Channel"));
    }));
}

} // namespace

void standInConnectVendorWorkspace(Store& store, const QString& teamId, const QString& vendor)
{
    Json workspace = oauthWorkspace(store, teamId, vendor);
    const Json seed = oauthVendorSeed(vendor);
    if (!workspace.value("connected", false)) {
        workspace["teams"] = seed["teams"];
        workspace["channels"] = seed["channels"];
    }
    workspace["connected"] = true;
    workspace["needs_reconnect"] = false;
    workspace["account_label"] = toStd(vendor.left(1).toUpper() + vendor.mid(1) + QStringLiteral(" workspace"));
    workspace["connected_at"] = toStd(isoFromMicros(nowMicros()));
    Json parts = Json::array();
    for (const QString& part : oauthVendorParts(vendor))
        parts.push_back(toStd(part));
    workspace["parts"] = parts;
    store.setMetaJson(oauthWorkspaceKey(teamId, vendor), workspace);
}

void standInSetOAuthAccounts(Store& store, const QString& userId, const Json& accounts)
{
    store.setMetaJson(oauthAccountsKey(userId), accounts);
}

void registerOAuthRoutes(Router& router, ApiContext& context)
{
    registerOAuthAccountRoutes(router, context);
    registerOAuthWorkspaceRoutes(router, context);
}

} // namespace tolvik::devbackend
