// Call intents under "/api/v1/calls":
//
//   PUT /calls/{call}  {"chat_id", "callee_ids", "media": "voice"|"video"}
//       -> {"success": true, "session_status": "initiated", "call_id", "pk",
//           "call_type", "chat_room_id", "participants",
//           "media": {"url", "room", "token", "identity"}}
//
//   GET  /calls/live?chat_ids=a,b   -> {"<room>": {"pk", "session_id", "status", "call_type"}}
//        for each listed room the caller belongs to whose last call made here is not over
//   GET  /calls/mine/joined         -> [{"call_id", "pk", "status", "ended_at", "chat_room_id",
//        "other_active_count"}] the calls the caller made or joined here and has not left
//   POST /calls/{call}/join         -> {"success": true, "session_status": "ongoing"}, "calls.session"
//        to everyone in the call;
//        404 {"success": false, "session_status": "ended", "error": "not_found"} for an
//        unknown call and for one that is over
//   GET  /calls/{call}              -> {"session_id", "status", "created_at", "ended_at",
//        "chat_room_id", "call_type", "meeting"}; "ongoing" once someone other than the caller joined; "meeting"
//        ({"id", "title", "meeting_code", "meeting_link"}) for a meeting's call, null otherwise
//
//   POST /calls/{call}/ring {"recipients"?}   -> ringing; "calls.ring" to those rung;
//        409 "call_not_ringable" with recipients once the call is over
//   POST /calls/{call}/ringing {"ack_token"?} -> ringing; "calls.ringing" {"session_id", "callee_id",
//        "seq"} to the caller while the call still rings
//   POST /calls/{call}/accept?by_endpoint=    -> ongoing, with the callee's media block
//   POST /calls/{call}/decline?reason=        -> declined ("calls.declined" to the caller)
//   POST /calls/{call}/cancel                 -> cancelled by the caller ("calls.ring_stopped" to everyone,
//        the caller's other devices too; the call's card reads "cancelled")
//   POST /calls/{call}/leave {"device_id"?}   -> ongoing ("calls.session" to everyone in it); ended
//        once nobody is left
//   POST /calls/{call}/end                    -> ended ("calls.ended" to everyone); by its caller while it
//        still rings, the cancel above
//   POST /calls/{call}/media-joined {"device_id"?}, /token, /hold?held=; a media join from a
//        second device of someone already in the call tells the account "calls.joined_elsewhere"
//        {"session_id", "seq", "joined_by_device_id"}, and a leave from the replaced device is ignored
//   POST /call_history/cancel {"session_id"} -> the cancel above
//   POST /calls/trace {"source", "platform", "events", "ack_token"?, "device_id"?} -> {"accepted": n};
//        kept for tests; with a bearer, or without one when an "ack_token" is given
//
// The caller must be a member of the room; every callee must be one too
// (403 otherwise). A call id is made once: the same id again by its caller
// answers the stored call, by anyone else 409 "call_exists". A caller already
// in a running call is refused 409 {"detail": "caller_already_in_a_call"}. A
// call still ringing 45 s after it was made is "missed" (end_reason "no_answer_timeout"), told as
// "calls.ended" and "calls.session" to everyone in it. Calls are kept
// in the store's meta under "call:<id>"; every event carries "session_id" and a per-call "seq", and
// each status move also publishes "calls.session" (the session row) to everyone in the call; the
// media block names the forwarding
// media stand-in; no media flows here. Tests script refusals, drops and
// stalls of any path with DevBackend::overrideRoute.
#include "api_context.h"
#include "call_media_tokens.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

// A call is named in one form, as the service names it: lower case, one leading "call_" removed;
// clients send the intents after create in that form.
QString callCanonicalId(const QString& callId)
{
    QString id = callId.toLower();
    if (id.startsWith(QLatin1String("call_")))
        id.remove(0, 5);
    return id;
}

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
    rows.push_back({{"call_id", answer.value("call_id", Json())},
                    {"pk", answer.value("pk", Json())},
                    {"status", "ongoing"},
                    {"chat_room_id", answer.value("chat_room_id", Json())}});
    context.store.setMeta(key, QString::fromStdString(rows.dump()));
}

constexpr qint64 kCallRingExpiryMicros = 45LL * 1000 * 1000;

std::optional<Json> callStored(ApiContext& context, const QString& callId)
{
    const std::optional<QString> stored = context.store.meta(QStringLiteral("call:") + callId);
    if (!stored)
        return std::nullopt;
    Json call = Json::parse(stored->toStdString(), nullptr, false);
    if (!call.is_object() || !call.contains("answer") || !call["answer"].is_object())
        return std::nullopt;
    // Every read below takes these as there: a call kept without them has nobody in it yet.
    if (!call["answer"].contains("participants") || !call["answer"]["participants"].is_array())
        call["answer"]["participants"] = Json::array();
    for (const char* key : {"call_id", "pk", "chat_room_id", "call_type"}) {
        if (!call["answer"].contains(key) || !call["answer"][key].is_string())
            call["answer"][key] = key == std::string("call_id") || key == std::string("pk") ? callId.toStdString()
                                                                                           : std::string();
    }
    // A ring nobody answered in 45 s is over.
    const std::string status = call.value("status", std::string());
    if ((status == "initiated" || status == "ringing") && call.contains("created_micros")
        && nowMicros() - call.value("created_micros", qint64(0)) > kCallRingExpiryMicros) {
        call["status"] = "missed";
        call["end_reason"] = "no_answer_timeout";
        call["ended_at"] = isoFromMicros(nowMicros()).toStdString();
    }
    return call;
}

void callStore(ApiContext& context, const QString& callId, const Json& call)
{
    context.store.setMeta(QStringLiteral("call:") + callId, QString::fromStdString(call.dump()));
}

bool callHasParticipant(const Json& call, const QString& userId)
{
    const Json participants = call.value("answer", Json::object()).value("participants", Json::array());
    return std::find(participants.begin(), participants.end(), Json(userId.toStdString())) != participants.end();
}

bool callIsOver(const Json& call)
{
    const std::string status = call.value("status", std::string());
    return status == "ended" || status == "cancelled" || status == "declined" || status == "missed"
        || status == "no_answer";
}

