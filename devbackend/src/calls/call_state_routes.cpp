// The call store's reads for reconciling after a missed signal:
//
//   GET /calls/call-state?session=<id> -> {"session_id", "session_pk", "status", "ended_at",
//       "chat_room_id", "server_time", "participants": [{"user_id", "attendance_status", "left_at"
//       for those not in}], "source": "livekit", "live": the listening the last POST /calls/{id}/live
//       kept under "call_live:<call>", null before}; 404 when unknown
//   GET /calls/pending-invitations     -> {"invitations": [{"id", "session_id", "caller_id",
//       "caller_name", "call_type", "caller_avatar_url", "call_title", "ring_expires_at"}]}
//       the calls still ringing the caller of the request
//   POST /chat/rooms/lookup {"room_ids"} -> {"rooms": [{"id", "name", "type", "team_id"}]}, the
//       rooms among them the caller belongs to
//   GET  /call_history/calls/{call}/transcript -> the transcript kept under the store's meta
//       "call_transcript:<call>" (tests write it: "document_id", "live", "lines" [{"text", "voice"}],
//       "merged_lines" for "merged_only=true"), "tail" keeping the last lines; 404 without one;
//       meta "call_transcript_refusal:<call>" 403 or 404 refuses it so
//   POST /calls/mute {"session_id", "is_muted"}, POST /calls/report-quality {...} -> {"ok": true};
//       both kept in meta "call_reports" for tests; a mute that changes the caller's in a running
//       call of theirs is kept on the call and its session row ("is_muted") told to the others
//       as "calls.session"
//
// Attendance is what the intents recorded ("joined", "declined", "left"); everyone else reads
// "invited". A ring expires 45 s after the call was made.
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace tolvik::devbackend {

namespace {

constexpr qint64 kCallStateRingMicros = 45LL * 1000 * 1000;

std::optional<Json> callStateStored(ApiContext& context, const QString& callId)
{
    return standInCallSession(context, callId);
}

Json callStateParticipants(const Json& call)
{
    Json rows = Json::array();
    const Json attendance = call.value("attendance", Json::object());
    for (const Json& participant : call["answer"].value("participants", Json::array())) {
        if (!participant.is_string())
            continue;
        const std::string id = participant.get<std::string>();
        std::string status = attendance.value(id, std::string());
        if (status.empty())
            status = id == call.value("caller_id", std::string()) ? "joined" : "invited";
        rows.push_back({{"user_id", id}, {"attendance_status", status}});
    }
    return rows;
}

std::string callStateCallerName(ApiContext& context, const std::string& userId)
{
    const std::optional<UserRecord> user = context.store.userById(QString::fromStdString(userId));
    if (!user)
        return std::string();
    const Json& metadata = user->metadata;
    for (const char* key : {"display_name", "full_name", "name"}) {
        if (metadata.is_object() && metadata.contains(key) && metadata[key].is_string())
            return metadata[key].get<std::string>();
    }
    return user->email.toStdString();
}

} // namespace

void registerCallKnockRoutes(Router& router, ApiContext& context);

void registerCallStateRoutes(Router& router, ApiContext& context)
{
    registerCallKnockRoutes(router, context);
    router.add("GET", QStringLiteral("/api/v1/calls/call-state"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString callId = standInCallId(request.queryValue(QStringLiteral("session")));
        const std::optional<Json> call = callStateStored(context, callId);
        if (!call)
            return HttpResponse::json(404, Json{{"detail", "not_found"}});
        const QString roomId = QString::fromStdString((*call)["answer"].value("chat_room_id", std::string()));
        if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId))
            return *denied;
        // Only those who joined are in: everyone else's row carries a "left_at", as a card reads it.
        const std::string now = isoFromMicros(nowMicros()).toStdString();
        Json rows = callStateParticipants(*call);
        for (Json& row : rows) {
            if (row["attendance_status"] != "joined")
                row["left_at"] = call->value("ended_at", Json()).is_string() ? call->value("ended_at", Json()) : Json(now);
        }
        return HttpResponse::json(200, Json{{"session_id", callId.toStdString()},
                                            {"session_pk", (*call)["answer"]["pk"]},
                                            {"status", call->value("status", std::string())},
                                            {"ended_at", call->value("ended_at", Json())},
                                            {"server_time", now},
                                            {"chat_room_id", roomId.toStdString()},
                                            {"participants", rows},
                                            {"source", "livekit"},
                                            {"live", context.store.metaJson(QStringLiteral("call_live:") + callId, Json())}});
    }));
    router.add("GET", QStringLiteral("/api/v1/calls/pending-invitations"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json invitations = Json::array();
        const Json ids = context.store.metaJson(QStringLiteral("call_ids"), Json::array());
        for (const Json& id : ids.is_array() ? ids : Json::array()) {
            if (!id.is_string())
                continue;
            const std::optional<Json> call = callStateStored(context, QString::fromStdString(id.get<std::string>()));
            if (!call)
                continue;
            const std::string status = call->value("status", std::string());
            if (status != "initiated" && status != "ringing")
                continue;
            bool rung = false;
            for (const Json& row : callStateParticipants(*call))
                rung = rung || (row["user_id"] == user.userId.toStdString() && row["attendance_status"] == "invited");
            if (!rung)
                continue;
            const std::string callerId = call->value("caller_id", std::string());
            invitations.push_back({{"id", "inv-" + id.get<std::string>() + "-" + user.userId.toStdString()},
                                   {"session_id", id},
                                   {"caller_id", callerId},
                                   {"caller_name", callStateCallerName(context, callerId)},
                                   {"call_type", (*call)["answer"].value("call_type", std::string("voice"))},
                                   {"caller_avatar_url", Json()},
                                   {"call_title", Json()},
                                   {"ring_expires_at",
                                    isoFromMicros(call->value("created_micros", qint64(0)) + kCallStateRingMicros)
                                        .toStdString()}});
        }
        return HttpResponse::json(200, Json{{"invitations", invitations}});
    }));
    router.add("POST", QStringLiteral("/api/v1/chat/rooms/lookup"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
        if (!body.is_object() || !body.contains("room_ids") || !body["room_ids"].is_array())
            return HttpResponse::fieldIssue(422, QStringLiteral("room_ids"), QStringLiteral("Invalid lookup"),
                                            QStringLiteral("value_error"));
        Json rooms = Json::array();
        for (const Json& id : body["room_ids"]) {
            if (!id.is_string())
                continue;
            const QString roomId = QString::fromStdString(id.get<std::string>());
            const auto room = context.store.room(roomId);
            if (!room || !context.store.isParticipant(roomId, user.userId))
                continue;
            rooms.push_back({{"id", room->id.toStdString()},
                             {"name", room->name.toStdString()},
                             {"type", room->type.toStdString()},
                             {"team_id", room->teamId.toStdString()}});
        }
        return HttpResponse::json(200, Json{{"rooms", rooms}});
    }));
    router.add("GET", QStringLiteral("/api/v1/call_history/calls/{call}/transcript"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        const QString callId = standInCallId(request.params.value(QStringLiteral("call")));
        const Json refusal = context.store.metaJson(QStringLiteral("call_transcript_refusal:") + callId, Json());
        if (refusal == 403)
            return HttpResponse::json(403, Json{{"detail", "forbidden"}});
        Json transcript = context.store.metaJson(QStringLiteral("call_transcript:") + callId, Json());
        if (!transcript.is_object() || refusal == 404)
            return HttpResponse::json(404, Json{{"detail", "not_found"}});
        // The merged form, when the transcript keeps one, replaces the lines.
        if (request.queryValue(QStringLiteral("merged_only")) == u"true" && transcript.contains("merged_lines")
            && transcript["merged_lines"].is_array())
            transcript["lines"] = transcript["merged_lines"];
        transcript.erase("merged_lines");
        const int tail = request.queryValue(QStringLiteral("tail")).toInt();
        if (tail > 0 && transcript.contains("lines") && transcript["lines"].is_array()
            && transcript["lines"].size() > static_cast<std::size_t>(tail)) {
            Json& lines = transcript["lines"];
            lines.erase(lines.begin(), lines.end() - tail);
        }
        return HttpResponse::json(200, transcript);
    }));
    for (const char* path : {"/api/v1/calls/mute", "/api/v1/calls/report-quality"}) {
        router.add("POST", QLatin1String(path), withBearer(context, [&context, path](const HttpRequest& request,
                                                                                     const AuthContext& user) {
            const RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
            if (!body.is_object() || !body.contains("session_id") || !body["session_id"].is_string())
                return HttpResponse::fieldIssue(422, QStringLiteral("session_id"), QStringLiteral("Invalid report"),
                                                QStringLiteral("value_error"));
            Json kept = context.store.metaJson(QStringLiteral("call_reports"), Json::array());
            if (!kept.is_array())
                kept = Json::array();
            kept.push_back({{"path", path}, {"user_id", user.userId.toStdString()}, {"body", body}});
            context.store.setMetaJson(QStringLiteral("call_reports"), kept);
            if (path == std::string_view("/api/v1/calls/mute")) {
                // The others in the call hear a changed mute; the same mute again changed nothing.
                const bool muted = body.contains("is_muted") && body["is_muted"].is_boolean() && body["is_muted"].get<bool>();
                if (!standInNoteCallMute(context, QString::fromStdString(body["session_id"].get<std::string>()), user.userId,
                                         muted))
                    noteWriteUnchanged(request);
            }
            return HttpResponse::json(200, Json{{"ok", true}});
        }));
    }
}

} // namespace tolvik::devbackend
