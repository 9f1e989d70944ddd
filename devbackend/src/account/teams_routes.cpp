// The stand-in's teams API: "/teams/mine", single teams, groups, members,
// modules, invitations and the workspace's own server. Everything is kept in
// the Store: memberships in its tables, the rest as JSON under meta keys
// ("team_settings:<id>", "team_server:<id>", "team_member_history:<team>:<user>",
// "team_invites").
//
//   GET    /api/v1/teams/mine                 {"teams": [team + "my_role"]}
//   GET    /api/v1/teams/members?team_ids=..  {"members": {team id: [...]}} for the caller's teams
//   GET    /api/v1/teams/{id}                 the team (404 unless a member)
//   PATCH  /api/v1/teams/{id}                 "name", "description", "mission_doc_id" (owner or admin)
//   GET    /api/v1/teams/{id}/members         {"members": [...], "data": [...]}
//   DELETE /api/v1/teams/{id}/members/{user}  leave (oneself) or remove (owner or admin); not the owner
//   PATCH  /api/v1/teams/{id}/members/{user}/role     {"role"} (owner or admin)
//   PATCH  /api/v1/teams/{id}/members/{user}/history  {"visible_from": null | ISO} (owner or admin)
//   PATCH  /api/v1/teams/{id}/new-member-history      {"enabled"} (owner or admin)
//   GET    /api/v1/teams/{id}/sub-teams       {"teams": [groups at any depth]}
//   POST   /api/v1/teams                      201 the new team (creator is owner)
//   DELETE /api/v1/teams/{id}                 owner only
//   PATCH  /api/v1/teams/{id}/modules/{m}     {"modules": [...]} (owner or admin)
//   POST   /api/v1/teams/{id}/invites         invite by "user_id" or "email_or_username"
//   GET    /api/v1/teams/{id}/invites         [invites]
//   DELETE /api/v1/teams/{id}/invites/{invite}, POST .../{invite}/resend (owner or admin)
//   GET    /api/v1/invites/mine               [invites addressed to the caller]
//   POST   /api/v1/invites/{id}/accept        403 "invite_for_another_account" for others
//   POST   /api/v1/invites/{id}/decline
//   GET    /api/v1/invites/resolve/{token}   the invite of a link; a bearer token is optional
//   POST   /api/v1/teams/{id}/server/provision, GET/PUT/DELETE /api/v1/teams/{id}/server,
//   POST   /api/v1/teams/{id}/server/start|stop
// The server record reports "provisioning" for four reads after a provision
// request, then "online". Membership changes publish "team.member" (data
// "user_id", "team_id") to the team's members; an invitation made, cancelled,
// resent, accepted or declined tells "team.invite" to the team's owners and
// admins and to the invitee; a workspace made, renamed, set or deleted, and a
// change of its server (which the team record carries), tells its members
// "team.member" naming each of them.
#include "teams_routes.h"

#include "api_context.h"
#include "dashboard/attention_routes.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QUrl>