void callNoteLeft(ApiContext& context, const QString& userId, const std::string& pk)
{
    const QString key = callJoinedKey(userId);
    Json rows = Json::parse(context.store.meta(key).value_or(QStringLiteral("[]")).toStdString(), nullptr, false);
    Json kept = Json::array();
    if (rows.is_array()) {
        for (const Json& row : rows) {
            if (row.value("pk", std::string()) != pk)
                kept.push_back(row);
        }
    }
    context.store.setMeta(key, QString::fromStdString(kept.dump()));
}

// True when the user is counted in a call that runs now.
bool callUserInRunningCall(ApiContext& context, const QString& userId)
{
    const Json rows = Json::parse(context.store.meta(callJoinedKey(userId)).value_or(QStringLiteral("[]")).toStdString(),
                                  nullptr, false);
    if (!rows.is_array())
        return false;
    for (const Json& row : rows) {
        const std::optional<Json> call = callStored(context, QString::fromStdString(row.value("call_id", std::string())));
        if (call && call->value("status", std::string()) == "ongoing")
            return true;
    }
    return false;
}

// Each call's events carry a seq of their own, one higher each time.
qint64 callNextSeq(ApiContext& context, const QString& callId)
{
    const QString key = QStringLiteral("call_seq:") + callId;
    const qint64 next = context.store.meta(key).value_or(QStringLiteral("0")).toLongLong() + 1;
    context.store.setMeta(key, QString::number(next));
    return next;
}

// Who answered the ring and how: "joined", "declined", "left".
Json callAttended(Json call, const QString& userId, const char* status)
{
    call["attendance"][userId.toStdString()] = status;
    return call;
}

// The call's record in its room: one call message, posted when the call is placed and written
// again on every move, so the room's card and everyone's log read how it went. A meeting's call
// has its meeting's message instead.
// A meeting's call moves its meeting's card: "started" while it runs, "ended" and settled once over.
void callWriteMeetingRecord(ApiContext& context, const QString& callId, const Json& call)
{
    const QString meetingId = fromStd(call.value("scheduled_call_id", std::string()));
    const std::optional<QString> messageId = context.store.meta(QStringLiteral("meeting_message:") + meetingId);
    std::optional<Json> row = messageId ? context.store.messageById(*messageId) : std::nullopt;
    if (!row || !row->contains("ai_context") || !(*row)["ai_context"].is_object())
        return;
    Json& facts = (*row)["ai_context"];
    const bool over = callIsOver(call);
    const std::string status = over ? "ended" : "started";
    if (facts.value("meeting_status", std::string()) == status && facts.value("call_settled", false) == over)
        return;
    facts["meeting_status"] = status;
    facts["call_settled"] = over;
    facts["call_session_id"] = toStd(callId);
    (*row)["updated_at"] = toStd(isoFromMicros(nowMicros()));
    context.store.replaceMessage(*row);
    const QString roomId = jsonString(*row, "room_id");
    for (const QString& member : context.store.participants(roomId))
        context.hub.publishInbox(member, QStringLiteral("chat.message.updated"), roomScope(roomId), *row);
}

void callWriteRecord(ApiContext& context, const QString& callId, const Json& call)
{
    if (!call.value("scheduled_call_id", std::string()).empty()) {
        callWriteMeetingRecord(context, callId, call);
        return;
    }
    const Json answer = call.value("answer", Json::object());
    const QString roomId = fromStd(answer.value("chat_room_id", std::string()));
    const std::string callerId = call.value("caller_id", std::string());
    if (roomId.isEmpty() || callerId.empty())
        return;
    const Json attendance = call.value("attendance", Json::object());
    Json invitees = Json::array();
    Json joined = Json::array({callerId});
    for (const Json& participant : answer.value("participants", Json::array())) {
        if (!participant.is_string() || participant.get<std::string>() == callerId)
            continue;
        invitees.push_back(participant);
        const std::string attended = attendance.value(participant.get<std::string>(), std::string());
        if (attended == "joined" || attended == "left")
            joined.push_back(participant);
    }
    // "started" keeps the card open while the call runs; an ended call nobody answered was missed.
    const std::string status = call.value("status", std::string());
    std::string outcome = "started";
    if (status == "ended")
        outcome = joined.size() > 1 ? "completed" : "missed";
    else if (status == "missed" || status == "no_answer")
        outcome = "missed";
    else if (status == "declined" || status == "cancelled")
        outcome = status;
    const std::string callType = answer.value("call_type", std::string("voice"));
    const Json metadata = {{"call_session_id", toStd(callId)},
                           {"session_pk", answer.value("pk", std::string())},
                           {"call_type", callType},
                           {"caller_id", callerId},
                           {"invitee_ids", invitees},
                           {"joined_ids", joined},
                           {"call_settled", callIsOver(call)}};
    Json duration;
    const std::optional<qint64> from = microsFromIso(fromStd(call.value("created_at", std::string())));
    const std::optional<qint64> to = microsFromIso(fromStd(call.value("ended_at", std::string())));
    if (outcome == "completed" && from && to && *to >= *from)
        duration = (*to - *from) / 1000000;
    const QString key = QStringLiteral("call_message:") + callId;
    if (const std::optional<QString> messageId = context.store.meta(key)) {
        std::optional<Json> row = context.store.messageById(*messageId);
        if (!row)
            return;
        if ((*row)["metadata"] == metadata && (*row)["call_status"] == Json(outcome))
            return;
        (*row)["metadata"] = metadata;
        (*row)["call_status"] = outcome;
        (*row)["call_duration"] = duration;
        (*row)["updated_at"] = toStd(isoFromMicros(nowMicros()));
        context.store.replaceMessage(*row);
        for (const QString& member : context.store.participants(roomId))
            context.hub.publishInbox(member, QStringLiteral("chat.message.updated"), roomScope(roomId), *row);
        return;
    }
    const QString messageId = newUuid();
    const SendOutcome sent = context.chat.send(fromStd(callerId),
                                               Json{{"id", toStd(messageId)},
                                                    {"room_id", toStd(roomId)},
                                                    {"content", callType == "video" ? "Video call" : "Voice call"},
                                                    {"message_type", "call"},
                                                    {"call_type", callType},
                                                    {"call_status", outcome},
                                                    {"call_duration", duration},
                                                    {"metadata", metadata}},
                                               QString());
    if (!sent.refusal)
        context.store.setMeta(key, messageId);
}

