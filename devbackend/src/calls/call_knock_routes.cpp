// Call invites, guests and knocks of the call store:
//
//   POST /call-invites {"call_id", "emails"} -> {"sent": [...], "failed": [not addresses],
//        "links": [{"email", "url"}]}; no addresses: one link {"email": null, "url": ".../call/<id>"};
//        the caller must be in the call's room
//   POST /call-invites/sessions/{call}/knock {"user_name", "user_email"?} -> the knock; a person
//        asks to join (anyone signed in; a stand-in for the link page). "calls.knock" to those in the call
//   GET  /call-invites/sessions/{call}/join-requests    -> [pending knocks]
//   GET  /scheduled-calls/join-requests/pending?session_id= -> {"requests": [pending knocks]}
//   POST /call-invites/join-requests/{id}/approve|reject and the same under /scheduled-calls
//        -> {"ok": true}; "calls.knock" with the new status; an approved knock joins the guests
//   GET  /call-invites/sessions/{call}/guests -> [{"request_id", "name"}]
//   GET  /scheduled-calls/join-requests/{id}/status -> {"status"}: the requester's own knock
//   A meeting's knocks (the join by code of someone outside its room) go to the room's members;
//   approving or rejecting one also tells the requester "meetings.join_request" {"request_id", "status"}.
//
// Knocks are kept in meta "call_knocks:<call>", guests in "call_guests:<call>"; only people in
// the call's room may read or answer them (403 otherwise, 404 for an unknown call).
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QUuid>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

std::optional<Json> knockCall(ApiContext& context, const QString& callId, const QString& userId, HttpResponse* refusal)
{
    const Json call = standInCallSession(context, callId).value_or(Json());
    if (!call.is_object()) {
        *refusal = HttpResponse::json(404, Json{{"detail", "not_found"}});
        return std::nullopt;
    }
    const QString roomId = QString::fromStdString(call["answer"].value("chat_room_id", std::string()));
    if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, userId)) {
        *refusal = *denied;
        return std::nullopt;
    }
    return call;
}

Json knocksOf(ApiContext& context, const QString& callId)
{
    Json knocks = context.store.metaJson(QStringLiteral("call_knocks:") + callId, Json::array());
    return knocks.is_array() ? knocks : Json::array();
}

Json pendingKnocks(ApiContext& context, const QString& callId)
{
    Json pending = Json::array();
    for (const Json& knock : knocksOf(context, callId)) {
        if (knock.value("status", std::string()) == "pending")
            pending.push_back(knock);
    }
    return pending;
}

void tellKnock(ApiContext& context, const Json& call, const Json& knock)
{
    Json data = knock;
    data["call_id"] = knock["session_id"];
    data["request_id"] = knock["id"];
    const Json participants = call["answer"].value("participants", Json::array());
    QStringList people;
    for (const Json& participant : participants) {
        if (participant.is_string())
            people.append(QString::fromStdString(participant.get<std::string>()));
    }
    // A meeting's knock reaches its room's members as well as those already in its call.
    if (!knock.value("scheduled_call_id", std::string()).empty()) {
        for (const QString& member :
             context.store.participants(QString::fromStdString(call["answer"].value("chat_room_id", std::string())))) {
            if (!people.contains(member))
                people.append(member);
        }
    }
    for (const QString& person : people)
        context.hub.publishInbox(person, QStringLiteral("calls.knock"), QStringLiteral("calls"), data);
}

std::optional<Json> knockById(ApiContext& context, const QString& requestId)
{
    const Json ids = context.store.metaJson(QStringLiteral("call_ids"), Json::array());
    QStringList calls;
    for (const Json& id : ids.is_array() ? ids : Json::array()) {
        if (id.is_string())
            calls.append(QString::fromStdString(id.get<std::string>()));
    }
    const Json meetingCalls = context.store.metaJson(QStringLiteral("meeting_knock_calls"), Json::array());
    for (const Json& id : meetingCalls.is_array() ? meetingCalls : Json::array()) {
        if (id.is_string())
            calls.append(QString::fromStdString(id.get<std::string>()));
    }
    for (const QString& callId : calls) {
        for (const Json& knock : knocksOf(context, callId)) {
            if (knock.value("id", std::string()) == requestId.toStdString())
                return knock;
        }
    }
    return std::nullopt;
}

