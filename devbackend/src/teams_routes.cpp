// The stand-in's teams API: "/teams/mine", single teams, groups, members,
// modules, invitations and the workspace's own server.
//
//   GET    /api/v1/teams/mine                 {"teams": [team + "my_role"]}
//   GET    /api/v1/teams/{id}                 the team (404 unless a member)
//   GET    /api/v1/teams/{id}/members         {"members": [...], "data": [...]}
//   GET    /api/v1/teams/{id}/sub-teams       {"teams": [groups]}
//   POST   /api/v1/teams                      201 the new team (creator is owner)
//   DELETE /api/v1/teams/{id}                 owner only
//   PATCH  /api/v1/teams/{id}/modules/{m}     {"modules": [...]} (owner or admin)
//   POST   /api/v1/teams/{id}/invites         invite by "user_id" or "email_or_username"
//   GET    /api/v1/teams/{id}/invites         [invites]
//   GET    /api/v1/invites/mine               [invites addressed to the caller]
//   POST   /api/v1/invites/{id}/accept        403 "invite_for_another_account" for others
//   POST   /api/v1/invites/{id}/decline
//   POST   /api/v1/teams/{id}/server/provision, GET/PUT/DELETE /api/v1/teams/{id}/server,
//   POST   /api/v1/teams/{id}/server/start|stop
// The server record reports "provisioning" for four reads after a provision
// request, then "online".
#include "teams_routes.h"

#include "api_context.h"
#include "chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>

#include <memory>