// The session row, each person's attendance (and mute, once they told one), to everyone in the
// call but `except`.
void callTellSession(ApiContext& context, const Json& call, const QString& callId, const QString& except)
{
    const Json answer = call.contains("answer") && call["answer"].is_object() ? call["answer"] : Json::object();
    const Json everyone = answer.contains("participants") && answer["participants"].is_array() ? answer["participants"]
                                                                                                 : Json::array();
    const Json mutes = call.value("mutes", Json::object());
    Json rows = Json::array();
    const Json attendance = call.value("attendance", Json::object());
    for (const Json& participant : everyone) {
        if (!participant.is_string())
            continue;
        const std::string status = attendance.value(participant.get<std::string>(), std::string());
        const QString name = context.chat.displayName(QString::fromStdString(participant.get<std::string>()));
        rows.push_back({{"user_id", participant},
                        {"display_name", name.isEmpty() ? Json() : Json(toStd(name))},
                        {"attendance_status", status.empty() ? "invited" : status},
                        {"left_at", status == "left" ? call.value("ended_at", Json(isoFromMicros(nowMicros()).toStdString()))
                                                     : Json()}});
        if (mutes.is_object() && mutes.contains(participant.get<std::string>()))
            rows.back()["is_muted"] = mutes[participant.get<std::string>()];
    }
    const Json session = {{"session_id", callId.toStdString()},
                          {"session_pk", answer.value("pk", std::string())},
                          {"status", call.value("status", std::string())},
                          {"ended_at", call.value("ended_at", Json())},
                          {"end_reason", call.value("end_reason", Json())},
                          {"chat_room_id", answer.value("chat_room_id", std::string())},
                          {"participants", rows},
                          {"seq", callNextSeq(context, callId)}};
    for (const Json& participant : everyone) {
        if (participant.is_string() && participant.get<std::string>() != except.toStdString())
            context.hub.publishInbox(QString::fromStdString(participant.get<std::string>()), QStringLiteral("calls.session"),
                                     QStringLiteral("calls"), session);
    }
}

void callTell(ApiContext& context, const Json& call, const QString& type, const QString& except, const QString& callId,
              const std::optional<Json>& only = std::nullopt)
{
    const Json answer = call.contains("answer") && call["answer"].is_object() ? call["answer"] : Json::object();
    const Json everyone = answer.contains("participants") && answer["participants"].is_array() ? answer["participants"]
                                                                                                 : Json::array();
    const Json& participants = only ? *only : everyone;
    if (!participants.is_array())
        return;
    const Json data = {{"call_id", callId.toStdString()},
                       {"session_id", callId.toStdString()},
                       {"seq", callNextSeq(context, callId)},
                       {"status", call.value("status", std::string())},
                       {"chat_room_id", answer.value("chat_room_id", std::string())},
                       {"call_type", answer.value("call_type", std::string())},
                       {"caller_id", call.value("caller_id", std::string())}};
    Json told = data;
    if (call.contains("caller_name"))
        told["caller_name"] = call["caller_name"];
    if (call.contains("end_reason") && call["end_reason"].is_string())
        told["reason"] = call["end_reason"];
    for (const Json& participant : participants) {
        if (!participant.is_string() || participant.get<std::string>() == except.toStdString())
            continue;
        context.hub.publishInbox(QString::fromStdString(participant.get<std::string>()), type, QStringLiteral("calls"),
                                 told);
    }
    // Everyone in the call hears the session row change as well.
    callTellSession(context, call, callId, QString());
    callWriteRecord(context, callId, call);
}

// A ring nobody answered ends when it expires, as the service ends it: "missed", "end_reason"
// "no_answer_timeout", told to everyone in the call (the caller's "No answer", the callees' rings
// taken down).
void callExpireRing(ApiContext& context, const QString& callId, const std::string& pk)
{
    const std::optional<QString> stored = context.store.meta(QStringLiteral("call:") + callId);
    if (!stored)
        return;
    Json call = Json::parse(stored->toStdString(), nullptr, false);
    if (!call.is_object() || !call.contains("answer") || call["answer"].value("pk", std::string()) != pk)
        return;
    const std::string status = call.value("status", std::string());
    if (status != "initiated" && status != "ringing")
        return;
    call["status"] = "missed";
    call["end_reason"] = "no_answer_timeout";
    call["ended_at"] = isoFromMicros(nowMicros()).toStdString();
    callStore(context, callId, call);
    for (const Json& participant : call["answer"].value("participants", Json::array())) {
        if (participant.is_string())
            callNoteLeft(context, QString::fromStdString(participant.get<std::string>()), pk);
    }
    callTell(context, call, QStringLiteral("calls.ended"), QString(), callId);
}

std::string callBodyDevice(const HttpRequest& request)
{
    const RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
    if (!body.is_object() || !body.contains("device_id") || !body["device_id"].is_string())
        return {};
    return body["device_id"].get<std::string>();
}

// The device whose media joined is the account's device in the call from now on. When the
// account was already in the call on another device, that device hears it joined elsewhere
// (the event goes to the account; the joining device knows its own id and ignores it).
void callNoteDevice(ApiContext& context, const QString& callId, Json& call, const QString& userId,
                    const std::string& device)
{
    if (device.empty())
        return;
    const std::string previous = call.value("devices", Json::object()).value(userId.toStdString(), std::string());
    if (previous == device)
        return;
    call["devices"][userId.toStdString()] = device;
    callStore(context, callId, call);
    if (previous.empty())
        return;
    context.hub.publishInbox(userId, QStringLiteral("calls.joined_elsewhere"), QStringLiteral("calls"),
                             Json{{"session_id", callId.toStdString()},
                                  {"call_id", callId.toStdString()},
                                  {"seq", callNextSeq(context, callId)},
                                  {"joined_by_device_id", device}});
}

