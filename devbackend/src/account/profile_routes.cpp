// Player profiles and commendations:
//   GET  "/api/v1/users/{id}/profile" -> {"id","display_name","avatar_url","visibility", and with the full view
//        "skills","stats":{"commendation_count","average_rating","quests_completed"},"shared_teams"}.
//        The full view needs a shared team or room (or oneself); otherwise "visibility" is "basic".
//   GET  "/api/v1/users/{id}/commendations?limit=" -> {"commendations": [...]}, newest first;
//        403 "no_shared_context" without a shared team or room.
//   POST "/api/v1/users/{id}/commendations" {"rating" 1-5, "review_text"?} -> the commendation;
//        400 "invalid_rating", 400 "cannot_commend_self", 403 "no_shared_context".
// Commendations are kept in the store's meta table under "commendations:<target id>".
// Skills come from the meta key "skills:<user id>" (a JSON list of skill keys), when seeded.
#include "api_context.h"
#include "chat/chat_service.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QSet>

namespace tolvik::devbackend {

namespace {

QString profileRoutesCommendationsKey(const QString& targetId)
{
    return QStringLiteral("commendations:") + targetId;
}

Json profileRoutesMetaList(Store& store, const QString& key)
{
    const std::optional<QString> text = store.meta(key);
    if (!text)
        return Json::array();
    Json parsed = Json::parse(toStd(*text), nullptr, false);
    return parsed.is_array() ? parsed : Json::array();
}

// The teams both people are in, with the person's role in each.
QList<QPair<TeamRecord, QString>> profileRoutesSharedTeams(Store& store, const QString& viewerId,
                                                           const QString& personId)
{
    QSet<QString> viewerTeams;
    for (const auto& [team, role] : store.teamsOfUser(viewerId))
        viewerTeams.insert(team.id);
    QList<QPair<TeamRecord, QString>> shared;
    for (const auto& entry : store.teamsOfUser(personId)) {
        if (viewerTeams.contains(entry.first.id))
            shared.append(entry);
    }
    return shared;
}

bool profileRoutesShareContext(Store& store, const QString& viewerId, const QString& personId)
{
    return standInSharesContext(store, viewerId, personId);
}

HttpResponse profileRoutesNoSharedContext()
{
    return HttpResponse::errorForm(403, QStringLiteral("no_shared_context"),
                                   QStringLiteral("You share no team or room with this person."), Json::object());
}

} // namespace

bool standInSharesContext(Store& store, const QString& viewerId, const QString& personId)
{
    if (viewerId.isEmpty() || personId.isEmpty())
        return false;
    if (viewerId == personId || !profileRoutesSharedTeams(store, viewerId, personId).isEmpty())
        return true;
    for (const RoomRecord& room : store.roomsOfUser(viewerId)) {
        if (store.isParticipant(room.id, personId))
            return true;
    }
    return false;
}

void registerProfileRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/users/{id}/profile"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!context.store.userById(id))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No such person."),
                                           Json::object());
        Json reply{{"id", toStd(id)}, {"display_name", toStd(context.chat.displayName(id))}, {"avatar_url", nullptr}};
        if (!profileRoutesShareContext(context.store, user.userId, id)) {
            reply["visibility"] = "basic";
            return HttpResponse::json(200, reply);
        }
        const Json commendations = profileRoutesMetaList(context.store, profileRoutesCommendationsKey(id));
        double total = 0;
        for (const Json& entry : commendations)
            total += entry.value("rating", 0);
        const double average = commendations.empty() ? 0.0 : total / static_cast<double>(commendations.size());
        reply["skills"] = profileRoutesMetaList(context.store, QStringLiteral("skills:") + id);
        reply["stats"] = Json{{"commendation_count", commendations.size()},
                              {"average_rating", average},
                              {"quests_completed", 0}};
        Json teams = Json::array();
        for (const auto& [team, role] : profileRoutesSharedTeams(context.store, user.userId, id)) {
            teams.push_back(Json{{"id", toStd(team.id)},
                                 {"name", toStd(team.name)},
                                 {"avatar_url", nullptr},
                                 {"team_type", toStd(team.teamType)},
                                 {"role", toStd(role)},
                                 {"member_count", context.store.teamMembers(team.id).size()}});
        }
        reply["shared_teams"] = std::move(teams);
        reply["visibility"] = "full";
        return HttpResponse::json(200, reply);
    }));

    router.add("GET", QStringLiteral("/api/v1/users/{id}/commendations"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!profileRoutesShareContext(context.store, user.userId, id))
            return profileRoutesNoSharedContext();
        bool numeric = false;
        const int limit = request.queryValue(QStringLiteral("limit")).toInt(&numeric);
        const Json stored = profileRoutesMetaList(context.store, profileRoutesCommendationsKey(id));
        Json list = Json::array();
        for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
            if (numeric && limit > 0 && static_cast<int>(list.size()) >= limit)
                break;
            list.push_back(*it);
        }
        return HttpResponse::json(200, Json{{"commendations", std::move(list)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/users/{id}/commendations"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        HttpResponse refusal;
        const auto parsed = requestObject(request, &refusal);
        if (!parsed)
            return refusal;
        const RequestBody& body = *parsed;
        const Json* rating = body.contains("rating") ? &body["rating"] : nullptr;
        if (!rating || !rating->is_number_integer() || rating->get<int>() < 1 || rating->get<int>() > 5)
            return HttpResponse::errorForm(400, QStringLiteral("invalid_rating"),
                                           QStringLiteral("A rating is one to five stars."), Json::object());
        if (id == user.userId)
            return HttpResponse::errorForm(400, QStringLiteral("cannot_commend_self"),
                                           QStringLiteral("You can't commend yourself."), Json::object());
        if (!context.store.userById(id) || !profileRoutesShareContext(context.store, user.userId, id))
            return profileRoutesNoSharedContext();
        Json record{{"id", toStd(newUuid())},
                    {"target_user_id", toStd(id)},
                    {"author_user_id", toStd(user.userId)},
                    {"rating", rating->get<int>()},
                    {"review_text", body.contains("review_text") && body["review_text"].is_string()
                                        ? Json(body["review_text"])
                                        : Json()},
                    {"context_type", nullptr},
                    {"context_id", nullptr},
                    {"created_at", toStd(isoFromMicros(nowMicros()))},
                    {"author_display_name", toStd(context.chat.displayName(user.userId))},
                    {"author_avatar_url", nullptr}};
        Json stored = profileRoutesMetaList(context.store, profileRoutesCommendationsKey(id));
        stored.push_back(record);
        context.store.setMeta(profileRoutesCommendationsKey(id), fromStd(stored.dump()));
        return HttpResponse::json(201, record);
    }));
}

} // namespace tolvik::devbackend
