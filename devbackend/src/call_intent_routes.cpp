// Call intents under "/api/v1/calls":
//
//   PUT /calls/{call}  {"chat_id", "callee_ids", "media": "voice"|"video"}
//       -> {"success": true, "session_status": "initiated", "call_id", "pk",
//           "call_type", "chat_room_id", "participants",
//           "media": {"url", "room", "token", "identity"}}
//
//   GET  /calls/live?chat_ids=a,b   -> {"<room>": {"pk", "session_id", "status", "call_type"}}
//        for each listed room the caller belongs to that has a call made here
//   GET  /calls/mine/joined         -> [{"call_id", "pk", "status", "chat_room_id"}]
//        the calls the caller made or joined here
//   POST /calls/{call}/join         -> {"success": true, "session_status": "ongoing"};
//        404 {"success": false, "session_status": "ended", "error": "not_found"}
//   GET  /calls/{call}              -> {"session_id", "status", "created_at", "ended_at",
//        "chat_room_id", "call_type"}; "ongoing" once someone other than the caller joined
//
// The caller must be a member of the room; every callee must be one too
// (403 otherwise). A call id is made once: the same id again by its caller
// answers the stored call, by anyone else 409 "call_exists". Calls are kept
// in the store's meta under "call:<id>"; nothing rings and no media server runs.
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QUuid>