HttpResponse callIntentAnswer(const Json& call, Json extra = Json::object())
{
    Json answer = {{"success", true},
                   {"session_status", call.value("status", std::string())},
                   {"call_id", call.value("answer", Json::object()).value("call_id", Json())},
                   {"pk", call.value("answer", Json::object()).value("pk", Json())}};
    for (const auto& [key, value] : extra.items())
        answer[key] = value;
    return HttpResponse::json(200, answer);
}

HttpResponse callIntentRefusal(int status, const char* reason, const QString& message)
{
    return HttpResponse::json(status, Json{{"detail", {{"reason", reason}, {"message", message.toStdString()}}}});
}

} // namespace

QString standInCallId(const QString& callId)
{
    return callCanonicalId(callId);
}

std::optional<Json> standInCallSession(ApiContext& context, const QString& callId)
{
    return callStored(context, callCanonicalId(callId));
}

Json standInStartMeetingCall(ApiContext& context, const QString& callId, const QString& roomId, const QString& userId,
                             const Json& meeting)
{
    const QString meetingId = QString::fromStdString(meeting.value("id", std::string()));
    const QString organiserId = QString::fromStdString(meeting.value("created_by", std::string()));
    const Json starters = userId.isEmpty() ? Json::array() : Json::array({userId.toStdString()});
    const Json attendance = userId.isEmpty() ? Json::object() : Json{{userId.toStdString(), "joined"}};
    const qint64 now = nowMicros();
    Json answer = {{"success", true},
                   {"session_status", "ongoing"},
                   {"call_id", callId.toStdString()},
                   {"pk", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                   {"call_type", "video"},
                   {"chat_room_id", roomId.toStdString()},
                   {"participants", starters}};
    const Json call = {{"caller_id", (userId.isEmpty() ? organiserId : userId).toStdString()},
                       {"answer", answer},
                       {"status", "ongoing"},
                       {"scheduled_call_id", meetingId.toStdString()},
                       // The call record names its meeting, so a client knows the call for a meeting's.
                       {"meeting", Json{{"id", meetingId.toStdString()},
                                        {"title", meeting.value("title", Json())},
                                        {"meeting_code", meeting.value("meeting_code", Json())},
                                        {"meeting_link", meeting.value("meeting_link", Json())}}},
                       {"attendance", attendance},
                       {"created_at", isoFromMicros(now).toStdString()},
                       {"created_micros", now}};
    callStore(context, callId, call);
    Json callIds = context.store.metaJson(QStringLiteral("call_ids"), Json::array());
    if (!callIds.is_array())
        callIds = Json::array();
    callIds.push_back(callId.toStdString());
    context.store.setMetaJson(QStringLiteral("call_ids"), callIds);
    const Json live = {{"pk", answer["pk"]}, {"session_id", callId.toStdString()}, {"status", "ongoing"}, {"call_type", "video"}};
    context.store.setMetaJson(QStringLiteral("call_live:") + roomId, live);
    if (!userId.isEmpty()) {
        callNoteJoined(context, userId, answer);
        callTell(context, call, QStringLiteral("calls.accepted"), userId, callId);
    }
    return call;
}

bool standInJoinMeetingCall(ApiContext& context, const QString& callId, const QString& userId)
{
    std::optional<Json> call = callStored(context, callId);
    if (!call || callIsOver(*call))
        return false;
    Json& participants = (*call)["answer"]["participants"];
    if (!participants.is_array())
        participants = Json::array();
    if (std::find(participants.begin(), participants.end(), Json(userId.toStdString())) == participants.end())
        participants.push_back(userId.toStdString());
    *call = callAttended(std::move(*call), userId, "joined");
    callStore(context, callId, *call);
    callNoteJoined(context, userId, (*call)["answer"]);
    callTell(context, *call, QStringLiteral("calls.accepted"), userId, callId);
    return true;
}

bool standInNoteCallMute(ApiContext& context, const QString& callId, const QString& userId, bool muted)
{
    std::optional<Json> call = callStored(context, callCanonicalId(callId));
    if (!call || callIsOver(*call) || !callHasParticipant(*call, userId))
        return false;
    Json& mutes = (*call)["mutes"];
    if (!mutes.is_object())
        mutes = Json::object();
    const std::string who = userId.toStdString();
    // A mute sent again (a retry whose first answer was lost) changes nothing and was told then.
    if (mutes.contains(who) && mutes[who] == muted)
        return false;
    mutes[who] = muted;
    callStore(context, callCanonicalId(callId), *call);
    callTellSession(context, *call, callCanonicalId(callId), userId);
    return true;
}

Json callMediaBlock(ApiContext& context, const QString& callId, const QString& identity)
{
    const QString token = issueMediaToken(context.store, callId, identity, context.settings.mediaTokenLifetimeSeconds,
                                          MediaServiceKey{context.settings.mediaApiKey, context.settings.mediaApiSecret});
    return Json{{"url", context.settings.mediaUrl.toStdString()},
                {"room", "call-" + callId.toStdString()},
                {"token", token.toStdString()},
                {"identity", identity.toStdString()}};
}


void registerCallIntentMoves(Router& router, ApiContext& context);
void registerCallStateRoutes(Router& router, ApiContext& context);

void registerCallIntentRoutes(Router& router, ApiContext& context)
{
    // Before "/calls/{call}", which would take their fixed names for a call id.
    registerCallStateRoutes(router, context);
    router.add("PUT", QStringLiteral("/api/v1/calls/{call}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString callId = callCanonicalId(request.params.value(QStringLiteral("call")));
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
        if (callUserInRunningCall(context, user.userId))
            return HttpResponse::json(409, Json{{"detail", "caller_already_in_a_call"}});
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
                       {"media", callMediaBlock(context, callId, user.userId)}};
        const Json call = {{"caller_id", user.userId.toStdString()},
                           {"answer", answer},
                           {"status", "initiated"},
                           {"created_at", isoFromMicros(nowMicros()).toStdString()},
                           {"created_micros", nowMicros()}};
        context.store.setMeta(metaKey, QString::fromStdString(call.dump()));
        Json callIds = context.store.metaJson(QStringLiteral("call_ids"), Json::array());
        if (!callIds.is_array())
            callIds = Json::array();
        callIds.push_back(callId.toStdString());
        context.store.setMetaJson(QStringLiteral("call_ids"), callIds);
        const Json live = {{"pk", pk}, {"session_id", callId.toStdString()}, {"status", "initiated"}, {"call_type", *media}};
        context.store.setMeta(QStringLiteral("call_live:") + roomId, QString::fromStdString(live.dump()));
        callNoteJoined(context, user.userId, answer);
        callWriteRecord(context, callId, call);
        QTimer::singleShot(context.settings.ringExpiryMs, context.owner,
                           [&context, callId, pk] { callExpireRing(context, callId, pk); });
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
            if (!live)
                continue;
            Json entry = Json::parse(live->toStdString(), nullptr, false);
            // The room's last call as it stands now; one that is over is no live call any more.
            const std::optional<Json> call
                = callStored(context, QString::fromStdString(entry.value("session_id", std::string())));
            if (!call || callIsOver(*call))
                continue;
            entry["status"] = call->value("status", entry.value("status", std::string("initiated")));
            answer[roomId.toStdString()] = entry;
        }
        return HttpResponse::json(200, answer);
    }));
    router.add("GET", QStringLiteral("/api/v1/calls/mine/joined"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json rows = Json::parse(context.store.meta(callJoinedKey(user.userId)).value_or(QStringLiteral("[]")).toStdString(),
                                nullptr, false);
        if (!rows.is_array())
            rows = Json::array();
        // Each row as the call stands now: its status and end, and who else is still in it.
        for (Json& row : rows) {
            const std::optional<Json> call
                = callStored(context, QString::fromStdString(row.value("call_id", std::string())));
            if (!call)
                continue;
            row["status"] = call->value("status", std::string("ongoing"));
            row["ended_at"] = call->value("ended_at", Json());
            int others = 0;
            for (const Json& participant : (*call)["answer"].value("participants", Json::array())) {
                if (!participant.is_string() || participant.get<std::string>() == user.userId.toStdString())
                    continue;
                const Json theirs = Json::parse(
                    context.store.meta(callJoinedKey(QString::fromStdString(participant.get<std::string>())))
                        .value_or(QStringLiteral("[]"))
                        .toStdString(),
                    nullptr, false);
                for (const Json& joined : theirs.is_array() ? theirs : Json::array())
                    others += joined.value("pk", std::string()) == row.value("pk", std::string()) ? 1 : 0;
            }
            row["other_active_count"] = others;
        }
        return HttpResponse::json(200, rows);
    }));
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/join"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString callId = callCanonicalId(request.params.value(QStringLiteral("call")));
        const std::optional<Json> stored = callStored(context, callId);
        // An ended call has no live session to join, as with one never made.
        if (!stored || callIsOver(*stored))
            return HttpResponse::json(404, Json{{"success", false}, {"session_status", "ended"}, {"error", "not_found"}});
        Json call = *stored;
        const QString roomId = QString::fromStdString(call["answer"].value("chat_room_id", std::string()));
        if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId);
            denied && !callHasParticipant(call, user.userId) && !standInKnockApproved(context, callId, user.userId))
            return *denied;
        Json& participants = call["answer"]["participants"];
        if (std::find(participants.begin(), participants.end(), Json(user.userId.toStdString())) == participants.end())
            participants.push_back(user.userId.toStdString());
        if (call.value("caller_id", std::string()) != user.userId.toStdString())
            call = callAttended(std::move(call), user.userId, "joined");
        if (call.value("caller_id", std::string()) != user.userId.toStdString())
            call["status"] = "ongoing";
        callStore(context, callId, call);
        callNoteJoined(context, user.userId, call["answer"]);
        // Everyone in the call sees who is in it now: the call page's people and the room's live call.
        callTell(context, call, QStringLiteral("calls.session"), user.userId, callId, Json::array());
        return HttpResponse::json(200, Json{{"success", true},
                                            {"session_status", "ongoing"},
                                            {"media", callMediaBlock(context, callId, user.userId)}});
    }));
    router.add("GET", QStringLiteral("/api/v1/calls/{call}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString callId = callCanonicalId(request.params.value(QStringLiteral("call")));
        const Json call = callStored(context, callId).value_or(Json());
        if (!call.is_object())
            return callIntentRefusal(404, "not_found", QStringLiteral("No such call"));
        const Json& answer = call["answer"];
        const QString roomId = QString::fromStdString(answer.value("chat_room_id", std::string()));
        // Someone let in from the lobby reads the call without being in its room.
        if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId);
            denied && !standInKnockApproved(context, callId, user.userId))
            return *denied;
        return HttpResponse::json(200, Json{{"session_id", callId.toStdString()},
                                            {"status", call.value("status", std::string("initiated"))},
                                            {"created_at", call.value("created_at", Json())},
                                            {"ended_at", call.value("ended_at", Json())},
                                            {"chat_room_id", answer["chat_room_id"]},
                                            {"call_type", answer["call_type"]},
                                            {"meeting", call.value("meeting", Json())}});
    }));
    registerCallIntentMoves(router, context);
}

} // namespace tolvik::devbackend

