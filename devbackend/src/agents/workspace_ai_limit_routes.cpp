// A workspace's own AI spending limit:
//   GET   "/api/v1/teams/{id}/ai-limit" -> the workspace's record (spend, cap, ceiling,
//         limit, flags, breakdown, month)
//   PATCH "/api/v1/teams/{id}/ai-limit" {"limit_inr": n or null} -> the updated record
// Both for the workspace's owners and admins (403 for other members, 404 for others).
// A change publishes "ai_cap.changed" {"scope": "workspace", "workspace_id"} to the
// workspace's owners and admins. Figures live with the server administration's.
#include "api_context.h"
#include "event_hub.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

// The workspace, or the refusal for `userId`.
std::optional<TeamRecord> workspaceAiLimitTeam(ApiContext& context, const QString& teamId, const QString& userId,
                                               HttpResponse* refusal)
{
    const std::optional<TeamRecord> team = context.store.team(teamId);
    QString role;
    if (team) {
        for (const auto& [memberId, memberRole] : context.store.teamMembers(teamId)) {
            if (memberId == userId)
                role = memberRole;
        }
    }
    if (!team || team->teamType == QLatin1String("personal") || role.isEmpty()) {
        *refusal = HttpResponse::errorForm(404, QStringLiteral("team_not_found"), QStringLiteral("Team not found"),
                                           Json::object());
        return std::nullopt;
    }
    if (role != QLatin1String("owner") && role != QLatin1String("admin")) {
        *refusal = HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                           QStringLiteral("Only workspace admins can see the AI limit."),
                                           Json::object());
        return std::nullopt;
    }
    return team;
}

} // namespace

void standInTellWorkspaceAiChanged(ApiContext& context, const QString& teamId)
{
    for (const auto& [memberId, role] : context.store.teamMembers(teamId)) {
        if (role == QLatin1String("owner") || role == QLatin1String("admin"))
            context.hub.publishInbox(memberId, QStringLiteral("ai_cap.changed"), QString(),
                                     Json{{"scope", "workspace"}, {"workspace_id", toStd(teamId)}});
    }
}

void registerWorkspaceAiLimitRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/teams/{id}/ai-limit"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<TeamRecord> team =
            workspaceAiLimitTeam(context, request.params.value(QStringLiteral("id")), user.userId, &refusal);
        if (!team)
            return refusal;
        return HttpResponse::json(200, standInWorkspaceAiRecord(context.store, *team));
    }));

    router.add("PATCH", QStringLiteral("/api/v1/teams/{id}/ai-limit"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<TeamRecord> team =
            workspaceAiLimitTeam(context, request.params.value(QStringLiteral("id")), user.userId, &refusal);
        if (!team)
            return refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json limit = body->value("limit_inr", Json());
        if (!limit.is_null() && (!limit.is_number() || limit.get<double>() < 0))
            return HttpResponse::fieldIssue(422, QStringLiteral("limit_inr"),
                                            QStringLiteral("The limit must be a number of 0 or more."),
                                            QStringLiteral("value_error"));
        const Json before = standInWorkspaceAiRecord(context.store, *team);
        const Json ceiling = before.value("ceiling_inr", Json());
        if (limit.is_number() && ceiling.is_number() && limit.get<double>() > ceiling.get<double>())
            return HttpResponse::fieldIssue(422, QStringLiteral("limit_inr"),
                                            QStringLiteral("The limit can't be above the server's ceiling."),
                                            QStringLiteral("value_error"));
        standInSetWorkspaceOwnLimit(context.store, team->id, limit);
        standInTellWorkspaceAiChanged(context, team->id);
        return HttpResponse::json(200, standInWorkspaceAiRecord(context.store, *team));
    }));
}

} // namespace tolvik::devbackend
