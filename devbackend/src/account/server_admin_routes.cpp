// Server administration:
//   GET    "/api/v1/auth/me" -> {"id","email","is_server_admin","is_server_owner"}
//   GET    "/api/v1/admin/server/admins" -> {"admins": [...], "unclaimed_owner_emails": [...]}
//   POST   "/api/v1/admin/server/admins" {"email"}; DELETE "/api/v1/admin/server/admins/{id}"
//   GET    "/api/v1/admin/server/workspaces" ("limit", "q", "cursor") -> {"workspaces","month","next_cursor"}
//   PATCH  "/api/v1/admin/server/workspaces/{id}/ai-ceiling" {"ceiling_inr": n or null}
//   GET    "/api/v1/admin/audit" ("limit", "cursor") -> {"entries","names","next_cursor"}, newest first
// Everything but "/auth/me" is for owners and admins only (403 otherwise). Owners are
// the users whose e-mail is in "server_owner_emails"; admins, workspace spend and
// limits and the audit log are kept as JSON in the store's meta table. A grant or
// removal sends "server_admin.changed" to the person's inbox.
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

constexpr auto kServerOwnersKey = "server_owner_emails";
constexpr auto kServerAdminsKey = "server_admins";
constexpr auto kServerAuditKey = "server_audit";

Json serverMetaJson(Store& store, const QString& key, Json fallback)
{
    const std::optional<QString> text = store.meta(key);
    if (!text)
        return fallback;
    Json parsed = Json::parse(toStd(*text), nullptr, false);
    return parsed.type() == fallback.type() ? parsed : fallback;
}

void serverSetMetaJson(Store& store, const QString& key, const Json& value)
{
    store.setMeta(key, fromStd(value.dump()));
}

QString serverWorkspaceAiKey(const QString& teamId)
{
    return QStringLiteral("server_workspace_ai:") + teamId;
}