namespace tolvik::devbackend {

namespace {

// The call of a status move, checked for the caller's room access; a refusal otherwise.
std::optional<Json> callForMove(ApiContext& context, const QString& callId, const QString& userId,
                                HttpResponse* refusal)
{
    const std::optional<Json> call = callStored(context, callId);
    if (!call) {
        *refusal = HttpResponse::json(404, Json{{"success", false}, {"error", "not_found"}});
        return std::nullopt;
    }
    const QString roomId = QString::fromStdString((*call)["answer"].value("chat_room_id", std::string()));
    // A guest let in from a meeting's lobby is in the call without being in its room.
    if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, userId);
        denied && !callHasParticipant(*call, userId) && !standInKnockApproved(context, callId, userId)) {
        *refusal = *denied;
        return std::nullopt;
    }
    return call;
}

Json callMoved(Json call, const char* status)
{
    call["status"] = status;
    if (callIsOver(call) && !call.contains("ended_at"))
        call["ended_at"] = isoFromMicros(nowMicros()).toStdString();
    return call;
}

HttpResponse callCancel(ApiContext& context, const HttpRequest& request, const QString& callId, const AuthContext& user)
{
    HttpResponse refusal;
    std::optional<Json> call = callForMove(context, callId, user.userId, &refusal);
    if (!call)
        return refusal;
    if (call->value("caller_id", std::string()) != user.userId.toStdString())
        return callIntentRefusal(403, "not_the_caller", QStringLiteral("Only the caller can cancel"));
    if (!callIsOver(*call)) {
        *call = callMoved(std::move(*call), "cancelled");
        (*call)["end_reason"] = "cancelled";
        callStore(context, callId, *call);
        for (const Json& participant : (*call)["answer"].value("participants", Json::array())) {
            if (participant.is_string())
                callNoteLeft(context, QString::fromStdString(participant.get<std::string>()),
                             (*call)["answer"].value("pk", std::string()));
        }
        // Everyone's rings stop, the caller's other devices' included.
        callTell(context, *call, QStringLiteral("calls.ring_stopped"), QString(), callId);
    } else {
        noteWriteUnchanged(request); // over already, and told then
    }
    return callIntentAnswer(*call);
}

