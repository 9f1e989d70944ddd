// Contact requests:
//   GET  "/api/v1/contacts/requests" -> {"requests": [pending requests to the caller, newest first],
//        "pending_count"}
//   POST "/api/v1/contacts/requests" {"to_user_id","team_id"?,"message"?} -> the request; refusals
//        "cannot_contact_self", "person_not_found", "not_a_member", "already_pending", "already_connected"
//   POST "/api/v1/contacts/requests/{id}/answer" {"answer": "accept"|"decline"} -> {"request",
//        "chat_room_id"}; accepting opens (or finds) the two people's direct room.
// Every change publishes "contact.request_changed" {"request_id","status"} to both people.
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QUuid>

#include <memory>

namespace tolvik::devbackend {

namespace {

struct ContactRoutesState
{
    QList<Json> requests; // oldest first
};

std::optional<QString> contactRoutesDirectRoom(ApiContext& context, const QString& a, const QString& b)
{
    for (const RoomRecord& room : context.store.roomsOfUser(a)) {
        const QStringList members = context.store.participants(room.id);
        if (room.type == QLatin1String("direct") && members.size() == 2 && members.contains(b))
            return room.id;
    }
    return std::nullopt;
}

Json contactRoutesWire(ApiContext& context, const Json& request)
{
    Json wire = request;
    const QString from = jsonString(request, "from_user_id");
    wire["from_display_name"] = toStd(context.chat.displayName(from));
    return wire;
}

void contactRoutesPublish(ApiContext& context, const Json& request)
{
    const Json data{{"request_id", request["id"]}, {"status", request["status"]}};
    for (const char* key : {"from_user_id", "to_user_id"})
        context.hub.publishInbox(jsonString(request, key), QStringLiteral("contact.request_changed"),
                                 QStringLiteral("contacts"), data);
}

} // namespace

void registerContactRoutes(Router& router, ApiContext& context)
{
    auto state = std::make_shared<ContactRoutesState>();

    router.add("GET", QStringLiteral("/api/v1/contacts/requests"),
               withBearer(context, [&context, state](const HttpRequest&, const AuthContext& user) {
        Json list = Json::array();
        for (auto it = state->requests.crbegin(); it != state->requests.crend(); ++it) {
            if (jsonString(*it, "to_user_id") == user.userId && jsonString(*it, "status") == QLatin1String("pending"))
                list.push_back(contactRoutesWire(context, *it));
        }
        const auto count = static_cast<qint64>(list.size());
        return HttpResponse::json(200, Json{{"requests", std::move(list)}, {"pending_count", count}});
    }));

    router.add("POST", QStringLiteral("/api/v1/contacts/requests"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString to = jsonString(*body, "to_user_id");
        const QString teamId = jsonString(*body, "team_id");
        if (to == user.userId)
            return HttpResponse::errorForm(400, QStringLiteral("cannot_contact_self"),
                                           QStringLiteral("You cannot contact yourself."), Json::object());
        if (to.isEmpty() || !context.store.userById(to))
            return HttpResponse::errorForm(404, QStringLiteral("person_not_found"), QStringLiteral("Not found."),
                                           Json::object());
        if (!teamId.isEmpty()) {
            if (!context.store.isTeamMember(teamId, user.userId))
                return HttpResponse::errorForm(403, QStringLiteral("not_a_member"), QStringLiteral("Not a member."),
                                               Json::object());
        }
        if (contactRoutesDirectRoom(context, user.userId, to))
            return HttpResponse::errorForm(409, QStringLiteral("already_connected"),
                                           QStringLiteral("Already connected."), Json::object());
        for (const Json& existing : state->requests) {
            if (jsonString(existing, "from_user_id") == user.userId && jsonString(existing, "to_user_id") == to
                && jsonString(existing, "status") == QLatin1String("pending"))
                return HttpResponse::errorForm(409, QStringLiteral("already_pending"),
                                               QStringLiteral("Already pending."), Json::object());
        }
        const std::string now = toStd(isoFromMicros(nowMicros()));
        Json made{{"id", toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                  {"from_user_id", toStd(user.userId)},
                  {"to_user_id", toStd(to)},
                  {"team_id", teamId.isEmpty() ? Json() : Json(toStd(teamId))},
                  {"message", body->contains("message") ? Json((*body)["message"]) : Json()},
                  {"status", "pending"},
                  {"chat_room_id", nullptr},
                  {"created_at", now},
                  {"updated_at", now}};
        state->requests.append(made);
        contactRoutesPublish(context, made);
        return HttpResponse::json(201, contactRoutesWire(context, made));
    }));

    router.add("POST", QStringLiteral("/api/v1/contacts/requests/{id}/answer"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString answer = jsonString(*body, "answer");
        if (answer != QLatin1String("accept") && answer != QLatin1String("decline"))
            return HttpResponse::fieldIssue(422, QStringLiteral("answer"), QStringLiteral("Input should be 'accept' or 'decline'"),
                                            QStringLiteral("literal_error"));
        const QString id = request.params.value(QStringLiteral("id"));
        for (Json& stored : state->requests) {
            if (jsonString(stored, "id") != id || jsonString(stored, "to_user_id") != user.userId)
                continue;
            if (jsonString(stored, "status") != QLatin1String("pending"))
                return HttpResponse::errorForm(409, QStringLiteral("already_answered"),
                                               QStringLiteral("This request is already answered."), Json::object());
            Json roomId = Json();
            if (answer == QLatin1String("accept")) {
                const QString from = jsonString(stored, "from_user_id");
                std::optional<QString> room = contactRoutesDirectRoom(context, user.userId, from);
                if (!room)
                    room = context.chat
                               .createRoom(QStringLiteral("direct"), QString(), jsonString(stored, "team_id"), from,
                                           {from, user.userId})
                               .id;
                roomId = toStd(*room);
            }
            stored["status"] = answer == QLatin1String("accept") ? "accepted" : "declined";
            stored["chat_room_id"] = roomId;
            stored["updated_at"] = toStd(isoFromMicros(nowMicros()));
            contactRoutesPublish(context, stored);
            return HttpResponse::json(200, Json{{"request", contactRoutesWire(context, stored)}, {"chat_room_id", roomId}});
        }
        return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not found."), Json::object());
    }));
}

} // namespace tolvik::devbackend