bool serverIsOwner(Store& store, const QString& userId)
{
    const std::optional<UserRecord> user = store.userById(userId);
    if (!user)
        return false;
    for (const Json& email : serverMetaJson(store, QString::fromLatin1(kServerOwnersKey), Json::array())) {
        if (email.is_string() && fromStd(email.get<std::string>()).compare(user->email, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool serverIsAdmin(Store& store, const QString& userId)
{
    return serverIsOwner(store, userId)
        || serverMetaJson(store, QString::fromLatin1(kServerAdminsKey), Json::object()).contains(toStd(userId));
}

Json serverStandingOf(Store& store, const QString& userId)
{
    return Json{{"is_server_admin", serverIsAdmin(store, userId)}, {"is_server_owner", serverIsOwner(store, userId)}};
}

void serverAudit(Store& store, const QString& actorId, const QString& action, const QString& entityType,
                 const QString& entityId, const Json& detail)
{
    Json log = serverMetaJson(store, QString::fromLatin1(kServerAuditKey), Json::array());
    log.push_back(Json{{"id", toStd(newUuid())},
                       {"actor_id", actorId.isEmpty() ? Json() : Json(toStd(actorId))},
                       {"action", toStd(action)},
                       {"entity_type", toStd(entityType)},
                       {"entity_id", toStd(entityId)},
                       {"detail", detail},
                       {"created_at", toStd(isoFromMicros(nowMicros()))}});
    serverSetMetaJson(store, QString::fromLatin1(kServerAuditKey), log);
}

void serverTellStanding(ApiContext& context, const QString& userId)
{
    context.hub.publishInbox(userId, QStringLiteral("server_admin.changed"), QString(),
                             serverStandingOf(context.store, userId));
}

HttpResponse serverForbidden()
{
    return HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                   QStringLiteral("Only server owners and admins can do this."), Json::object());
}

// Every workspace (not personal spaces) of every user, by name.
QList<TeamRecord> serverWorkspaces(Store& store)
{
    QList<TeamRecord> teams;
    QSet<QString> seen;
    for (const UserRecord& user : store.users()) {
        for (const auto& [team, role] : store.teamsOfUser(user.id)) {
            if (team.teamType == QLatin1String("personal") || seen.contains(team.id))
                continue;
            seen.insert(team.id);
            teams.append(team);
        }
    }
    std::sort(teams.begin(), teams.end(), [](const TeamRecord& a, const TeamRecord& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0 || (a.name == b.name && a.id < b.id);
    });
    return teams;
}

Json serverWorkspaceAi(Store& store, const TeamRecord& team)
{
    const Json stored = serverMetaJson(store, serverWorkspaceAiKey(team.id), Json::object());
    const Json breakdown = stored.value("breakdown", Json());
    const Json ceiling = stored.value("ceiling_inr", Json());
    const Json limit = stored.value("limit_inr", Json());
    const double spent = stored.value("spent_inr", 0.0);
    const Json cap = limit.is_number() ? limit : ceiling;
    const bool binds = ceiling.is_number() && (!limit.is_number() || limit.get<double>() >= ceiling.get<double>());
    return Json{{"workspace_id", toStd(team.id)},
                {"name", toStd(team.name)},
                {"spent_inr", spent},
                {"cap_inr", cap},
                {"ceiling_inr", ceiling},
                {"limit_inr", limit},
                {"ceiling_binds", binds},
                {"tripped", cap.is_number() && spent >= cap.get<double>()},
                {"breakdown", breakdown.is_object() ? breakdown : Json()}};
}

Json serverAdminJson(ApiContext& context, const QString& userId, const Json& grant)
{
    const std::optional<UserRecord> user = context.store.userById(userId);
    return Json{{"id", toStd(userId)},
                {"name", user ? Json(toStd(context.chat.displayName(userId))) : Json()},
                {"email", user ? Json(toStd(user->email)) : Json()},
                {"avatar_url", nullptr},
                {"is_owner", serverIsOwner(context.store, userId)},
                {"granted_by", grant.value("granted_by", Json())},
                {"granted_at", grant.value("granted_at", Json())}};
}

Json serverAdminsAnswer(ApiContext& context)
{
    Json admins = Json::array();
    Json unclaimed = Json::array();
    for (const Json& email : serverMetaJson(context.store, QString::fromLatin1(kServerOwnersKey), Json::array())) {
        if (!email.is_string())
            continue;
        if (const std::optional<UserRecord> user = context.store.userByEmail(fromStd(email.get<std::string>())))
            admins.push_back(serverAdminJson(context, user->id, Json::object()));
        else
            unclaimed.push_back(email);
    }
    const Json granted = serverMetaJson(context.store, QString::fromLatin1(kServerAdminsKey), Json::object());
    for (auto it = granted.begin(); it != granted.end(); ++it) {
        if (!serverIsOwner(context.store, fromStd(it.key())))
            admins.push_back(serverAdminJson(context, fromStd(it.key()), it.value()));
    }
    return Json{{"admins", std::move(admins)}, {"unclaimed_owner_emails", std::move(unclaimed)}};
}

// A page of `items` after the offset named by "cursor".
Json serverPage(const HttpRequest& request, const Json& items, Json* nextCursor)
{
    const int limit = queryInt(request, QStringLiteral("limit"), 30, 1, 100);
    bool ok = false;
    const int offset = std::max(0, request.queryValue(QStringLiteral("cursor")).toInt(&ok));
    Json page = Json::array();
    for (int i = ok ? offset : 0; i < int(items.size()) && int(page.size()) < limit; ++i)
        page.push_back(items[size_t(i)]);
    const int end = (ok ? offset : 0) + int(page.size());
    *nextCursor = end < int(items.size()) ? Json(std::to_string(end)) : Json();
    return page;
}

void registerServerAdminListRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/auth/me"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json answer = serverStandingOf(context.store, user.userId);
        answer["id"] = toStd(user.userId);
        const std::optional<UserRecord> record = context.store.userById(user.userId);
        answer["email"] = record ? Json(toStd(record->email)) : Json();
        return HttpResponse::json(200, answer);
    }));

    router.add("GET", QStringLiteral("/api/v1/admin/server/admins"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        if (!serverIsAdmin(context.store, user.userId))
            return serverForbidden();
        return HttpResponse::json(200, serverAdminsAnswer(context));
    }));

    router.add("POST", QStringLiteral("/api/v1/admin/server/admins"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        if (!serverIsAdmin(context.store, user.userId))
            return serverForbidden();
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString email = fromStd(body->value("email", std::string())).trimmed();
        const std::optional<UserRecord> person = email.isEmpty() ? std::nullopt : context.store.userByEmail(email);
        if (!person)
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No one has signed up with that email."),
                                           Json::object());
        Json granted = serverMetaJson(context.store, QString::fromLatin1(kServerAdminsKey), Json::object());
        if (serverIsAdmin(context.store, person->id))
            return HttpResponse::json(200, Json{{"ok", true}});
        granted[toStd(person->id)] = Json{{"granted_by", toStd(user.userId)},
                                          {"granted_at", toStd(isoFromMicros(nowMicros()))}};
        serverSetMetaJson(context.store, QString::fromLatin1(kServerAdminsKey), granted);
        serverAudit(context.store, user.userId, QStringLiteral("server_admin.grant"), QStringLiteral("user"), person->id,
                    Json::object());
        serverTellStanding(context, person->id);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/admin/server/admins/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        if (!serverIsAdmin(context.store, user.userId))
            return serverForbidden();
        const QString id = request.params.value(QStringLiteral("id"));
        if (serverIsOwner(context.store, id))
            return HttpResponse::errorForm(409, QStringLiteral("owner"), QStringLiteral("Owners can't be removed."),
                                           Json::object());
        Json granted = serverMetaJson(context.store, QString::fromLatin1(kServerAdminsKey), Json::object());
        if (!granted.contains(toStd(id)))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not a server admin."),
                                           Json::object());
        granted.erase(toStd(id));
        serverSetMetaJson(context.store, QString::fromLatin1(kServerAdminsKey), granted);
        serverAudit(context.store, user.userId, QStringLiteral("server_admin.revoke"), QStringLiteral("user"), id,
                    Json::object());
        serverTellStanding(context, id);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));
}

void registerServerWorkspaceRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/admin/server/workspaces"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        if (!serverIsAdmin(context.store, user.userId))
            return serverForbidden();
        const QString query = request.queryValue(QStringLiteral("q")).trimmed();
        Json all = Json::array();
        for (const TeamRecord& team : serverWorkspaces(context.store)) {
            if (query.isEmpty() || team.name.contains(query, Qt::CaseInsensitive))
                all.push_back(serverWorkspaceAi(context.store, team));
        }
        Json next;
        Json page = serverPage(request, all, &next);
        const QString month = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM"));
        return HttpResponse::json(200, Json{{"workspaces", std::move(page)}, {"month", toStd(month)},
                                            {"next_cursor", next}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/admin/server/workspaces/{id}/ai-ceiling"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        if (!serverIsAdmin(context.store, user.userId))
            return serverForbidden();
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<TeamRecord> team = context.store.team(id);
        if (!team || team->teamType == QLatin1String("personal"))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No such workspace."),
                                           Json::object());
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json ceiling = body->value("ceiling_inr", Json());
        if (!ceiling.is_null() && (!ceiling.is_number() || ceiling.get<double>() < 0))
            return HttpResponse::fieldIssue(422, QStringLiteral("ceiling_inr"),
                                            QStringLiteral("The ceiling must be a number of 0 or more."),
                                            QStringLiteral("value_error"));
        Json stored = serverMetaJson(context.store, serverWorkspaceAiKey(id), Json::object());
        stored["ceiling_inr"] = ceiling;
        // A ceiling bounds the workspace admins' own limit.
        const Json limit = stored.value("limit_inr", Json());
        if (ceiling.is_number() && limit.is_number() && limit.get<double>() > ceiling.get<double>())
            stored["limit_inr"] = ceiling;
        serverSetMetaJson(context.store, serverWorkspaceAiKey(id), stored);
        serverAudit(context.store, user.userId, QStringLiteral("ai_limit.workspace_ceiling"), QStringLiteral("workspace"),
                    id, Json{{"ceiling_inr", ceiling}});
        standInTellWorkspaceAiChanged(context, id);
        Json answer = serverWorkspaceAi(context.store, *team);
        answer["month"] = toStd(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM")));
        return HttpResponse::json(200, answer);
    }));

    router.add("GET", QStringLiteral("/api/v1/admin/audit"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        if (!serverIsAdmin(context.store, user.userId))
            return serverForbidden();
        Json log = serverMetaJson(context.store, QString::fromLatin1(kServerAuditKey), Json::array());
        std::reverse(log.begin(), log.end());
        Json next;
        Json entries = serverPage(request, log, &next);
        Json names = Json::object();
        for (const Json& entry : entries) {
            for (const char* key : {"actor_id", "entity_id"}) {
                const Json id = entry.value(key, Json());
                if (!id.is_string() || names.contains(id.get<std::string>()))
                    continue;
                const QString text = fromStd(id.get<std::string>());
                if (context.store.userById(text))
                    names[id.get<std::string>()] = toStd(context.chat.displayName(text));
                else if (const std::optional<TeamRecord> team = context.store.team(text))
                    names[id.get<std::string>()] = toStd(team->name);
                else
                    names[id.get<std::string>()] = nullptr;
            }
        }
        return HttpResponse::json(200, Json{{"entries", std::move(entries)}, {"names", std::move(names)},
                                            {"next_cursor", next}});
    }));
}

} // namespace