namespace tolvik::devbackend {

namespace {

QString teamsRouteSettingsKey(const QString& teamId)
{
    return QStringLiteral("team_settings:") + teamId;
}

QString teamsRouteServerKey(const QString& teamId)
{
    return QStringLiteral("team_server:") + teamId;
}

QString teamsRouteHistoryKey(const QString& teamId, const QString& userId)
{
    return QStringLiteral("team_member_history:") + teamId + QLatin1Char(':') + userId;
}

QString teamsRouteInvitesKey()
{
    return QStringLiteral("team_invites");
}

Json teamsRouteSettings(Store& store, const QString& teamId)
{
    Json settings = store.metaJson(teamsRouteSettingsKey(teamId), Json::object());
    if (!settings.is_object())
        settings = Json::object();
    if (!settings.contains("modules"))
        settings["modules"] = Json::array();
    if (!settings.contains("share_history_with_new_members"))
        settings["share_history_with_new_members"] = true;
    if (!settings.contains("mission_doc_id"))
        settings["mission_doc_id"] = nullptr;
    if (!settings.contains("description"))
        settings["description"] = nullptr;
    if (!settings.contains("deleted"))
        settings["deleted"] = false;
    return settings;
}

void teamsRouteSaveSettings(Store& store, const QString& teamId, const Json& settings)
{
    store.setMetaJson(teamsRouteSettingsKey(teamId), settings);
}

void teamsRouteSetSetting(Store& store, const QString& teamId, const char* key, const Json& value)
{
    Json settings = teamsRouteSettings(store, teamId);
    settings[key] = value;
    teamsRouteSaveSettings(store, teamId, settings);
}

Json teamsRouteServerState(Store& store, const QString& teamId)
{
    Json server = store.metaJson(teamsRouteServerKey(teamId), Json::object());
    if (!server.is_object())
        server = Json::object();
    if (!server.contains("status"))
        server["status"] = "unconfigured";
    if (!server.contains("provisioning_reads"))
        server["provisioning_reads"] = 0;
    if (!server.contains("config"))
        server["config"] = Json::object();
    return server;
}

void teamsRouteSaveServer(Store& store, const QString& teamId, const Json& server)
{
    store.setMetaJson(teamsRouteServerKey(teamId), server);
}

bool teamsRouteDeleted(Store& store, const QString& teamId)
{
    return teamsRouteSettings(store, teamId).value("deleted", false);
}

std::optional<QString> teamsRouteRole(ApiContext& context, const QString& teamId, const QString& userId)
{
    if (teamsRouteDeleted(context.store, teamId))
        return std::nullopt;
    return context.store.teamRole(teamId, userId);
}

// A team's own members read it, and so do the members of the workspace a group sits in.
bool teamsRouteMayRead(ApiContext& context, const TeamRecord& team, const QString& userId)
{
    if (teamsRouteRole(context, team.id, userId))
        return true;
    QString parent = team.parentId;
    for (int depth = 0; depth < 64 && !parent.isEmpty(); ++depth) {
        const auto above = context.store.team(parent);
        if (!above || teamsRouteDeleted(context.store, above->id))
            return false;
        if (above->parentId.isEmpty())
            return teamsRouteRole(context, above->id, userId).has_value();
        parent = above->parentId;
    }
    return false;
}

bool teamsRouteIsManager(const std::optional<QString>& role)
{
    return role && (*role == QLatin1String("owner") || *role == QLatin1String("admin"));
}

Json teamsRouteTeam(ApiContext& context, const TeamRecord& team)
{
    const QString created = isoFromMicros(team.createdAt);
    const Json settings = teamsRouteSettings(context.store, team.id);
    const Json server = teamsRouteServerState(context.store, team.id);
    Json json{{"id", toStd(team.id)},
              {"name", toStd(team.name)},
              {"description", settings["description"]},
              {"team_type", toStd(team.teamType)},
              {"is_active", true},
              {"created_by", toStd(team.createdBy)},
              {"created_at", toStd(created)},
              {"updated_at", toStd(created)},
              {"server_status", server["status"]},
              {"modules", settings["modules"]},
              {"mission_doc_id", settings["mission_doc_id"]},
              {"share_history_with_new_members", settings["share_history_with_new_members"]},
              {"build_channel", teamBuildChannelJson(context.store, team.id)},
              {"parent_team_id", team.parentId.isEmpty() ? Json() : Json(toStd(team.parentId))},
              {"member_count", context.store.teamMembers(team.id).size()}};
    if (settings.contains("group_kind"))
        json["group_kind"] = settings["group_kind"];
    // The workspace server as the settings page reads it.
    const QString serverStatus = jsonString(server, "status");
    const bool hasMachine = serverStatus != QLatin1String("unconfigured");
    const bool reachable = hasMachine && serverStatus != QLatin1String("provisioning");
    json["server_url"] = reachable ? Json("https://" + toStd(team.id) + ".example.test") : Json();
    json["machine_id"] = hasMachine ? Json("m-" + toStd(team.id)) : Json();
    json["machine_region"] = hasMachine ? server.value("region", Json("fra")) : Json();
    json["server_credits"] = hasMachine ? server.value("credits", Json(1000)) : Json(0);
    for (const char* key : {"ai_model_provider", "ai_model_name", "ai_character_name", "ai_character_prompt"})
        json[key] = server["config"].value(key, Json());
    return json;
}

Json teamsRouteMember(ApiContext& context, const TeamRecord& team, const QString& userId, const QString& role)
{
    const std::optional<QString> from = context.store.meta(teamsRouteHistoryKey(team.id, userId));
    // A member's skills are those of their profile.
    const Json profile = context.store.profile(userId);
    const auto skills = profile.is_object() ? profile.find("skills") : profile.end();
    return Json{{"id", toStd(team.id + QLatin1Char(':') + userId)},
                {"skills", skills != profile.end() && skills->is_array() ? *skills : Json::array()},
                {"team_id", toStd(team.id)},
                {"user_id", toStd(userId)},
                {"role", toStd(role)},
                {"joined_at", toStd(isoFromMicros(team.createdAt))},
                {"display_name", toStd(context.chat.displayName(userId))},
                {"history_visible_from", from && !from->isEmpty() ? Json(toStd(*from)) : Json()}};
}

// A group's members are its own, then everyone held through the groups beneath it (as members).
Json teamsRouteMembers(ApiContext& context, const TeamRecord& team)
{
    Json members = Json::array();
    QSet<QString> listed;
    for (const auto& [member, role] : context.store.teamMembers(team.id)) {
        listed.insert(member);
        members.push_back(teamsRouteMember(context, team, member, role));
    }
    if (team.parentId.isEmpty())
        return members;
    QList<QString> below{team.id};
    QSet<QString> seen{team.id};
    for (int at = 0; at < below.size() && at < 10000; ++at) {
        for (const TeamRecord& child : context.store.childTeams(below[at])) {
            if (seen.contains(child.id) || teamsRouteDeleted(context.store, child.id))
                continue;
            seen.insert(child.id);
            below.append(child.id);
            for (const auto& [member, role] : context.store.teamMembers(child.id)) {
                if (listed.contains(member) || role == u"guest")
                    continue;
                listed.insert(member);
                members.push_back(teamsRouteMember(context, team, member, QStringLiteral("member")));
            }
        }
    }
    return members;
}

Json teamsRouteInvites(Store& store)
{
    Json invites = store.metaJson(teamsRouteInvitesKey(), Json::array());
    return invites.is_array() ? invites : Json::array();
}

// The invitation as clients see it; its link token only for the inviting side.
Json teamsRouteInviteView(ApiContext& context, const Json& invite, const QString& viewer, bool withToken = false)
{
    const QString teamId = jsonString(invite, "team_id");
    const auto team = context.store.team(teamId);
    const QString message = jsonString(invite, "message");
    const QString email = jsonString(invite, "invitee_email");
    Json groups = Json::array();
    for (const Json& groupId : invite.value("group_ids", Json::array())) {
        const auto group = groupId.is_string() ? context.store.team(QString::fromStdString(groupId.get<std::string>()))
                                               : std::nullopt;
        if (group)
            groups.push_back(Json{{"id", groupId}, {"name", toStd(group->name)}});
    }
    return Json{{"id", invite["id"]},
                {"team_id", toStd(teamId)},
                {"team_name", team ? Json(toStd(team->name)) : Json()},
                {"role", invite["role"]},
                {"message", message.isEmpty() ? Json() : Json(toStd(message))},
                {"inviter_name", toStd(context.chat.displayName(jsonString(invite, "inviter_id")))},
                {"invitee_email", email.isEmpty() ? Json() : Json(toStd(email))},
                {"status", invite["status"]},
                {"is_expired", false},
                {"addressed_to_viewer", jsonString(invite, "invitee_id") == viewer},
                {"token", withToken ? invite.value("token", Json()) : Json()},
                {"group_ids", invite.value("group_ids", Json::array())},
                {"groups", groups},
                {"share_history", invite.value("share_history", Json())}};
}

// Whether an invite is meant for this user: by id, else by its address (any case).
bool teamsRouteInviteIsFor(Store& store, const Json& invite, const QString& userId)
{
    if (jsonString(invite, "invitee_id") == userId)
        return true;
    const QString email = jsonString(invite, "invitee_email");
    const auto user = store.userById(userId);
    return !email.isEmpty() && user && user->email.compare(email, Qt::CaseInsensitive) == 0;
}

HttpResponse teamsRouteNotFound()
{
    return HttpResponse::detailText(404, QStringLiteral("Team not found"));
}

HttpResponse teamsRouteForbidden(const QString& message)
{
    return HttpResponse::detailForm(403, QStringLiteral("forbidden"), message);
}

// The caller's role in the team, or none with `refusal` set: "not found" to
// whoever is not a member, "forbidden" with `managersOnly` (when given) to a
// member who is neither owner nor admin.
std::optional<QString> teamsRouteCallerRole(ApiContext& context, const QString& teamId, const QString& userId,
                                            HttpResponse* refusal, const QString& managersOnly = QString())
{
    std::optional<QString> role = teamsRouteRole(context, teamId, userId);
    if (!role) {
        *refusal = teamsRouteNotFound();
        return std::nullopt;
    }
    if (!managersOnly.isEmpty() && !teamsRouteIsManager(role)) {
        *refusal = teamsRouteForbidden(managersOnly);
        return std::nullopt;
    }
    return role;
}

// The target member's role, or none with `refusal` set to "Member not found".
std::optional<QString> teamsRouteTargetRole(ApiContext& context, const QString& teamId, const QString& userId,
                                            HttpResponse* refusal)
{
    std::optional<QString> role = teamsRouteRole(context, teamId, userId);
    if (!role)
        *refusal = HttpResponse::detailText(404, QStringLiteral("Member not found"));
    return role;
}

// Tells the team's members (and whoever else is named) that a membership changed.
void teamsRoutePublishMember(ApiContext& context, const QString& teamId, const QString& userId,
                             const QStringList& alsoTell = {})
{
    QStringList recipients = alsoTell;
    for (const auto& [member, role] : context.store.teamMembers(teamId)) {
        if (!recipients.contains(member))
            recipients << member;
    }
    const Json data{{"user_id", toStd(userId)}, {"team_id", toStd(teamId)}};
    for (const QString& recipient : recipients)
        context.hub.publishInbox(recipient, QStringLiteral("team.member"), QString(), data);
}

// Tells "team.invite" of the team to whom an invite's change shows: the team's owners and admins,
// who keep its invite list (the inviter among them), and its invitee, by id or by an address that
// now has an account.
void teamsRouteTellInvite(ApiContext& context, const Json& invite)
{
    const QString teamId = jsonString(invite, "team_id");
    QStringList people;
    for (const auto& [member, role] : context.store.teamMembers(teamId)) {
        if (teamsRouteIsManager(role))
            people << member;
    }
    QString inviteeId = jsonString(invite, "invitee_id");
    if (inviteeId.isEmpty() && !jsonString(invite, "invitee_email").isEmpty()) {
        if (const auto invitee = context.store.userByEmail(jsonString(invite, "invitee_email")))
            inviteeId = invitee->id;
    }
    people << inviteeId;
    people.removeAll(QString());
    people.removeDuplicates();
    for (const QString& person : people)
        context.hub.publishInbox(person, QStringLiteral("team.invite"), QString(), Json{{"team_id", toStd(teamId)}});
}

} // namespace

Json standInTeamJson(ApiContext& context, const TeamRecord& team)
{
    return teamsRouteTeam(context, team);
}

void standInSetTeamSetting(Store& store, const QString& teamId, const char* key, const Json& value)
{
    teamsRouteSetSetting(store, teamId, key, value);
}

bool standInTeamDeleted(Store& store, const QString& teamId)
{
    return teamsRouteDeleted(store, teamId);
}

void standInPublishTeamMember(ApiContext& context, const QString& teamId, const QString& userId,
                              const QStringList& alsoTell)
{
    teamsRoutePublishMember(context, teamId, userId, alsoTell);
}

void standInTellTeamChanged(ApiContext& context, const QString& teamId)
{
    for (const auto& [member, role] : context.store.teamMembers(teamId)) {
        context.hub.publishInbox(member, QStringLiteral("team.member"), QString(),
                                 Json{{"user_id", toStd(member)}, {"team_id", toStd(teamId)}});
    }
}

void standInSetTeamModules(Store& store, const QString& teamId, const QStringList& modules)
{
    Json list = Json::array();
    for (const QString& module : modules)
        list.push_back(toStd(module));
    teamsRouteSetSetting(store, teamId, "modules", list);
}

QStringList standInTeamModules(Store& store, const QString& teamId)
{
    QStringList modules;
    const Json settings = teamsRouteSettings(store, teamId);
    for (const Json& module : settings["modules"])
        if (module.is_string())
            modules.append(QString::fromStdString(module.get<std::string>()));
    return modules;
}

void standInStartMemberHistory(Store& store, const QString& teamId, const QString& userId,
                               std::optional<bool> shareHistory, qint64 now)
{
    const bool shared = shareHistory ? *shareHistory
                                     : teamsRouteSettings(store, teamId).value("share_history_with_new_members", true);
    store.setMeta(teamsRouteHistoryKey(teamId, userId), shared ? QString() : isoFromMicros(now));
}

void registerTeamsRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/teams/mine"),
               withBearer(context, [&context, &store](const HttpRequest&, const AuthContext& user) {
        Json teams = Json::array();
        for (const auto& [team, role] : store.teamsOfUser(user.userId)) {
            if (teamsRouteDeleted(store, team.id))
                continue;
            Json json = teamsRouteTeam(context, team);
            json["my_role"] = toStd(role);
            teams.push_back(json);
        }
        return HttpResponse::json(200, Json{{"teams", teams}});
    }));

    router.add("POST", QStringLiteral("/api/v1/teams"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString name = jsonString(*body, "name").trimmed();
        if (name.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("A name is required"));
        QString type = jsonString(*body, "team_type");
        if (type.isEmpty())
            type = QStringLiteral("company");
        const TeamRecord team{newUuid(), name, type, QString(), user.userId, nowMicros()};
        store.transaction([&] {
            store.insertTeam(team);
            store.setTeamMember(team.id, user.userId, QStringLiteral("owner"), team.createdAt);
            const QString description = jsonString(*body, "description");
            if (!description.isEmpty())
                teamsRouteSetSetting(store, team.id, "description", toStd(description));
        });
        // The maker's other clients list the new workspace.
        standInTellTeamChanged(context, team.id);
        Json json = teamsRouteTeam(context, team);
        json["my_role"] = "owner";
        return HttpResponse::json(201, json);
    }));

    // Before "/teams/{id}", which would take "members" for an id.
    router.add("GET", QStringLiteral("/api/v1/teams/members"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        Json byTeam = Json::object();
        for (const QString& pair : request.query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            if (!pair.startsWith(QLatin1String("team_ids=")))
                continue;
            const QString id = QUrl::fromPercentEncoding(pair.mid(9).toUtf8());
            const auto team = store.team(id);
            // Only teams the caller may read are answered.
            if (!team || !teamsRouteMayRead(context, *team, user.userId))
                continue;
            byTeam[toStd(id)] = teamsRouteMembers(context, *team);
        }
        return HttpResponse::json(200, Json{{"members", byTeam}});
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const auto team = store.team(id);
        if (!team || !teamsRouteMayRead(context, *team, user.userId))
            return teamsRouteNotFound();
        return HttpResponse::json(200, teamsRouteTeam(context, *team));
    }));

    router.add("PATCH", QStringLiteral("/api/v1/teams/{id}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!store.team(id))
            return teamsRouteNotFound();
        HttpResponse refusal;
        const auto role = teamsRouteCallerRole(context, id, user.userId, &refusal,
                                               QStringLiteral("Only owners and admins can change the team"));
        if (!role)
            return refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        if (!body->is_object())
            return HttpResponse::detailText(422, QStringLiteral("Expected an object"));
        const auto name = body->find("name");
        if (name != body->end() && (!name->is_string() || fromStd(name->get<std::string>()).trimmed().isEmpty()))
            return HttpResponse::detailText(422, QStringLiteral("A name is required"));
        for (const char* key : {"mission_doc_id", "description"}) {
            const auto value = body->find(key);
            if (value != body->end() && !value->is_string() && !value->is_null())
                return HttpResponse::detailText(422, QStringLiteral("%1 must be text or null").arg(QLatin1String(key)));
        }
        store.transaction([&] {
            if (name != body->end())
                store.renameTeam(id, fromStd(name->get<std::string>()).trimmed());
            Json settings = teamsRouteSettings(store, id);
            for (const char* key : {"mission_doc_id", "description"}) {
                if (body->contains(key))
                    settings[key] = (*body)[key];
            }
            teamsRouteSaveSettings(store, id, settings);
        });
        standInTellTeamChanged(context, id);
        return HttpResponse::json(200, teamsRouteTeam(context, *store.team(id)));
    }));

    router.add("DELETE", QStringLiteral("/api/v1/teams/{id}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        HttpResponse refusal;
        const auto role = teamsRouteCallerRole(context, id, user.userId, &refusal);
        if (!role)
            return refusal;
        if (*role != QLatin1String("owner"))
            return teamsRouteForbidden(QStringLiteral("Only the owner can delete it"));
        teamsRouteSetSetting(store, id, "deleted", true);
        // Each member's list drops it.
        standInTellTeamChanged(context, id);
        return HttpResponse::json(200, Json{{"deleted", true}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/teams/{id}/new-member-history"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        HttpResponse refusal;
        const auto role = teamsRouteCallerRole(context, id, user.userId, &refusal,
                                               QStringLiteral("Only owners and admins can change this"));
        if (!role)
            return refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto enabled = body->is_object() ? body->find("enabled") : body->end();
        if (!body->is_object() || enabled == body->end() || !enabled->is_boolean())
            return HttpResponse::detailText(422, QStringLiteral("enabled must be true or false"));
        teamsRouteSetSetting(store, id, "share_history_with_new_members", *enabled);
        standInTellTeamChanged(context, id);
        return HttpResponse::json(200, Json{{"share_history_with_new_members", *enabled}});
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/members"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const auto team = store.team(id);
        if (!team || !teamsRouteMayRead(context, *team, user.userId))
            return teamsRouteNotFound();
        const Json members = teamsRouteMembers(context, *team);
        return HttpResponse::json(200, Json{{"members", members}, {"data", members}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/teams/{id}/members/{user}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const QString target = request.params.value(QStringLiteral("user"));
        HttpResponse refusal;
        const auto role = teamsRouteCallerRole(context, id, user.userId, &refusal);
        if (!role)
            return refusal;
        const auto targetRole = teamsRouteTargetRole(context, id, target, &refusal);
        if (!targetRole)
            return refusal;
        if (*targetRole == QLatin1String("owner"))
            return teamsRouteForbidden(QStringLiteral("The owner cannot leave or be removed"));
        if (target != user.userId && !teamsRouteIsManager(role))
            return teamsRouteForbidden(QStringLiteral("Only owners and admins can remove members"));
        if (target != user.userId && *role == QLatin1String("admin") && *targetRole == QLatin1String("admin"))
            return teamsRouteForbidden(QStringLiteral("Only the owner can remove an admin"));
        const QStringList before = [&] {
            QStringList ids;
            for (const auto& [member, memberRole] : store.teamMembers(id))
                ids << member;
            return ids;
        }();
        store.transaction([&] {
            store.removeTeamMember(id, target);
            store.setMeta(teamsRouteHistoryKey(id, target), QString());
        });
        teamsRoutePublishMember(context, id, target, before);
        return HttpResponse::json(200, Json{{"removed", true}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/teams/{id}/members/{user}/role"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const QString target = request.params.value(QStringLiteral("user"));
        HttpResponse refusal;
        const auto role = teamsRouteCallerRole(context, id, user.userId, &refusal,
                                               QStringLiteral("Only owners and admins can change roles"));
        if (!role)
            return refusal;
        const auto targetRole = teamsRouteTargetRole(context, id, target, &refusal);
        if (!targetRole)
            return refusal;
        if (*targetRole == QLatin1String("owner"))
            return teamsRouteForbidden(QStringLiteral("The owner's role cannot change"));
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString next = body->is_object() ? jsonString(*body, "role") : QString();
        if (next != QLatin1String("admin") && next != QLatin1String("member") && next != QLatin1String("guest"))
            return HttpResponse::detailText(422, QStringLiteral("Unknown role"));
        if (*role == QLatin1String("admin") && next == QLatin1String("admin") && *targetRole != QLatin1String("admin"))
            return teamsRouteForbidden(QStringLiteral("Only the owner can make admins"));
        store.setTeamMember(id, target, next, nowMicros());
        teamsRoutePublishMember(context, id, target);
        return HttpResponse::json(200, Json{{"user_id", toStd(target)}, {"role", toStd(next)}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/teams/{id}/members/{user}/history"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const QString target = request.params.value(QStringLiteral("user"));
        HttpResponse refusal;
        const auto role = teamsRouteCallerRole(context, id, user.userId, &refusal,
                                               QStringLiteral("Only owners and admins can share history"));
        if (!role)
            return refusal;
        if (!teamsRouteTargetRole(context, id, target, &refusal))
            return refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto from = body->is_object() ? body->find("visible_from") : body->end();
        if (!body->is_object() || from == body->end() || !(from->is_null() || from->is_string()))
            return HttpResponse::detailText(422, QStringLiteral("visible_from must be a time or null"));
        QString stored;
        if (from->is_string()) {
            const std::optional<qint64> micros = microsFromIso(fromStd(from->get<std::string>()));
            if (!micros)
                return HttpResponse::detailText(422, QStringLiteral("visible_from must be a time or null"));
            stored = isoFromMicros(*micros);
        }
        store.setMeta(teamsRouteHistoryKey(id, target), stored);
        teamsRoutePublishMember(context, id, target);
        return HttpResponse::json(200, Json{{"user_id", toStd(target)},
                                            {"history_visible_from", stored.isEmpty() ? Json() : Json(toStd(stored))}});
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/sub-teams"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!teamsRouteRole(context, id, user.userId))
            return teamsRouteNotFound();
        // Every group of the workspace, at any depth, parents before children.
        Json groups = Json::array();
        QStringList pending{id};
        QSet<QString> seen{id};
        while (!pending.isEmpty()) {
            for (const TeamRecord& team : store.childTeams(pending.takeFirst())) {
                if (seen.contains(team.id) || teamsRouteDeleted(store, team.id))
                    continue;
                seen.insert(team.id);
                pending.append(team.id);
                groups.push_back(teamsRouteTeam(context, team));
            }
        }
        return HttpResponse::json(200, Json{{"teams", groups}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/teams/{id}/modules/{module}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const QString module = request.params.value(QStringLiteral("module"));
        HttpResponse refusal;
        const auto role = teamsRouteCallerRole(context, id, user.userId, &refusal,
                                               QStringLiteral("Only admins can change modules"));
        if (!role)
            return refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        Json settings = teamsRouteSettings(store, id);
        Json modules = Json::array();
        for (const Json& existing : settings["modules"]) {
            if (existing != Json(toStd(module)))
                modules.push_back(existing);
        }
        if (body->is_object() && body->value("enabled", false))
            modules.push_back(toStd(module));
        teamsRouteSetSetting(store, id, "modules", modules);
        standInTellTeamChanged(context, id);
        return HttpResponse::json(200, Json{{"modules", modules}});
    }));

    router.add("POST", QStringLiteral("/api/v1/teams/{id}/invites"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        HttpResponse refusal;
        const auto role = teamsRouteCallerRole(context, id, user.userId, &refusal);
        if (!role)
            return refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        QString inviteeId = jsonString(*body, "user_id");
        const QString inviteeEmail = jsonString(*body, "email_or_username");
        if (inviteeId.isEmpty() && !inviteeEmail.isEmpty()) {
            if (const auto invitee = store.userByEmail(inviteeEmail))
                inviteeId = invitee->id;
        }
        if (inviteeId.isEmpty() && inviteeEmail.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("Say whom to invite"));
        QString inviteRole = jsonString(*body, "role");
        if (inviteRole.isEmpty())
            inviteRole = QStringLiteral("member");
        const auto shareHistory = body->find("share_history");
        Json groupIds = Json::array();
        if (const auto groups = body->find("group_ids"); groups != body->end() && groups->is_array()) {
            for (const Json& group : *groups) {
                if (group.is_string())
                    groupIds.push_back(group);
            }
        }
        Json invite{{"id", toStd(newUuid())},
                    {"team_id", toStd(id)},
                    {"inviter_id", toStd(user.userId)},
                    {"invitee_id", toStd(inviteeId)},
                    {"invitee_email", toStd(inviteeEmail)},
                    {"role", toStd(inviteRole)},
                    {"message", toStd(jsonString(*body, "message"))},
                    {"share_history", shareHistory != body->end() && shareHistory->is_boolean() ? *shareHistory : Json()},
                    {"group_ids", groupIds},
                    {"token", toStd(randomToken(18))},
                    {"status", "pending"}};
        Json invites = teamsRouteInvites(store);
        invites.push_back(invite);
        store.setMetaJson(teamsRouteInvitesKey(), invites);
        teamsRouteTellInvite(context, invite);
        return HttpResponse::json(201, teamsRouteInviteView(context, invite, user.userId, true));
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/invites"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!teamsRouteRole(context, id, user.userId))
            return teamsRouteNotFound();
        Json out = Json::array();
        for (const Json& invite : teamsRouteInvites(store)) {
            if (jsonString(invite, "team_id") == id)
                out.push_back(teamsRouteInviteView(context, invite, user.userId, true));
        }
        return HttpResponse::json(200, out);
    }));

    // Cancelling drops a waiting invitation; resending keeps it as it is and
    // tells the invitee again. Both are for the team's owners and admins.
    router.add("DELETE", QStringLiteral("/api/v1/teams/{id}/invites/{invite}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        HttpResponse refusal;
        if (!teamsRouteCallerRole(context, id, user.userId, &refusal,
                                  QStringLiteral("Only owners and admins can cancel invites")))
            return refusal;
        const std::string inviteId = toStd(request.params.value(QStringLiteral("invite")));
        Json invites = teamsRouteInvites(store);
        Json kept = Json::array();
        std::optional<Json> cancelled;
        for (const Json& invite : invites) {
            const bool match = invite.value("id", std::string()) == inviteId && jsonString(invite, "team_id") == id;
            if (!match)
                kept.push_back(invite);
            else
                cancelled = invite;
        }
        if (!cancelled)
            return HttpResponse::detailText(404, QStringLiteral("Invite not found"));
        store.setMetaJson(teamsRouteInvitesKey(), kept);
        // The invitee's list of invitations loses it, and so does the team's.
        teamsRouteTellInvite(context, *cancelled);
        return HttpResponse::json(200, Json{{"success", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/teams/{id}/invites/{invite}/resend"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        HttpResponse refusal;
        if (!teamsRouteCallerRole(context, id, user.userId, &refusal,
                                  QStringLiteral("Only owners and admins can resend invites")))
            return refusal;
        const std::string inviteId = toStd(request.params.value(QStringLiteral("invite")));
        for (const Json& invite : teamsRouteInvites(store)) {
            if (invite.value("id", std::string()) != inviteId || jsonString(invite, "team_id") != id)
                continue;
            teamsRouteTellInvite(context, invite);
            return HttpResponse::json(200, Json{{"success", true}});
        }
        return HttpResponse::detailText(404, QStringLiteral("Invite not found"));
    }));

    router.add("GET", QStringLiteral("/api/v1/invites/mine"),
               withBearer(context, [&context, &store](const HttpRequest&, const AuthContext& user) {
        Json out = Json::array();
        for (const Json& invite : teamsRouteInvites(store)) {
            if (jsonString(invite, "invitee_id") == user.userId && jsonString(invite, "status") == QLatin1String("pending"))
                out.push_back(teamsRouteInviteView(context, invite, user.userId));
        }
        return HttpResponse::json(200, out);
    }));

    router.add("POST", QStringLiteral("/api/v1/invites/{id}/accept"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString inviteId = request.params.value(QStringLiteral("id"));
        Json invites = teamsRouteInvites(store);
        for (Json& invite : invites) {
            if (jsonString(invite, "id") != inviteId)
                continue;
            if (jsonString(invite, "status") != QLatin1String("pending"))
                break;
            if (!teamsRouteInviteIsFor(store, invite, user.userId))
                return HttpResponse::detailForm(403, QStringLiteral("invite_for_another_account"),
                                                QStringLiteral("This invite was sent to another account"));
            const QString teamId = jsonString(invite, "team_id");
            const bool shareHistory = invite["share_history"].is_boolean()
                                          ? invite["share_history"].get<bool>()
                                          : teamsRouteSettings(store, teamId).value("share_history_with_new_members", true);
            const qint64 now = nowMicros();
            invite["status"] = "accepted";
            store.transaction([&] {
                store.setMetaJson(teamsRouteInvitesKey(), invites);
                store.setTeamMember(teamId, user.userId, jsonString(invite, "role"), now);
                // Groups of this workspace named by the invite, from the first day.
                for (const Json& group : invite.value("group_ids", Json::array())) {
                    const auto record = group.is_string() ? store.team(QString::fromStdString(group.get<std::string>()))
                                                          : std::nullopt;
                    if (record && record->parentId == teamId)
                        store.setTeamMember(record->id, user.userId, QStringLiteral("member"), now);
                }
                // Without the team's history the new member reads only what comes after joining.
                store.setMeta(teamsRouteHistoryKey(teamId, user.userId), shareHistory ? QString() : isoFromMicros(now));
            });
            teamsRoutePublishMember(context, teamId, user.userId);
            teamsRouteTellInvite(context, invite);
            standInSettleAttention(context, user.userId, "invite_id", inviteId);
            return HttpResponse::json(200, Json{{"team_id", toStd(teamId)}});
        }
        return HttpResponse::detailText(404, QStringLiteral("Invite not found"));
    }));

    // Open without a bearer token; with one, the answer says whether the invite is the caller's.
    router.add("GET", QStringLiteral("/api/v1/invites/resolve/{token}"), [&context, &store](const HttpRequest& request) {
        const QString token = request.params.value(QStringLiteral("token"));
        std::optional<QString> viewer;
        if (const QByteArray bearer = request.bearerToken(); !bearer.isEmpty()) {
            const auto auth = context.auth.verifyAccessToken(bearer);
            if (!auth)
                return HttpResponse::detailText(401, QStringLiteral("Not authenticated"));
            viewer = auth->userId;
        }
        for (const Json& invite : teamsRouteInvites(store)) {
            if (token.isEmpty() || jsonString(invite, "token") != token)
                continue;
            Json view = teamsRouteInviteView(context, invite, viewer.value_or(QString()));
            view["addressed_to_viewer"] = viewer ? Json(teamsRouteInviteIsFor(store, invite, *viewer)) : Json();
            view.erase("group_ids");
            view.erase("share_history");
            return HttpResponse::json(200, view);
        }
        return HttpResponse::detailText(404, QStringLiteral("Invite not found"));
    });

    router.add("POST", QStringLiteral("/api/v1/invites/{id}/decline"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString inviteId = request.params.value(QStringLiteral("id"));
        Json invites = teamsRouteInvites(store);
        for (Json& invite : invites) {
            if (jsonString(invite, "id") != inviteId || !teamsRouteInviteIsFor(store, invite, user.userId))
                continue;
            invite["status"] = "declined";
            store.setMetaJson(teamsRouteInvitesKey(), invites);
            teamsRouteTellInvite(context, invite);
            standInSettleAttention(context, user.userId, "invite_id", inviteId);
            return HttpResponse::json(200, Json{{"declined", true}});
        }
        return HttpResponse::detailText(404, QStringLiteral("Invite not found"));
    }));

    // The workspace's own server.
    auto serverRecord = [&store](const QString& teamId) {
        const Json server = teamsRouteServerState(store, teamId);
        const QString status = jsonString(server, "status");
        Json record = server["config"];
        record["team_id"] = toStd(teamId);
        record["server_status"] = toStd(status);
        record["server_url"] = status == QLatin1String("online") ? Json("https://" + toStd(teamId) + ".example.test") : Json();
        record["machine_id"] = status == QLatin1String("unconfigured") ? Json() : Json("m-" + toStd(teamId));
        return record;
    };
    auto managing = [&context](const QString& teamId, const QString& userId) {
        return teamsRouteIsManager(teamsRouteRole(context, teamId, userId));
    };

    router.add("POST", QStringLiteral("/api/v1/teams/{id}/server/provision"),
               withBearer(context, [&context, &store, serverRecord, managing](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!managing(id, user.userId))
            return teamsRouteNotFound();
        Json server = teamsRouteServerState(store, id);
        if (jsonString(server, "status") != QLatin1String("unconfigured"))
            return HttpResponse::detailText(409, QStringLiteral("Server already exists"));
        server["status"] = "provisioning";
        server["provisioning_reads"] = 4;
        // Each server gets its own secret; none is built in.
        server["token"] = toStd(randomToken(24));
        teamsRouteSaveServer(store, id, server);
        standInTellTeamChanged(context, id);
        return HttpResponse::json(200, serverRecord(id));
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/server"),
               withBearer(context, [&store, serverRecord, managing](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!managing(id, user.userId))
            return teamsRouteNotFound();
        Json answer = serverRecord(id);
        Json server = teamsRouteServerState(store, id);
        if (jsonString(server, "status") == QLatin1String("provisioning")) {
            const int reads = server.value("provisioning_reads", 0) - 1;
            server["provisioning_reads"] = reads;
            if (reads <= 0)
                server["status"] = "online";
            teamsRouteSaveServer(store, id, server);
        }
        const QString token = jsonString(server, "token");
        answer["server_token"] = token.isEmpty() ? Json() : Json(toStd(token));
        return HttpResponse::json(200, answer);
    }));

    router.add("PUT", QStringLiteral("/api/v1/teams/{id}/server"),
               withBearer(context, [&context, &store, managing](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!managing(id, user.userId))
            return teamsRouteNotFound();
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        Json server = teamsRouteServerState(store, id);
        for (const char* key : {"ai_model_provider", "ai_model_name", "ai_character_name", "ai_character_prompt"}) {
            if (body->is_object() && body->contains(key))
                server["config"][key] = (*body)[key];
        }
        teamsRouteSaveServer(store, id, server);
        standInTellTeamChanged(context, id);
        return HttpResponse::json(200, server["config"]);
    }));

    for (const char* action : {"start", "stop"}) {
        const QString verb = QString::fromLatin1(action);
        router.add("POST", QStringLiteral("/api/v1/teams/{id}/server/") + verb,
                   withBearer(context, [&context, &store, serverRecord, managing, verb](const HttpRequest& request, const AuthContext& user) {
            const QString id = request.params.value(QStringLiteral("id"));
            if (!managing(id, user.userId))
                return teamsRouteNotFound();
            Json server = teamsRouteServerState(store, id);
            if (jsonString(server, "status") == QLatin1String("unconfigured"))
                return HttpResponse::detailText(409, QStringLiteral("No server"));
            server["status"] = verb == QLatin1String("start") ? "online" : "stopped";
            teamsRouteSaveServer(store, id, server);
            standInTellTeamChanged(context, id);
            Json answer = serverRecord(id);
            answer["success"] = true;
            return HttpResponse::json(200, answer);
        }));
    }

    router.add("DELETE", QStringLiteral("/api/v1/teams/{id}/server"),
               withBearer(context, [&context, &store, managing](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!managing(id, user.userId))
            return teamsRouteNotFound();
        teamsRouteSaveServer(store, id, Json::object());
        standInTellTeamChanged(context, id);
        return HttpResponse::json(200, Json{{"success", true}, {"destroyed", true}});
    }));
}

} // namespace tolvik::devbackend