namespace tolvik::devbackend {

namespace {

struct TeamsRouteInvite
{
    QString id;
    QString teamId;
    QString inviterId;
    QString inviteeId;     // empty when invited by e-mail only
    QString inviteeEmail;
    QString role;
    QString message;
    QString status = QStringLiteral("pending");
};

struct TeamsRouteServer
{
    QString status = QStringLiteral("unconfigured");
    int provisioningReads = 0;
    Json config = Json::object();
};

struct TeamsRouteState
{
    QHash<QString, QStringList> modules;
    QList<TeamsRouteInvite> invites;
    QHash<QString, TeamsRouteServer> servers;
};

// Deleted team ids (the store keeps its rows).
QSet<QString>& teamsRouteDeleted()
{
    static QSet<QString> deleted;
    return deleted;
}

std::optional<QString> teamsRouteRole(ApiContext& context, const QString& teamId, const QString& userId)
{
    if (teamsRouteDeleted().contains(teamId))
        return std::nullopt;
    for (const auto& [member, role] : context.store.teamMembers(teamId)) {
        if (member == userId)
            return role;
    }
    return std::nullopt;
}

Json teamsRouteTeam(ApiContext& context, TeamsRouteState& state, const TeamRecord& team)
{
    const QString created = isoFromMicros(team.createdAt);
    Json modules = Json::array();
    for (const QString& module : state.modules.value(team.id))
        modules.push_back(toStd(module));
    const TeamsRouteServer server = state.servers.value(team.id);
    Json json{{"id", toStd(team.id)},
              {"name", toStd(team.name)},
              {"description", Json()},
              {"team_type", toStd(team.teamType)},
              {"is_active", true},
              {"created_by", toStd(team.createdBy)},
              {"created_at", toStd(created)},
              {"updated_at", toStd(created)},
              {"server_status", toStd(server.status)},
              {"modules", modules},
              {"parent_team_id", team.parentId.isEmpty() ? Json() : Json(toStd(team.parentId))},
              {"member_count", context.store.teamMembers(team.id).size()}};
    return json;
}

Json teamsRouteMember(ApiContext& context, const TeamRecord& team, const QString& userId, const QString& role)
{
    return Json{{"id", toStd(team.id + QLatin1Char(':') + userId)},
                {"team_id", toStd(team.id)},
                {"user_id", toStd(userId)},
                {"role", toStd(role)},
                {"joined_at", toStd(isoFromMicros(team.createdAt))},
                {"display_name", toStd(context.chat.displayName(userId))}};
}

Json teamsRouteInvite(ApiContext& context, const TeamsRouteInvite& invite, const QString& viewer)
{
    const auto team = context.store.team(invite.teamId);
    return Json{{"id", toStd(invite.id)},
                {"team_id", toStd(invite.teamId)},
                {"team_name", team ? Json(toStd(team->name)) : Json()},
                {"role", toStd(invite.role)},
                {"message", invite.message.isEmpty() ? Json() : Json(toStd(invite.message))},
                {"inviter_name", toStd(context.chat.displayName(invite.inviterId))},
                {"invitee_email", invite.inviteeEmail.isEmpty() ? Json() : Json(toStd(invite.inviteeEmail))},
                {"status", toStd(invite.status)},
                {"is_expired", false},
                {"addressed_to_viewer", invite.inviteeId == viewer}};
}

HttpResponse teamsRouteNotFound()
{
    return HttpResponse::detailText(404, QStringLiteral("Team not found"));
}

TeamsRouteInvite* teamsRouteFindInvite(TeamsRouteState& state, const QString& id)
{
    for (TeamsRouteInvite& invite : state.invites) {
        if (invite.id == id)
            return &invite;
    }
    return nullptr;
}

} // namespace

void registerTeamsRoutes(Router& router, ApiContext& context)
{
    auto state = std::make_shared<TeamsRouteState>();

    router.add("GET", QStringLiteral("/api/v1/teams/mine"),
               withBearer(context, [&context, state](const HttpRequest&, const AuthContext& user) {
        Json teams = Json::array();
        for (const auto& [team, role] : context.store.teamsOfUser(user.userId)) {
            if (teamsRouteDeleted().contains(team.id))
                continue;
            Json json = teamsRouteTeam(context, *state, team);
            json["my_role"] = toStd(role);
            teams.push_back(json);
        }
        return HttpResponse::json(200, Json{{"teams", teams}});
    }));

    router.add("POST", QStringLiteral("/api/v1/teams"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString name = jsonString(*body, "name").trimmed();
        if (name.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("A name is required"));
        QString type = jsonString(*body, "team_type");
        if (type.isEmpty())
            type = QStringLiteral("company");
        const TeamRecord team{newUuid(), name, type, QString(), user.userId, nowMicros()};
        context.store.insertTeam(team);
        context.store.setTeamMember(team.id, user.userId, QStringLiteral("owner"), team.createdAt);
        Json json = teamsRouteTeam(context, *state, team);
        json["my_role"] = "owner";
        return HttpResponse::json(201, json);
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const auto team = context.store.team(id);
        if (!team || !teamsRouteRole(context, id, user.userId))
            return teamsRouteNotFound();
        return HttpResponse::json(200, teamsRouteTeam(context, *state, *team));
    }));

