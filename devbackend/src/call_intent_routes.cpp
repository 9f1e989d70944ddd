// Call intents under "/api/v1/calls":
//
//   PUT /calls/{call}  {"chat_id", "callee_ids", "media": "voice"|"video"}
//       -> {"success": true, "session_status": "initiated", "call_id", "pk",
//           "call_type", "chat_room_id", "participants",
//           "media": {"url", "room", "token", "identity"}}
//
// The caller must be a member of the room; every callee must be one too
// (403 otherwise). A call id is made once: the same id again by its caller
// answers the stored call, by anyone else 409 "call_exists". Calls are kept
// in the store's meta under "call:<id>"; nothing rings and no media server runs.
#include "api_context.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QUuid>

namespace tolvik::devbackend {

namespace {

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
        const Json call = {{"caller_id", user.userId.toStdString()}, {"answer", answer}};
        context.store.setMeta(metaKey, QString::fromStdString(call.dump()));
        return HttpResponse::json(200, answer);
    }));
}

} // namespace tolvik::devbackend