void standInSetServerOwners(Store& store, const QStringList& emails)
{
    Json list = Json::array();
    for (const QString& email : emails)
        list.push_back(toStd(email));
    serverSetMetaJson(store, QString::fromLatin1(kServerOwnersKey), list);
}

void standInGrantServerAdmin(Store& store, const QString& userId, const QString& grantedBy)
{
    Json granted = serverMetaJson(store, QString::fromLatin1(kServerAdminsKey), Json::object());
    granted[toStd(userId)] = Json{{"granted_by", grantedBy.isEmpty() ? Json() : Json(toStd(grantedBy))},
                                  {"granted_at", toStd(isoFromMicros(nowMicros()))}};
    serverSetMetaJson(store, QString::fromLatin1(kServerAdminsKey), granted);
    serverAudit(store, grantedBy, QStringLiteral("server_admin.grant"), QStringLiteral("user"), userId, Json::object());
}

void standInSetWorkspaceAi(Store& store, const QString& teamId, double spentInr, std::optional<double> ceilingInr,
                           std::optional<double> limitInr)
{
    serverSetMetaJson(store, serverWorkspaceAiKey(teamId),
                      Json{{"spent_inr", spentInr},
                           {"ceiling_inr", ceilingInr ? Json(*ceilingInr) : Json()},
                           {"limit_inr", limitInr ? Json(*limitInr) : Json()}});
}

bool standInIsServerAdmin(Store& store, const QString& userId)
{
    return serverIsAdmin(store, userId);
}

Json standInWorkspaceAiRecord(Store& store, const TeamRecord& team)
{
    Json record = serverWorkspaceAi(store, team);
    record["month"] = toStd(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM")));
    return record;
}

void standInSetWorkspaceOwnLimit(Store& store, const QString& teamId, const Json& limitInr)
{
    Json stored = serverMetaJson(store, serverWorkspaceAiKey(teamId), Json::object());
    stored["limit_inr"] = limitInr;
    serverSetMetaJson(store, serverWorkspaceAiKey(teamId), stored);
}

void standInSetWorkspaceAiBreakdown(Store& store, const QString& teamId, const Json& breakdown)
{
    Json stored = serverMetaJson(store, serverWorkspaceAiKey(teamId), Json::object());
    stored["breakdown"] = breakdown;
    serverSetMetaJson(store, serverWorkspaceAiKey(teamId), stored);
}

void registerServerAdminRoutes(Router& router, ApiContext& context)
{
    registerServerAdminListRoutes(router, context);
    registerServerWorkspaceRoutes(router, context);
}

} // namespace tolvik::devbackend