// Nobody but its caller has answered the call yet.
bool callStillRings(const Json& call)
{
    const std::string status = call.value("status", std::string());
    return status == "initiated" || status == "ringing";
}

// A route on one of the caller's calls: the call as stored, or the refusal that says why not.
using CallMoveHandler =
    std::function<HttpResponse(const HttpRequest&, const AuthContext&, const QString& callId, std::optional<Json> call)>;

Router::Handler callMoveRoute(ApiContext& context, CallMoveHandler handler)
{
    return withBearer(context, [&context, handler](const HttpRequest& request, const AuthContext& user) {
        const QString callId = callCanonicalId(request.params.value(QStringLiteral("call")));
        HttpResponse refusal;
        std::optional<Json> call = callForMove(context, callId, user.userId, &refusal);
        if (!call)
            return refusal;
        return handler(request, user, callId, std::move(call));
    });
}

} // namespace

void registerCallIntentMoves(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/ring"),
               callMoveRoute(context, [&context](const HttpRequest& request, const AuthContext& user, const QString& callId,
                                           std::optional<Json> call) {
        const RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
        const bool named = body.is_object() && body.contains("recipients");
        if (callIsOver(*call)) {
            if (named)
                return HttpResponse::json(409, Json{{"detail", "call_not_ringable"}});
            return callIntentAnswer(*call);
        }
        Json rung = call->value("answer", Json::object()).value("participants", Json::array());
        if (named) {
            rung = body["recipients"].is_array() ? Json(body["recipients"]) : Json::array();
            const QString roomId = QString::fromStdString((*call)["answer"].value("chat_room_id", std::string()));
            for (const Json& id : rung) {
                if (!id.is_string() || !context.store.isParticipant(roomId, QString::fromStdString(id.get<std::string>())))
                    return HttpResponse::json(409, Json{{"detail", "callee_not_in_audience"}});
                if (std::find((*call)["answer"]["participants"].begin(), (*call)["answer"]["participants"].end(), id)
                    == (*call)["answer"]["participants"].end())
                    (*call)["answer"]["participants"].push_back(id);
            }
        }
        if (call->value("status", std::string()) == "initiated")
            *call = callMoved(std::move(*call), "ringing");
        const std::string expires = isoFromMicros(nowMicros() + kCallRingExpiryMicros).toStdString();
        callStore(context, callId, *call);
        // The ring names its caller, so the callee's ring shows who calls.
        Json ringed = *call;
        if (const std::optional<UserRecord> caller = context.store.userById(user.userId)) {
            const std::string name = caller->metadata.value("display_name", std::string());
            if (!name.empty())
                ringed["caller_name"] = name;
        }
        callTell(context, ringed, QStringLiteral("calls.ring"), user.userId, callId, rung);
        return callIntentAnswer(*call, Json{{"expires_at", expires},
                                            {"chat_room_id", (*call)["answer"]["chat_room_id"]}});
    }));
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/ringing"),
               callMoveRoute(context, [&context](const HttpRequest& request, const AuthContext& user, const QString& callId,
                                           std::optional<Json> call) {
        // A callee's device rings: the caller's page shows "Ringing" instead of "Calling".
        const std::string status = call->value("status", std::string());
        const std::string caller = call->value("caller_id", std::string());
        if ((status != "initiated" && status != "ringing") || caller.empty() || caller == user.userId.toStdString()) {
            noteWriteUnchanged(request);
            return callIntentAnswer(*call);
        }
        context.hub.publishInbox(QString::fromStdString(caller), QStringLiteral("calls.ringing"), QStringLiteral("calls"),
                                 Json{{"session_id", callId.toStdString()},
                                      {"callee_id", user.userId.toStdString()},
                                      {"seq", callNextSeq(context, callId)}});
        return callIntentAnswer(*call);
    }));
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/accept"),
               callMoveRoute(context, [&context](const HttpRequest&, const AuthContext& user, const QString& callId,
                                           std::optional<Json> call) {
        if (callIsOver(*call))
            return callIntentAnswer(*call);
        *call = callAttended(callMoved(std::move(*call), "ongoing"), user.userId, "joined");
        callStore(context, callId, *call);
        callNoteJoined(context, user.userId, (*call)["answer"]);
        callTell(context, *call, QStringLiteral("calls.accepted"), user.userId, callId);
        const std::string pk = (*call)["answer"].value("pk", std::string());
        return callIntentAnswer(*call, Json{{"media", callMediaBlock(context, callId, user.userId)}});
    }));
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/decline"),
               callMoveRoute(context, [&context](const HttpRequest& request, const AuthContext& user, const QString& callId,
                                           std::optional<Json> call) {
        const std::string mine = call->value("attendance", Json::object()).value(user.userId.toStdString(), std::string());
        if (!callIsOver(*call) && call->value("status", std::string()) == "ongoing" && mine.empty()) {
            // Declined while others talk: this person's answer, the call goes on.
            *call = callAttended(std::move(*call), user.userId, "declined");
            callStore(context, callId, *call);
            callTell(context, *call, QStringLiteral("calls.session"), user.userId, callId, Json::array());
            return callIntentAnswer(*call);
        }
        if (!callIsOver(*call) && call->value("status", std::string()) != "ongoing") {
            *call = callAttended(std::move(*call), user.userId, "declined");
            // In a call to several people one refusal leaves the others ringing; the call is declined
            // once nobody it rings is left to answer.
            const Json attendance = call->value("attendance", Json::object());
            bool othersRinging = false;
            for (const Json& participant : (*call)["answer"]["participants"]) {
                if (participant.is_string() && participant.get<std::string>() != call->value("caller_id", std::string())
                    && !attendance.contains(participant.get<std::string>()))
                    othersRinging = true;
            }
            if (othersRinging) {
                callStore(context, callId, *call);
                callTell(context, *call, QStringLiteral("calls.session"), user.userId, callId, Json::array());
                return callIntentAnswer(*call);
            }
            *call = callMoved(std::move(*call), "declined");
            callStore(context, callId, *call);
            const Json caller = Json::array({call->value("caller_id", std::string())});
            if (request.queryValue(QStringLiteral("reason")) == QLatin1String("busy")) {
                // The busy signal's envelope; kind 4 is "busy".
                const qint64 seq = callNextSeq(context, callId);
                const Json envelope = {{"kind", 4},
                                       {"session_id", callId.toStdString()},
                                       {"from_user_id", user.userId.toStdString()},
                                       {"to_user_id", call->value("caller_id", std::string())},
                                       {"signal_id", "busy-" + callId.toStdString() + "-" + std::to_string(seq)},
                                       {"session_seq", seq},
                                       {"sent_at_ms", nowMicros() / 1000}};
                context.hub.publishInbox(QString::fromStdString(call->value("caller_id", std::string())),
                                         QStringLiteral("calls.busy"), QStringLiteral("calls"), envelope);
            }
            callTell(context, *call, QStringLiteral("calls.declined"), user.userId, callId, caller);
        }
        return callIntentAnswer(*call);
    }));
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/cancel"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return callCancel(context, request, callCanonicalId(request.params.value(QStringLiteral("call"))), user);
    }));
    router.add("POST", QStringLiteral("/api/v1/call_history/cancel"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
        if (!body.is_object() || !body.contains("session_id") || !body["session_id"].is_string())
            return HttpResponse::fieldIssue(422, QStringLiteral("session_id"), QStringLiteral("Invalid call"),
                                            QStringLiteral("value_error"));
        return callCancel(context, request, callCanonicalId(QString::fromStdString(body["session_id"].get<std::string>())), user);
    }));
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/leave"),
               callMoveRoute(context, [&context](const HttpRequest& request, const AuthContext& user,
                                           const QString& callId, std::optional<Json> call) {
        // A device the account has since replaced in the call leaves nothing: the person is still in.
        const std::string device = callBodyDevice(request);
        const std::string current = call->value("devices", Json::object()).value(user.userId.toStdString(), std::string());
        if (!device.empty() && !current.empty() && device != current) {
            noteWriteUnchanged(request);
            return callIntentAnswer(*call);
        }
        if (call->contains("devices"))
            (*call)["devices"].erase(user.userId.toStdString());
        const std::string pk = (*call)["answer"].value("pk", std::string());
        callNoteLeft(context, user.userId, pk);
        *call = callAttended(std::move(*call), user.userId, "left");
        bool anyoneLeft = false;
        for (const Json& participant : (*call)["answer"]["participants"]) {
            const Json rows = Json::parse(
                context.store.meta(callJoinedKey(QString::fromStdString(participant.get<std::string>())))
                    .value_or(QStringLiteral("[]"))
                    .toStdString(),
                nullptr, false);
            for (const Json& row : rows.is_array() ? rows : Json::array())
                anyoneLeft = anyoneLeft || row.value("pk", std::string()) == pk;
        }
        if (!anyoneLeft && !callIsOver(*call)) {
            *call = callMoved(std::move(*call), "ended");
            callTell(context, *call, QStringLiteral("calls.ended"), user.userId, callId);
        } else if (!callIsOver(*call)) {
            // The call goes on without this person: the others' page and call rows show them gone.
            callTell(context, *call, QStringLiteral("calls.session"), user.userId, callId, Json::array());
        } else {
            noteWriteUnchanged(request);
        }
        callStore(context, callId, *call);
        return callIntentAnswer(*call);
    }));
    router.add("POST", QStringLiteral("/api/v1/calls/{call}/end"),
               callMoveRoute(context, [&context](const HttpRequest& request, const AuthContext& user, const QString& callId,
                                           std::optional<Json> call) {
        // Its caller ending a call nobody answered yet takes the ring back.
        if (callStillRings(*call) && call->value("caller_id", std::string()) == user.userId.toStdString())
            return callCancel(context, request, callId, user);
        if (!callIsOver(*call)) {
            *call = callMoved(std::move(*call), "ended");
            callStore(context, callId, *call);
            callTell(context, *call, QStringLiteral("calls.ended"), user.userId, callId);
        } else {
            noteWriteUnchanged(request); // ended already, and told then
        }
        for (const Json& participant : (*call)["answer"]["participants"])
            callNoteLeft(context, QString::fromStdString(participant.get<std::string>()),
                         (*call)["answer"].value("pk", std::string()));
        return callIntentAnswer(*call);
    }));
    for (const char* suffix : {"/media-joined", "/token", "/hold"}) {
        const QString path = QStringLiteral("/api/v1/calls/{call}") + QLatin1String(suffix);
        const bool renews = QLatin1String(suffix) == QLatin1String("/token");
        const bool holds = QLatin1String(suffix) == QLatin1String("/hold");
        const bool joins = QLatin1String(suffix) == QLatin1String("/media-joined");
        router.add("POST", path, callMoveRoute(context, [&context, renews, holds, joins](const HttpRequest& request,
                                                                                  const AuthContext& user,
                                                                                  const QString& callId,
                                                                                  std::optional<Json> call) {
            // Read before the call's end is judged: a join that comes after it still names its device.
            const std::string device = joins ? callBodyDevice(request) : std::string();
            if (callIsOver(*call))
                return callIntentAnswer(*call, Json{{"success", false}, {"error", "call_over"}});
            if (joins)
                callNoteDevice(context, callId, *call, user.userId, device);
            Json extra = Json::object();
            if (renews)
                extra["media"] = callMediaBlock(context, callId, user.userId);
            if (holds) {
                const bool held = request.queryValue(QStringLiteral("held")) == QLatin1String("true");
                extra["held"] = held;
                const Json data = {{"session_id", callId.toStdString()},
                                   {"from_user_id", user.userId.toStdString()},
                                   {"held", held},
                                   {"seq", callNextSeq(context, callId)}};
                for (const Json& participant : (*call)["answer"]["participants"]) {
                    if (participant.is_string() && participant.get<std::string>() != user.userId.toStdString())
                        context.hub.publishInbox(QString::fromStdString(participant.get<std::string>()),
                                                 QStringLiteral("calls.hold"), QStringLiteral("calls"), data);
                }
            }
            return callIntentAnswer(*call, std::move(extra));
        }));
    }
    // A batch goes with the account's bearer, or, from a push handled without the interface, with
    // the push's ack token alone.
    const Router::Handler keepTrace = withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        const RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
        if (!body.is_object() || !body.contains("events") || !body["events"].is_array() || body["events"].empty()
            || body["events"].size() > 50)
            return HttpResponse::fieldIssue(422, QStringLiteral("events"), QStringLiteral("Invalid trace batch"),
                                            QStringLiteral("value_error"));
        Json kept = Json::parse(context.store.meta(QStringLiteral("call_trace_batches"))
                                    .value_or(QStringLiteral("[]"))
                                    .toStdString(),
                                nullptr, false);
        if (!kept.is_array())
            kept = Json::array();
        kept.push_back(body.whole());
        context.store.setMeta(QStringLiteral("call_trace_batches"), QString::fromStdString(kept.dump()));
        return HttpResponse::json(200, Json{{"accepted", body["events"].size()}});
    });
    router.add("POST", QStringLiteral("/api/v1/calls/trace"), [&context, keepTrace](const HttpRequest& request) {
        if (!request.bearerToken().isEmpty())
            return keepTrace(request);
        const RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
        if (!body.is_object() || !body.contains("ack_token") || !body["ack_token"].is_string()
            || body["ack_token"].get<std::string>().empty())
            return keepTrace(request); // the bearer's refusal
        Json kept = context.store.metaJson(QStringLiteral("call_trace_batches"), Json::array());
        if (!kept.is_array())
            kept = Json::array();
        kept.push_back(body.whole());
        context.store.setMetaJson(QStringLiteral("call_trace_batches"), kept);
        return HttpResponse::json(200, Json{{"accepted", body.value("events", Json::array()).size()}});
    });
}

} // namespace tolvik::devbackend

