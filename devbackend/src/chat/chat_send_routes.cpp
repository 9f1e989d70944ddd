// What the chat send answers besides the stored row, its dry run, and the
// chat trace intake under "/api/v1":
//
//   POST /chat/send?dry_run=true  {"id","room_id","content",...}  -> {"dry_run": true, "unreadable_by_room": []}
//   POST /chat/trace              {"source","platform","events"}  -> {"accepted": n}
//
// A new send's answer also carries "seated_actor_ids" (mentioned team members
// added to the room), "unseated_mentions" ({"actor_id","reason"}) and
// "share_failures" (the stand-in holds no shareable items, so every requested
// share fails with "not_found").
#include "api_context.h"
#include "chat_send_routes.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

bool isChatSendDryRun(const HttpRequest& request)
{
    return request.queryValue(QStringLiteral("dry_run")) == QLatin1String("true");
}

HttpResponse chatSendDryRun(ApiContext& context, const RequestBody& body, const QString& userId)
{
    const QString roomId = jsonString(body, "room_id");
    if (roomId.isEmpty() || !context.store.room(roomId))
        return HttpResponse::errorForm(404, QStringLiteral("room_not_found"), QStringLiteral("Room not found"),
                                       Json::object());
    if (!context.store.isParticipant(roomId, userId))
        return HttpResponse::errorForm(403, QStringLiteral("not_a_member"),
                                       QStringLiteral("You are not a member of this room."), Json::object());
    // Nothing is stored; the stand-in holds no documents or tasks, so no link is unreadable.
    return HttpResponse::json(200, Json{{"dry_run", true}, {"unreadable_by_room", Json::array()}});
}

void addChatSendSeating(ApiContext& context, const QString& userId, const RequestBody& body, Json& answer)
{
    const QString roomId = jsonString(body, "room_id");
    const auto room = context.store.room(roomId);
    Json seated = Json::array();
    Json unseated = Json::array();
    Json shareFailures = Json::array();
    QStringList teamMembers;
    if (room && !room->teamId.isEmpty()) {
        for (const auto& [member, role] : context.store.teamMembers(room->teamId))
            teamMembers.append(member);
    }
    const auto mentions = body.find("mentions");
    if (room && mentions != body.end() && mentions->is_array()) {
        for (const Json& mention : *mentions) {
            const QString actor = jsonString(mention, "user_id");
            if (actor.isEmpty() || actor == userId || context.store.isParticipant(roomId, actor))
                continue;
            if (teamMembers.contains(actor)) {
                context.store.addParticipant(roomId, actor, QStringLiteral("member"), nowMicros());
                seated.push_back(toStd(actor));
            } else {
                unseated.push_back(Json{{"actor_id", toStd(actor)}, {"reason", "not_in_team"}});
            }
        }
    }
    const auto shares = body.find("share_unreadable");
    if (shares != body.end() && shares->is_array()) {
        for (const Json& share : *shares) {
            if (share.is_object())
                shareFailures.push_back(Json{{"kind", share.value("kind", Json())}, {"id", share.value("id", Json())},
                                             {"title", nullptr}, {"reason", "not_found"}});
        }
    }
    answer["seated_actor_ids"] = std::move(seated);
    answer["unseated_mentions"] = std::move(unseated);
    answer["share_failures"] = std::move(shareFailures);
}

void registerChatSendRoutes(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/chat/trace"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto events = body->is_object() ? body->find("events") : body->end();
        if (!body->is_object() || events == body->end() || !events->is_array())
            return HttpResponse::fieldIssue(422, QStringLiteral("events"), QStringLiteral("Input should be a valid list"),
                                            QStringLiteral("list_type"));
        const std::size_t accepted = events->size();
        // Kept whole, as the service keeps a batch with the platform and source it came from.
        Json kept = context.store.metaJson(QStringLiteral("chat_trace_batches"), Json::array());
        if (!kept.is_array())
            kept = Json::array();
        kept.push_back(body->whole());
        constexpr std::size_t kKeptBatches = 200;
        if (kept.size() > kKeptBatches)
            kept.erase(kept.begin(), kept.begin() + std::ptrdiff_t(kept.size() - kKeptBatches));
        context.store.setMetaJson(QStringLiteral("chat_trace_batches"), kept);
        return HttpResponse::json(200, Json{{"accepted", accepted}});
    }));
}

} // namespace tolvik::devbackend