namespace tolvik::devbackend {

namespace {

QString callJoinedKey(const QString& userId)
{
    return QStringLiteral("calls_joined:") + userId;
}

void callNoteJoined(ApiContext& context, const QString& userId, const Json& answer)
{
    const QString key = callJoinedKey(userId);
    Json rows = Json::parse(context.store.meta(key).value_or(QStringLiteral("[]")).toStdString(), nullptr, false);
    if (!rows.is_array())
        rows = Json::array();
    for (const Json& row : rows) {
        if (row.value("pk", std::string()) == answer.value("pk", std::string()))
            return;
    }
    rows.push_back({{"call_id", answer["call_id"]},
                    {"pk", answer["pk"]},
                    {"status", "ongoing"},
                    {"chat_room_id", answer["chat_room_id"]}});
    context.store.setMeta(key, QString::fromStdString(rows.dump()));
}

HttpResponse callIntentRefusal(int status, const char* reason, const QString& message)
{
    return HttpResponse::json(status, Json{{"detail", {{"reason", reason}, {"message", message.toStdString()}}}});
}

} // namespace

void registerCallIntentRoutes(Router& router, ApiContext& context)
{
    router.add("PUT", QStringLiteral("/api/v1/calls/{call}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString callId = request.params.value(QStringLiteral("call"));
        const QString metaKey = QStringLiteral("call:") + callId;
        if (const std::optional<QString> stored = context.store.meta(metaKey)) {
            Json call = Json::parse(stored->toStdString(), nullptr, false);
            if (call.is_object() && call.value("caller_id", std::string()) == user.userId.toStdString())
                return HttpResponse::json(200, call["answer"]);
            return callIntentRefusal(409, "call_exists", QStringLiteral("This call exists already"));
        }
        const auto chat = body->find("chat_id");
        const auto callees = body->find("callee_ids");
        const auto media = body->find("media");
        if (chat == body->end() || !chat->is_string() || callees == body->end() || !callees->is_array()
            || media == body->end() || !media->is_string()
            || (*media != "voice" && *media != "video"))
            return HttpResponse::fieldIssue(422, QStringLiteral("chat_id"), QStringLiteral("Invalid call"),
                                            QStringLiteral("value_error"));
        const QString roomId = QString::fromStdString(chat->get<std::string>());
        if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId))
            return *denied;
        Json participants = Json::array({user.userId.toStdString()});
        for (const Json& callee : *callees) {
            if (!callee.is_string() || !context.store.isParticipant(roomId, QString::fromStdString(callee.get<std::string>())))
                return callIntentRefusal(403, "callee_not_in_room", QStringLiteral("Everyone called must be in the room"));
            participants.push_back(callee);
        }
        const std::string pk = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        Json answer = {{"success", true},
                       {"session_status", "initiated"},
                       {"call_id", callId.toStdString()},
                       {"pk", pk},
                       {"call_type", *media},
                       {"chat_room_id", roomId.toStdString()},
                       {"participants", participants},
                       {"media",
                        {{"url", "ws://127.0.0.1/media"},
                         {"room", "call-" + callId.toStdString()},
                         {"token", "media-" + pk},
                         {"identity", user.userId.toStdString()}}}};
        const Json call = {{"caller_id", user.userId.toStdString()},
                           {"answer", answer},
                           {"status", "initiated"},
                           {"created_at", isoFromMicros(nowMicros()).toStdString()}};
        context.store.setMeta(metaKey, QString::fromStdString(call.dump()));
        const Json live = {{"pk", pk}, {"session_id", callId.toStdString()}, {"status", "initiated"}, {"call_type", *media}};
        context.store.setMeta(QStringLiteral("call_live:") + roomId, QString::fromStdString(live.dump()));
        callNoteJoined(context, user.userId, answer);
        return HttpResponse::json(200, answer);
    }));
    router.add("GET", QStringLiteral("/api/v1/calls/live"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Json answer = Json::object();
        const QStringList rooms = request.queryValue(QStringLiteral("chat_ids")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& roomId : rooms) {
            if (!context.store.isParticipant(roomId, user.userId))
                continue;
            const std::optional<QString> live = context.store.meta(QStringLiteral("call_live:") + roomId);
            if (live)
                answer[roomId.toStdString()] = Json::parse(live->toStdString(), nullptr, false);
        }
        return HttpResponse::json(200, answer);
    }));
    router.add("GET", QStringLiteral("/api/v1/calls/mine/joined"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json rows = Json::parse(context.store.meta(callJoinedKey(user.userId)).value_or(QStringLiteral("[]")).toStdString(),
                                nullptr, false);
        return HttpResponse::json(200, rows.is_array() ? rows : Json::array());
    }));
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/join"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString callId = request.params.value(QStringLiteral("call"));
        const std::optional<QString> stored = context.store.meta(QStringLiteral("call:") + callId);
        const Json call = stored ? Json::parse(stored->toStdString(), nullptr, false) : Json();
        if (!call.is_object() || !call.contains("answer"))
            return HttpResponse::json(404, Json{{"success", false}, {"session_status", "ended"}, {"error", "not_found"}});
        const Json& answer = call["answer"];
        const QString roomId = QString::fromStdString(answer.value("chat_room_id", std::string()));
        if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId))
            return *denied;
        callNoteJoined(context, user.userId, answer);
        if (call.value("caller_id", std::string()) != user.userId.toStdString()) {
            Json moved = call;
            moved["status"] = "ongoing";
            context.store.setMeta(QStringLiteral("call:") + callId, QString::fromStdString(moved.dump()));
        }
        return HttpResponse::json(200, Json{{"success", true}, {"session_status", "ongoing"}});
    }));
    router.add("GET", QStringLiteral("/api/v1/calls/{call}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString callId = request.params.value(QStringLiteral("call"));
        const std::optional<QString> stored = context.store.meta(QStringLiteral("call:") + callId);
        const Json call = stored ? Json::parse(stored->toStdString(), nullptr, false) : Json();
        if (!call.is_object() || !call.contains("answer"))
            return callIntentRefusal(404, "not_found", QStringLiteral("No such call"));
        const Json& answer = call["answer"];
        const QString roomId = QString::fromStdString(answer.value("chat_room_id", std::string()));
        if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId))
            return *denied;
        return HttpResponse::json(200, Json{{"session_id", callId.toStdString()},
                                            {"status", call.value("status", std::string("initiated"))},
                                            {"created_at", call.value("created_at", Json())},
                                            {"ended_at", call.value("ended_at", Json())},
                                            {"chat_room_id", answer["chat_room_id"]},
                                            {"call_type", answer["call_type"]}});
    }));
}

} // namespace tolvik::devbackend
