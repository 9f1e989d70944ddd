// The companion, marketplace purchases, the tool catalog and workspace tokens:
//   GET "/api/v1/companion": {"total_xp", "custom_name", "equipped_skin"} of the
//     caller (meta "companion:<uid>"); PATCH sets "custom_name" and publishes
//     "companion.changed" to the caller, as standInSetCompanion does.
//   GET "/api/v1/marketplace/purchases": {"packs", "next_cursor"} (meta "purchases:<uid>").
//   "/api/v1/tools": the seeded catalog ("category", "limit"), "categories",
//     "{slug}", "{slug}/install" and "/uninstall" ({"scope", "team_id"}; team
//     changes by workspace owners and admins; an install answers "charged" and
//     "currency" and books the charge on the installer's wallet ledger, refused
//     with "insufficient_balance" when it is short), "connections" GET ("team_id"), POST and DELETE "/{id}".
//     Personal installs live under "user_tools:<uid>", workspace installs under
//     "team_tools:<team>" (read by the installations route of the ways-in routes).
//   PUT "/api/v1/wallet/tokens/{team}": the workspace's token, by its owners and
//     admins (meta "gov_token:<team>").
#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

// What the workspace's people hold of its token: awarded, transferred and spent as the ledger says.
qint64 marketplaceTokenCirculating(Store& store, const QString& teamId, const Json& token)
{
    const QString key = token.contains("token_key") && token["token_key"].is_string()
                            ? fromStd(token["token_key"].get<std::string>())
                            : QString();
    if (key.isEmpty())
        return 0;
    qint64 held = 0;
    for (const auto& [member, role] : store.teamMembers(teamId))
        held += std::max<qint64>(0, store.walletBalance(member, key));
    return held;
}

QString marketplaceRole(Store& store, const QString& teamId, const QString& userId)
{
    return store.teamRole(teamId, userId).value_or(QString());
}

Json marketplaceOffer(const char* scope, qint64 amount, const char* currency)
{
    return Json{{"scope", scope}, {"amount", amount}, {"currency", currency ? Json(currency) : Json()}, {"is_active", true}};
}

Json marketplaceTool(const char* slug, const char* name, const char* vendor, const char* category, const char* tagline,
                     const char* integration, const char* auth, Json offers, Json provides, Json methods = Json::array())
{
    return Json{{"id", std::string("tool-") + slug},
                {"slug", slug},
                {"name", name},
                {"vendor", vendor ? Json(vendor) : Json()},
                {"tagline", tagline},
                {"long_description", std::string(name) + " in your workspace's stack, for everyone who works with it."},
                {"category", category ? Json(category) : Json()},
                {"integration", integration},
                {"auth_type", auth},
                {"coming_soon", false},
                {"website_url", std::string("https://example.com/") + slug},
                {"docs_url", std::string("https://example.com/") + slug + "/docs"},
                {"offers", std::move(offers)},
                {"provides", std::move(provides)},
                {"connection_methods", std::move(methods)}};
}

const Json& marketplaceCatalog()
{
    static const Json catalog = [] {
        const Json apiKey = Json::array({Json{{"kind", "http"},
                                              {"key", "api_key"},
                                              {"label", "API key"},
                                              {"credential_fields", Json::array({Json{{"name", "api_key"}, {"label", "API key"}, {"type", "password"}}})},
                                              {"config_fields", Json::array()}}});
        const Json cli = Json::array({Json{{"kind", "cli"}, {"key", "cli"}, {"label", "Command line"},
                                           {"credential_fields", Json::array()}, {"config_fields", Json::array()}}});
        Json tools = Json::array();
        tools.push_back(marketplaceTool("sentry", "Sentry", "Functional Software", "monitoring",
                                        "Error tracking that helps developers fix what matters", "connector", "api_key",
                                        Json::array({marketplaceOffer("user", 0, nullptr), marketplaceOffer("team", 5, "credits")}),
                                        Json::array({"error_tracking"}), apiKey));
        tools.push_back(marketplaceTool("datadog", "Datadog", "Datadog", "monitoring", "Logs and metrics in one place",
                                        "connector", "api_key", Json::array({marketplaceOffer("team", 20, "credits")}),
                                        Json::array({"logs"}), apiKey));
        tools.push_back(marketplaceTool("grafana", "Grafana", "Grafana Labs", "monitoring", "Dashboards for every source",
                                        "listing", "none", Json::array({marketplaceOffer("user", 0, nullptr)}), Json::array()));
        tools.push_back(marketplaceTool("postgres", "Postgres", nullptr, "databases", "The database, connected",
                                        "connector", "dsn", Json::array({marketplaceOffer("user", 0, nullptr), marketplaceOffer("team", 0, nullptr)}),
                                        Json::array(), cli));
        tools.push_back(marketplaceTool("tolvik-mail", "Tolvik Mail", "Tolvik", "mail", "Hosted mailboxes for the team",
                                        "native", "none", Json::array({marketplaceOffer("team", 0, nullptr)}), Json::array()));
        tools.push_back(marketplaceTool("figma", "Figma", "Figma", nullptr, "Design together", "listing", "oauth",
                                        Json::array(), Json::array()));
        return tools;
    }();
    return catalog;
}