HttpResponse answerKnock(ApiContext& context, const QString& requestId, const QString& userId, const char* status)
{
    Json ids = context.store.metaJson(QStringLiteral("call_ids"), Json::array());
    if (!ids.is_array())
        ids = Json::array();
    for (const Json& id : context.store.metaJson(QStringLiteral("meeting_knock_calls"), Json::array()))
        ids.push_back(id);
    for (const Json& id : ids) {
        if (!id.is_string())
            continue;
        const QString callId = QString::fromStdString(id.get<std::string>());
        Json knocks = knocksOf(context, callId);
        for (Json& knock : knocks) {
            if (knock.value("id", std::string()) != requestId.toStdString())
                continue;
            HttpResponse refusal;
            const std::optional<Json> call = knockCall(context, callId, userId, &refusal);
            if (!call)
                return refusal;
            if (knock.value("status", std::string()) != "pending")
                return HttpResponse::json(409, Json{{"detail", "already_answered"}});
            knock["status"] = status;
            context.store.setMetaJson(QStringLiteral("call_knocks:") + callId, knocks);
            if (std::string(status) == "approved") {
                Json guests = context.store.metaJson(QStringLiteral("call_guests:") + callId, Json::array());
                guests.push_back({{"request_id", knock["id"]}, {"name", knock["user_name"]}});
                context.store.setMetaJson(QStringLiteral("call_guests:") + callId, guests);
            }
            tellKnock(context, *call, knock);
            const QString requester = QString::fromStdString(knock.value("user_id", std::string()));
            if (!requester.isEmpty())
                context.hub.publishInbox(requester, QStringLiteral("meetings.join_request"), QStringLiteral("calls"),
                                         Json{{"request_id", knock["id"]}, {"status", status}});
            return HttpResponse::json(200, Json{{"ok", true}});
        }
    }
    return HttpResponse::json(404, Json{{"detail", "not_found"}});
}

} // namespace

bool standInKnockApproved(ApiContext& context, const QString& callId, const QString& userId)
{
    for (const Json& knock : knocksOf(context, callId)) {
        if (knock.value("user_id", std::string()) == userId.toStdString() && knock.value("status", std::string()) == "approved")
            return true;
    }
    return false;
}

std::optional<Json> standInMeetingKnock(ApiContext& context, const QString& callId, const QString& userId,
                                        const QString& meetingTitle)
{
    if (standInKnockApproved(context, callId, userId))
        return std::nullopt;
    Json knocks = knocksOf(context, callId);
    const Json call = standInCallSession(context, callId).value_or(Json());
    Json knock = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                  {"scheduled_call_id", "meeting"},
                  {"session_id", callId.toStdString()},
                  {"user_id", userId.toStdString()},
                  {"user_name", context.chat.displayName(userId).toStdString()},
                  {"user_email", Json()},
                  {"status", "pending"},
                  {"created_at", isoFromMicros(nowMicros()).toStdString()}};
    knocks.push_back(knock);
    context.store.setMetaJson(QStringLiteral("call_knocks:") + callId, knocks);
    Json calls = context.store.metaJson(QStringLiteral("meeting_knock_calls"), Json::array());
    if (!calls.is_array())
        calls = Json::array();
    if (std::find(calls.begin(), calls.end(), Json(callId.toStdString())) == calls.end())
        calls.push_back(callId.toStdString());
    context.store.setMetaJson(QStringLiteral("meeting_knock_calls"), calls);
    if (call.is_object() && call.contains("answer"))
        tellKnock(context, call, knock);
    Json answer{{"status", "pending"}, {"request_id", knock["id"]}};
    if (!meetingTitle.isEmpty())
        answer["meeting_title"] = meetingTitle.toStdString();
    return answer;
}

void registerCallKnockRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/scheduled-calls/join-requests/{id}/status"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::optional<Json> knock = knockById(context, request.params.value(QStringLiteral("id")));
        if (!knock || knock->value("user_id", std::string()) != user.userId.toStdString())
            return HttpResponse::json(404, Json{{"detail", "not_found"}});
        return HttpResponse::json(200, Json{{"request_id", (*knock)["id"]}, {"status", (*knock)["status"]}});
    }));
    router.add("POST", QStringLiteral("/api/v1/call-invites"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
        if (!body.is_object() || !body.contains("call_id") || !body["call_id"].is_string() || !body.contains("emails")
            || !body["emails"].is_array())
            return HttpResponse::fieldIssue(422, QStringLiteral("emails"), QStringLiteral("Invalid invite"),
                                            QStringLiteral("value_error"));
        const QString callId = standInCallId(QString::fromStdString(body["call_id"].get<std::string>()));
        HttpResponse refusal;
        if (!knockCall(context, callId, user.userId, &refusal))
            return refusal;
        Json sent = Json::array();
        Json failed = Json::array();
        Json links = Json::array();
        for (const Json& email : body["emails"]) {
            const std::string text = email.is_string() ? email.get<std::string>() : std::string();
            if (text.find('@') == std::string::npos) {
                failed.push_back(text);
                continue;
            }
            sent.push_back(text);
            links.push_back({{"email", text},
                             {"url", toStd(standInWebLink(context, QStringLiteral("/meet/") + callId + QStringLiteral("?invite=")
                                                                       + QUuid::createUuid().toString(QUuid::WithoutBraces)))}});
        }
        // No addresses: one link to share by hand, for whoever gets it.
        if (body["emails"].empty())
            links.push_back({{"email", Json()},
                             {"url", toStd(standInWebLink(context, QStringLiteral("/call/") + callId + QStringLiteral("?invite=")
                                                                       + QUuid::createUuid().toString(QUuid::WithoutBraces)))}});
        return HttpResponse::json(200, Json{{"sent", sent}, {"failed", failed}, {"links", links}});
    }));
    router.add("POST", QStringLiteral("/api/v1/call-invites/sessions/{call}/knock"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString callId = standInCallId(request.params.value(QStringLiteral("call")));
        const Json call = standInCallSession(context, callId).value_or(Json());
        if (!call.is_object())
            return HttpResponse::json(404, Json{{"detail", "not_found"}});
        const RequestBody body(Json::parse(request.body.toStdString(), nullptr, false), request.bodyReads);
        const std::string name = body.is_object() && body.contains("user_name") && body["user_name"].is_string()
                                   ? body["user_name"].get<std::string>()
                                   : std::string("Guest");
        Json knock = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                      {"scheduled_call_id", ""},
                      {"session_id", callId.toStdString()},
                      {"user_id", user.userId.toStdString()},
                      {"user_name", name},
                      {"user_email", body.is_object() ? body.value("user_email", Json()) : Json()},
                      {"status", "pending"},
                      {"created_at", isoFromMicros(nowMicros()).toStdString()}};
        Json knocks = knocksOf(context, callId);
        knocks.push_back(knock);
        context.store.setMetaJson(QStringLiteral("call_knocks:") + callId, knocks);
        tellKnock(context, call, knock);
        return HttpResponse::json(200, knock);
    }));
    router.add("GET", QStringLiteral("/api/v1/call-invites/sessions/{call}/join-requests"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString callId = standInCallId(request.params.value(QStringLiteral("call")));
        HttpResponse refusal;
        if (!knockCall(context, callId, user.userId, &refusal))
            return refusal;
        return HttpResponse::json(200, pendingKnocks(context, callId));
    }));
    router.add("GET", QStringLiteral("/api/v1/scheduled-calls/join-requests/pending"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString callId = standInCallId(request.queryValue(QStringLiteral("session_id")));
        HttpResponse refusal;
        if (!knockCall(context, callId, user.userId, &refusal))
            return refusal;
        return HttpResponse::json(200, Json{{"requests", pendingKnocks(context, callId)}});
    }));
    for (const char* segment : {"call-invites", "scheduled-calls"}) {
        for (const char* verb : {"approve", "reject"}) {
            const QString path = QStringLiteral("/api/v1/") + QLatin1String(segment) + QStringLiteral("/join-requests/{id}/")
                               + QLatin1String(verb);
            const char* status = std::string(verb) == "approve" ? "approved" : "rejected";
            router.add("POST", path, withBearer(context, [&context, status](const HttpRequest& request, const AuthContext& user) {
                return answerKnock(context, request.params.value(QStringLiteral("id")), user.userId, status);
            }));
        }
    }
    router.add("GET", QStringLiteral("/api/v1/call-invites/sessions/{call}/guests"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString callId = standInCallId(request.params.value(QStringLiteral("call")));
        HttpResponse refusal;
        if (!knockCall(context, callId, user.userId, &refusal))
            return refusal;
        return HttpResponse::json(200, context.store.metaJson(QStringLiteral("call_guests:") + callId, Json::array()));
    }));
}

} // namespace tolvik::devbackend