namespace tolvik::devbackend {

namespace {

QString mediaTokenKey(const QString& token)
{
    return QStringLiteral("media_token:")
        + QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

QString issueMediaToken(Store& store, const QString& callId, const QString& identity, qint64 lifetimeSeconds,
                        const MediaServiceKey& key)
{
    const qint64 expiresMicros = nowMicros() + lifetimeSeconds * 1'000'000;
    const QString token = QString::fromLatin1(makeMediaServiceToken(
        key, MediaServiceGrant{QStringLiteral("call-") + callId, identity, true, true, true}, expiresMicros / 1'000'000));
    const Json grant = {{"call_id", callId.toStdString()},
                        {"identity", identity.toStdString()},
                        {"expires_micros", expiresMicros}};
    store.setMetaJson(mediaTokenKey(token), grant);
    return token;
}

std::optional<MediaTokenGrant> admitMediaToken(Store& store, const QString& token, qint64 atMicros,
                                               const MediaServiceKey& key)
{
    if (token.isEmpty())
        return std::nullopt;
    QString callId;
    QString identity;
    const Json grant = store.metaJson(mediaTokenKey(token), Json());
    if (grant.is_object() && grant.contains("expires_micros") && grant["expires_micros"].is_number_integer()
        && grant["expires_micros"].get<qint64>() > atMicros) {
        callId = QString::fromStdString(grant.value("call_id", std::string()));
        identity = QString::fromStdString(grant.value("identity", std::string()));
    } else if (const std::optional<MediaServiceGrant> made = admitMediaServiceToken(token, key, atMicros / 1'000'000);
               made && made->room.startsWith(QLatin1String("call-"))) {
        // Not issued here, but signed with the stand-in's key as the service's SDKs sign.
        callId = made->room.mid(5);
        identity = made->identity;
    } else {
        return std::nullopt;
    }
    const std::optional<QString> stored = store.meta(QStringLiteral("call:") + callId);
    const Json call = stored ? Json::parse(stored->toStdString(), nullptr, false) : Json();
    if (!call.is_object() || !call.contains("answer") || !call["answer"].is_object() || callIsOver(call))
        return std::nullopt;
    // In the call now: among its participants and counted as joined (not yet left).
    const Json participants = call["answer"].value("participants", Json::array());
    if (std::find(participants.begin(), participants.end(), Json(identity.toStdString())) == participants.end())
        return std::nullopt;
    const std::string pk = call["answer"].value("pk", std::string());
    const Json joined = Json::parse(store.meta(callJoinedKey(identity)).value_or(QStringLiteral("[]")).toStdString(),
                                    nullptr, false);
    const bool present = joined.is_array()
        && std::any_of(joined.begin(), joined.end(), [&pk](const Json& row) { return row.value("pk", std::string()) == pk; });
    if (!present)
        return std::nullopt;
    return MediaTokenGrant{callId, QStringLiteral("call-") + callId, identity};
}

} // namespace tolvik::devbackend