std::optional<Json> marketplaceFindTool(const QString& slug)
{
    for (const Json& tool : marketplaceCatalog())
        if (jsonString(tool, "slug") == slug)
            return tool;
    return std::nullopt;
}

QString marketplaceInstallKey(const QString& scope, const QString& owner)
{
    return (scope == QLatin1String("team") ? QStringLiteral("team_tools:") : QStringLiteral("user_tools:")) + owner;
}

Json marketplaceInstalled(Store& store, const QString& scope, const QString& owner)
{
    const Json fallback = scope == QLatin1String("team")
        ? Json::array({Json{{"slug", "tolvik-mail"}, {"installation_id", toStd(QStringLiteral("inst-mail-") + owner)}}})
        : Json::array();
    return store.metaJson(marketplaceInstallKey(scope, owner), fallback);
}

HttpResponse marketplaceForbidden(const char* text)
{
    return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QString::fromLatin1(text), Json::object());
}

// Who the install of `body` is for; a refusal when the caller may not change it.
std::optional<HttpResponse> marketplaceInstallOwner(Store& store, const RequestBody& body, const QString& userId,
                                                    QString* scope, QString* owner)
{
    *scope = jsonString(body, "scope") == QLatin1String("team") ? QStringLiteral("team") : QStringLiteral("user");
    if (*scope == QLatin1String("user")) {
        *owner = userId;
        return std::nullopt;
    }
    *owner = jsonString(body, "team_id");
    const QString role = marketplaceRole(store, *owner, userId);
    if (role.isEmpty())
        return HttpResponse::detailText(404, QStringLiteral("team_not_found"));
    if (role != QLatin1String("owner") && role != QLatin1String("admin"))
        return marketplaceForbidden("Only a team owner or admin can change the team's stack.");
    return std::nullopt;
}

void registerCompanionRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/companion"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        const Json fallback{{"total_xp", 0}, {"custom_name", nullptr}, {"equipped_skin", nullptr}};
        return HttpResponse::json(200, context.store.metaJson(QStringLiteral("companion:") + user.userId, fallback));
    }));
    router.add("PATCH", QStringLiteral("/api/v1/companion"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json fallback{{"total_xp", 0}, {"custom_name", nullptr}, {"equipped_skin", nullptr}};
        Json companion = context.store.metaJson(QStringLiteral("companion:") + user.userId, fallback);
        companion["custom_name"] = body->value("custom_name", Json());
        standInSetCompanion(context.store, context.hub, user.userId, companion);
        return HttpResponse::json(200, companion);
    }));
    router.add("GET", QStringLiteral("/api/v1/marketplace/purchases"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        const Json packs = context.store.metaJson(QStringLiteral("purchases:") + user.userId, Json::array());
        return HttpResponse::json(200, Json{{"packs", packs}, {"next_cursor", nullptr}});
    }));
}

void registerToolRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/tools"), withBearer(context, [](const HttpRequest& request, const AuthContext&) {
        const QString category = request.queryValue(QStringLiteral("category"));
        const int limit = queryInt(request, QStringLiteral("limit"), 100, 1, 100);
        Json tools = Json::array();
        for (const Json& tool : marketplaceCatalog()) {
            if (!category.isEmpty() && jsonString(tool, "category") != category)
                continue;
            if (static_cast<int>(tools.size()) < limit)
                tools.push_back(tool);
        }
        return HttpResponse::json(200, Json{{"tools", tools}});
    }));
    router.add("GET", QStringLiteral("/api/v1/tools/categories"), withBearer(context, [](const HttpRequest&, const AuthContext&) {
        return HttpResponse::json(200, Json{{"categories", Json::array({Json{{"slug", "monitoring"}, {"name", "Monitoring"}},
                                                                        Json{{"slug", "databases"}, {"name", "Databases"}}})}});
    }));
    router.add("GET", QStringLiteral("/api/v1/tools/connections"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        Json mine = Json::array();
        for (const Json& connection : context.store.metaJson(QStringLiteral("tool_connections"), Json::array())) {
            const bool own = jsonString(connection, "owner_id") == user.userId && jsonString(connection, "scope") == QLatin1String("user");
            const bool team = !teamId.isEmpty() && jsonString(connection, "scope") == QLatin1String("team")
                && jsonString(connection, "team_id") == teamId && !marketplaceRole(context.store, teamId, user.userId).isEmpty();
            if (own || team)
                mine.push_back(connection);
        }
        return HttpResponse::json(200, Json{{"connections", mine}});
    }));
    router.add("POST", QStringLiteral("/api/v1/tools/connections"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString installationId = jsonString(*body, "installation_id");
        QString slug, scope = QStringLiteral("user"), teamId;
        for (const Json& entry : marketplaceInstalled(context.store, QStringLiteral("user"), user.userId))
            if (jsonString(entry, "installation_id") == installationId)
                slug = jsonString(entry, "slug");
        // The installation fixes the scope: one of a workspace the user is in makes a connection of that workspace.
        for (const auto& [team, role] : context.store.teamsOfUser(user.userId)) {
            if (!slug.isEmpty())
                break;
            for (const Json& entry : marketplaceInstalled(context.store, QStringLiteral("team"), team.id)) {
                if (jsonString(entry, "installation_id") == installationId) {
                    slug = jsonString(entry, "slug");
                    scope = QStringLiteral("team");
                    teamId = team.id;
                }
            }
        }
        if (slug.isEmpty())
            return HttpResponse::detailText(404, QStringLiteral("installation_not_found"));
        // The driver names one of the tool's connection methods; the connection keeps that method's kind.
        const QString driver = jsonString(*body, "driver");
        QString method = driver.isEmpty() ? QStringLiteral("http") : driver;
        if (const std::optional<Json> tool = marketplaceFindTool(slug))
            for (const Json& offered : tool->value("connection_methods", Json::array()))
                if (jsonString(offered, "key") == driver && !jsonString(offered, "kind").isEmpty())
                    method = jsonString(offered, "kind");
        Json connections = context.store.metaJson(QStringLiteral("tool_connections"), Json::array());
        const Json connection{{"id", toStd(newUuid())},
                              {"display_name", body->value("display_name", Json(""))},
                              {"method", toStd(method)},
                              {"status", "connected"},
                              {"last_error_code", nullptr},
                              {"scope", toStd(scope)},
                              {"team_id", teamId.isEmpty() ? Json() : Json(toStd(teamId))},
                              {"tool_slug", toStd(slug)},
                              {"usable", true},
                              {"owner_id", toStd(user.userId)}};
        connections.push_back(connection);
        context.store.setMetaJson(QStringLiteral("tool_connections"), connections);
        // Work paused for a connection resumes in its room.
        const bool resumed = body->value("return_room_id", Json()).is_string();
        Json answer = connection;
        answer["resumed"] = resumed;
        return HttpResponse::json(201, answer);
    }));
    router.add("DELETE", QStringLiteral("/api/v1/tools/connections/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        Json connections = context.store.metaJson(QStringLiteral("tool_connections"), Json::array());
        Json rest = Json::array();
        bool removed = false;
        for (const Json& connection : connections) {
            if (jsonString(connection, "id") == id && jsonString(connection, "owner_id") == user.userId)
                removed = true;
            else
                rest.push_back(connection);
        }
        if (!removed)
            return HttpResponse::detailText(404, QStringLiteral("connection_not_found"));
        context.store.setMetaJson(QStringLiteral("tool_connections"), rest);
        return HttpResponse::json(200, Json{{"deleted", true}});
    }));
    router.add("GET", QStringLiteral("/api/v1/tools/{slug}"), withBearer(context, [](const HttpRequest& request, const AuthContext&) {
        const std::optional<Json> tool = marketplaceFindTool(request.params.value(QStringLiteral("slug")));
        if (!tool)
            return HttpResponse::detailText(404, QStringLiteral("tool_not_found"));
        return HttpResponse::json(200, *tool);
    }));
    for (const bool install : {true, false}) {
        const QString pattern = install ? QStringLiteral("/api/v1/tools/{slug}/install") : QStringLiteral("/api/v1/tools/{slug}/uninstall");
        router.add("POST", pattern, withBearer(context, [&context, install](const HttpRequest& request, const AuthContext& user) {
            const QString slug = request.params.value(QStringLiteral("slug"));
            const std::optional<Json> tool = marketplaceFindTool(slug);
            if (!tool)
                return HttpResponse::detailText(404, QStringLiteral("tool_not_found"));
            HttpResponse refusal;
            const std::optional<RequestBody> body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            QString scope, owner;
            if (auto refused = marketplaceInstallOwner(context.store, *body, user.userId, &scope, &owner))
                return *refused;
            Json installed = marketplaceInstalled(context.store, scope, owner);
            Json rest = Json::array();
            for (const Json& entry : installed)
                if (jsonString(entry, "slug") != slug)
                    rest.push_back(entry);
            qint64 charged = 0;
            Json currency;
            if (install) {
                const Json* offer = nullptr;
                for (const Json& entry : (*tool)["offers"])
                    if (jsonString(entry, "scope") == scope)
                        offer = &entry;
                if (!offer)
                    return HttpResponse::detailText(400, QStringLiteral("not_offered"));
                charged = offer->value("amount", qint64(0));
                currency = charged > 0 ? offer->value("currency", Json("credits")) : Json();
                if (currency.is_null() && charged > 0)
                    currency = "credits";
                // The installer pays, workspace installs included.
                if (auto refused = standInChargeWallet(context, user.userId, fromStd(currency.is_string() ? currency.get<std::string>() : std::string()),
                                                       charged, QStringLiteral("tool_install"), scope == QLatin1String("team") ? owner : QString()))
                    return *refused;
                rest.push_back(Json{{"slug", toStd(slug)}, {"installation_id", toStd(newUuid())}});
            }
            context.store.setMetaJson(marketplaceInstallKey(scope, owner), rest);
            return HttpResponse::json(200, Json{{"installed", install}, {"charged", charged}, {"currency", currency}});
        }));
    }
    router.add("PUT", QStringLiteral("/api/v1/wallet/tokens/{team}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.params.value(QStringLiteral("team"));
        const QString role = marketplaceRole(context.store, teamId, user.userId);
        if (role.isEmpty())
            return HttpResponse::detailText(404, QStringLiteral("team_not_found"));
        if (role != QLatin1String("owner") && role != QLatin1String("admin"))
            return marketplaceForbidden("Only workspace admins can set the workspace token.");
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json held = context.store.metaJson(QStringLiteral("gov_token:") + teamId, Json::object());
        const auto pick = [&](const char* key, Json fallback) {
            const Json given = body->value(key, Json());
            return given.is_null() ? held.value(key, std::move(fallback)) : given;
        };
        const Json token{{"team_id", toStd(teamId)},
                         {"token_key", pick("token_key", Json(toStd(QStringLiteral("gov:") + teamId)))},
                         {"name", pick("name", Json(""))},
                         {"symbol", pick("symbol", Json(""))},
                         {"description", pick("description", Json())},
                         {"icon_url", pick("icon_url", Json())},
                         {"color", pick("color", Json("#7B1FA2"))},
                         {"circulating", 0},
                         {"is_tradeable", pick("is_tradeable", Json(true))}};
        context.store.setMetaJson(QStringLiteral("gov_token:") + teamId, token);
        Json answered = token;
        answered["circulating"] = marketplaceTokenCirculating(context.store, teamId, token);
        return HttpResponse::json(200, answered);
    }));
}

} // namespace