    router.add("DELETE", QStringLiteral("/api/v1/teams/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const auto role = teamsRouteRole(context, id, user.userId);
        if (!role)
            return teamsRouteNotFound();
        if (*role != QLatin1String("owner"))
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("Only the owner can delete it"));
        teamsRouteDeleted().insert(id);
        return HttpResponse::json(200, Json{{"deleted", true}});
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/members"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const auto team = context.store.team(id);
        if (!team || !teamsRouteRole(context, id, user.userId))
            return teamsRouteNotFound();
        Json members = Json::array();
        for (const auto& [member, role] : context.store.teamMembers(id))
            members.push_back(teamsRouteMember(context, *team, member, role));
        return HttpResponse::json(200, Json{{"members", members}, {"data", members}});
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/sub-teams"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!teamsRouteRole(context, id, user.userId))
            return teamsRouteNotFound();
        Json groups = Json::array();
        for (const auto& [team, role] : context.store.teamsOfUser(user.userId)) {
            if (team.parentId == id)
                groups.push_back(teamsRouteTeam(context, *state, team));
        }
        return HttpResponse::json(200, Json{{"teams", groups}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/teams/{id}/modules/{module}"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const QString module = request.params.value(QStringLiteral("module"));
        const auto role = teamsRouteRole(context, id, user.userId);
        if (!role)
            return teamsRouteNotFound();
        if (*role != QLatin1String("owner") && *role != QLatin1String("admin"))
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("Only admins can change modules"));
        HttpResponse refusal;
        const std::optional<Json> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        QStringList& modules = state->modules[id];
        modules.removeAll(module);
        if (body->value("enabled", false))
            modules << module;
        Json out = Json::array();
        for (const QString& m : modules)
            out.push_back(toStd(m));
        return HttpResponse::json(200, Json{{"modules", out}});
    }));

    router.add("POST", QStringLiteral("/api/v1/teams/{id}/invites"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const auto role = teamsRouteRole(context, id, user.userId);
        if (!role)
            return teamsRouteNotFound();
        HttpResponse refusal;
        const std::optional<Json> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        TeamsRouteInvite invite;
        invite.id = newUuid();
        invite.teamId = id;
        invite.inviterId = user.userId;
        invite.inviteeId = jsonString(*body, "user_id");
        invite.inviteeEmail = jsonString(*body, "email_or_username");
        if (invite.inviteeId.isEmpty() && !invite.inviteeEmail.isEmpty()) {
            if (const auto invitee = context.store.userByEmail(invite.inviteeEmail))
                invite.inviteeId = invitee->id;
        }
        if (invite.inviteeId.isEmpty() && invite.inviteeEmail.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("Say whom to invite"));
        invite.role = jsonString(*body, "role");
        if (invite.role.isEmpty())
            invite.role = QStringLiteral("member");
        invite.message = jsonString(*body, "message");
        state->invites.append(invite);
        if (!invite.inviteeId.isEmpty())
            context.hub.publishInbox(invite.inviteeId, QStringLiteral("team.invite"), QString(),
                                     Json{{"team_id", toStd(id)}});
        return HttpResponse::json(201, teamsRouteInvite(context, invite, user.userId));
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/invites"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!teamsRouteRole(context, id, user.userId))
            return teamsRouteNotFound();
        Json out = Json::array();
        for (const TeamsRouteInvite& invite : state->invites) {
            if (invite.teamId == id)
                out.push_back(teamsRouteInvite(context, invite, user.userId));
        }
        return HttpResponse::json(200, out);
    }));

    router.add("GET", QStringLiteral("/api/v1/invites/mine"),
               withBearer(context, [&context, state](const HttpRequest&, const AuthContext& user) {
        Json out = Json::array();
        for (const TeamsRouteInvite& invite : state->invites) {
            if (invite.inviteeId == user.userId && invite.status == QLatin1String("pending"))
                out.push_back(teamsRouteInvite(context, invite, user.userId));
        }
        return HttpResponse::json(200, out);
    }));

    router.add("POST", QStringLiteral("/api/v1/invites/{id}/accept"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        TeamsRouteInvite* invite = teamsRouteFindInvite(*state, request.params.value(QStringLiteral("id")));
        if (!invite || invite->status != QLatin1String("pending"))
            return HttpResponse::detailText(404, QStringLiteral("Invite not found"));
        if (invite->inviteeId != user.userId)
            return HttpResponse::detailForm(403, QStringLiteral("invite_for_another_account"),
                                            QStringLiteral("This invite was sent to another account"));
        invite->status = QStringLiteral("accepted");
        context.store.setTeamMember(invite->teamId, user.userId, invite->role, nowMicros());
        context.hub.publishInbox(user.userId, QStringLiteral("team.member"), QString(),
                                 Json{{"user_id", toStd(user.userId)}, {"team_id", toStd(invite->teamId)}});
        return HttpResponse::json(200, Json{{"team_id", toStd(invite->teamId)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/invites/{id}/decline"),
               withBearer(context, [state](const HttpRequest& request, const AuthContext& user) {
        TeamsRouteInvite* invite = teamsRouteFindInvite(*state, request.params.value(QStringLiteral("id")));
        if (!invite || invite->inviteeId != user.userId)
            return HttpResponse::detailText(404, QStringLiteral("Invite not found"));
        invite->status = QStringLiteral("declined");
        return HttpResponse::json(200, Json{{"declined", true}});
    }));

    // The workspace's own server.
    auto serverRecord = [state](const QString& teamId) {
        const TeamsRouteServer& server = state->servers[teamId];
        Json record = server.config;
        record["team_id"] = toStd(teamId);
        record["server_status"] = toStd(server.status);
        record["server_url"] = server.status == QLatin1String("online") ? Json("https://" + toStd(teamId) + ".example.test")
                                                                          : Json();
        record["machine_id"] = server.status == QLatin1String("unconfigured") ? Json() : Json("m-" + toStd(teamId));
        return record;
    };
    auto managing = [&context](const QString& teamId, const QString& userId) {
        const auto role = teamsRouteRole(context, teamId, userId);
        return role && (*role == QLatin1String("owner") || *role == QLatin1String("admin"));
    };

    router.add("POST", QStringLiteral("/api/v1/teams/{id}/server/provision"),
               withBearer(context, [state, serverRecord, managing](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!managing(id, user.userId))
            return teamsRouteNotFound();
        TeamsRouteServer& server = state->servers[id];
        if (server.status != QLatin1String("unconfigured"))
            return HttpResponse::detailText(409, QStringLiteral("Server already exists"));
        server.status = QStringLiteral("provisioning");
        server.provisioningReads = 4;
        return HttpResponse::json(200, serverRecord(id));
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/server"),
               withBearer(context, [state, serverRecord, managing](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!managing(id, user.userId))
            return teamsRouteNotFound();
        TeamsRouteServer& server = state->servers[id];
        const Json record = serverRecord(id);
        if (server.status == QLatin1String("provisioning") && --server.provisioningReads <= 0)
            server.status = QStringLiteral("online");
        Json answer = record;
        answer["server_token"] = "dev-server-token";
        return HttpResponse::json(200, answer);
    }));

    router.add("PUT", QStringLiteral("/api/v1/teams/{id}/server"),
               withBearer(context, [state, managing](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!managing(id, user.userId))
            return teamsRouteNotFound();
        HttpResponse refusal;
        const std::optional<Json> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        for (const char* key : {"ai_model_provider", "ai_model_name", "ai_character_name", "ai_character_prompt"}) {
            if (body->contains(key))
                state->servers[id].config[key] = (*body)[key];
        }
        return HttpResponse::json(200, state->servers[id].config);
    }));

    for (const char* action : {"start", "stop"}) {
        const QString verb = QString::fromLatin1(action);
        router.add("POST", QStringLiteral("/api/v1/teams/{id}/server/") + verb,
                   withBearer(context, [state, serverRecord, managing, verb](const HttpRequest& request, const AuthContext& user) {
            const QString id = request.params.value(QStringLiteral("id"));
            if (!managing(id, user.userId))
                return teamsRouteNotFound();
            TeamsRouteServer& server = state->servers[id];
            if (server.status == QLatin1String("unconfigured"))
                return HttpResponse::detailText(409, QStringLiteral("No server"));
            server.status = verb == QLatin1String("start") ? QStringLiteral("online") : QStringLiteral("stopped");
            return HttpResponse::json(200, serverRecord(id));
        }));
    }

    router.add("DELETE", QStringLiteral("/api/v1/teams/{id}/server"),
               withBearer(context, [state, managing](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!managing(id, user.userId))
            return teamsRouteNotFound();
        state->servers.remove(id);
        return HttpResponse::json(200, Json{{"destroyed", true}});
    }));
}

} // namespace tolvik::devbackend