void registerMarketplaceRoutes(Router& router, ApiContext& context)
{
    registerCompanionRoutes(router, context);
    registerToolRoutes(router, context);
}

Json standInUserInstallations(Store& store, const QString& userId)
{
    return marketplaceInstalled(store, QStringLiteral("user"), userId);
}

void standInSetCompanion(Store& store, EventHub& hub, const QString& userId, const Json& companion)
{
    store.setMetaJson(QStringLiteral("companion:") + userId, companion);
    hub.publishInbox(userId, QStringLiteral("companion.changed"), QStringLiteral("companion"),
                     Json{{"total_xp", companion.value("total_xp", Json(0))}});
}

Json standInWalletTokens(Store& store, const QString& userId)
{
    Json tokens = Json::array();
    for (const auto& [team, role] : store.teamsOfUser(userId)) {
        Json token = store.metaJson(QStringLiteral("gov_token:") + team.id, Json());
        if (!token.is_object())
            continue;
        token["circulating"] = marketplaceTokenCirculating(store, team.id, token);
        tokens.push_back(token);
    }
    return tokens;
}

void standInSetPurchases(Store& store, const QString& userId, const Json& packs)
{
    store.setMetaJson(QStringLiteral("purchases:") + userId, packs);
}

} // namespace tolvik::devbackend
