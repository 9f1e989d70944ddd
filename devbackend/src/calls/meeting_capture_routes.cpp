// Meeting captures, the assistant's listening in a call and the known meeting apps, under "/api/v1":
//
//   POST /meetings/captures[?dry_run=true]  {"meeting_id", "kind", "started_at", "capture_key", "title",
//                             "meeting_link", "app", "workspace_id", "room_id", "people"}: opens a
//                             session (or joins the one of the same meeting link, "joined" true with
//                             "recording_by") and adds the caller's capture; the same capture key gives
//                             the same capture; a new capture tells those who may record the meeting
//                             (its room's people, else its workspace's) "meeting.capture.started", and a
//                             room made for the notes tells the recorder "chat.room". A dry run answers
//                             where the notes would go and keeps nothing. Answers {"decided", "workspace_id", "guess", "options",
//                             "session_id", "capture_id", "room_id", "thread_id", "meeting_id",
//                             "notes_document_id", "joined", "recording_by"}.
//   POST /meetings/captures/{session}/update     {"speaking", "people", "window_text"}: kept on the session.
//   POST /meetings/captures/{session}/workspace  {"workspace_id"}: moves the session; the start answer.
//   POST /meetings/captures/{session}/uploads    {"capture_id"}: {"upload": [{"track", "url"}]}, one signed
//                             storage address per track ("mic", "system"), PUT without a bearer; each
//                             stored PUT adds its track to the capture's "uploaded".
//   POST /meetings/captures/{session}/finish     {"capture_id", "tracks", "people", "window_text",
//                             "speaking"}: {"ended"}, true once every capture of the session finished;
//                             the session is then a meeting of its workspace's library ("library:meetings:
//                             <workspace>", told as "library.changed") and a call card in its room. A
//                             start without a room makes one, titled after the meeting, for its notes.
//   POST /meetings/captures/{session}/stop       {}: closes the session for everyone.
//   POST /calls/{call}/live   {"listening"}: {"live": {"state": "on"|"off", "paused_by", "since"}}; for a
//                             capture session its room hears "chat.message.updated" of the call message
//                             with "ai_context" (calls/capture_audio_live.h).
//   GET  /scheduled-calls/call-services          the known meeting apps (meta "meeting_call_services"
//                             when a test set it).
//
// Sessions are kept in the store's meta under "meeting_capture_session:<id>", linked from
// "meeting_capture_link:<meeting link>". Tests script the backend through the meta object
// "meeting_capture_script": "undecided" {"guess", "options"} makes starts undecided; "refuse"
// {"<start|update|workspace|uploads|finish|stop>": [{"status", "code", "details"}]} answers the
// next calls of that operation with those refusals, one each; "reject_extras" true refuses a
// finish carrying people, window text or speaking with 422; "upload" replaces the uploads list.
#include "api_context.h"
#include "calls/capture_audio_live.h"
#include "chat/chat_service.h"
#include "json_util.h"
#include "storage_links.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

const QString kCaptureScriptKey = QStringLiteral("meeting_capture_script");

QString captureSessionKey(const QString& sessionId)
{
    return QStringLiteral("meeting_capture_session:") + sessionId;
}

// The next scripted refusal of `operation`, taken off the script.
std::optional<HttpResponse> captureScriptedRefusal(Store& store, const char* operation)
{
    Json script = store.metaJson(kCaptureScriptKey, Json::object());
    if (!script.is_object() || !script.contains("refuse") || !script["refuse"].is_object())
        return std::nullopt;
    Json& queue = script["refuse"][operation];
    if (!queue.is_array() || queue.empty())
        return std::nullopt;
    const Json refusal = queue.front();
    queue.erase(queue.begin());
    store.setMetaJson(kCaptureScriptKey, script);
    const int status = refusal.value("status", 400);
    const QString code = jsonString(refusal, "code");
    return HttpResponse::errorForm(status, code.isEmpty() ? QStringLiteral("http_%1").arg(status) : code,
                                   QStringLiteral("Refused: ") + code, refusal.value("details", Json::object()));
}

Json captureNullable(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? *found : Json();
}

// The request's own: read through the body, so the contract record sees the key read.
Json captureNullable(const RequestBody& body, const char* key)
{
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? *found : Json();
}

Json captureAnswer(const Json& session, const Json& capture, bool joined, const QString& recordingBy)
{
    return Json{{"decided", true},
                {"workspace_id", captureNullable(session, "workspace_id")},
                {"guess", Json()},
                {"options", Json::array()},
                {"session_id", session["id"]},
                {"capture_id", capture.is_object() ? capture["capture_id"] : Json()},
                {"room_id", captureNullable(session, "room_id")},
                {"thread_id", captureNullable(session, "thread_id")},
                {"meeting_id", captureNullable(session, "meeting_id")},
                {"notes_document_id", captureNullable(session, "notes_document_id")},
                {"joined", joined},
                {"recording_by", joined ? Json(toStd(recordingBy)) : Json()}};
}

// The session named by the path, or the refusal to answer: 404 unknown, 409 closed.
std::optional<Json> captureSessionFor(Store& store, const HttpRequest& request, HttpResponse* refusal)
{
    const QString sessionId = request.params.value(QStringLiteral("session"));
    const Json session = store.metaJson(captureSessionKey(sessionId), Json());
    if (!session.is_object()) {
        *refusal = HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No such capture session"),
                                           Json::object());
        return std::nullopt;
    }
    if (session.value("closed", false)) {
        *refusal = HttpResponse::errorForm(409, QStringLiteral("capture_closed"), QStringLiteral("The session is closed"),
                                           Json::object());
        return std::nullopt;
    }
    return session;
}

Json* captureOf(Json& session, const Json& captureId)
{
    for (Json& capture : session["captures"]) {
        if (capture["capture_id"] == captureId)
            return &capture;
    }
    return nullptr;
}

// A finished recording is one of the workspace's meetings in the library and a card in its room.
void captureFiled(ApiContext& context, Json& session, const QString& userId)
{
    if (session.value("filed", false))
        return;
    session["filed"] = true;
    const QString sessionId = fromStd(session["id"].get<std::string>());
    const QString workspaceId = jsonString(session, "workspace_id");
    const QString roomId = jsonString(session, "room_id");
    const qint64 now = nowMicros();
    const std::optional<qint64> started = microsFromIso(jsonString(session, "started_at"));
    const qint64 seconds = started && *started < now ? (now - *started) / 1'000'000 : 0;
    const bool inPerson = jsonString(session, "kind") == QLatin1String("in_person");
    const QString app = jsonString(session, "app");
    QString title = jsonString(session, "title").trimmed();
    if (title.isEmpty())
        title = inPerson ? QStringLiteral("In-person meeting") : (app.isEmpty() ? QStringLiteral("Meeting") : app + QStringLiteral(" call"));
    QString source = inPerson ? QStringLiteral("in_person") : app.toLower().simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
    if (source.isEmpty())
        source = QStringLiteral("tolvik");
    const std::string startedAt = started ? toStd(isoFromMicros(*started)) : toStd(isoFromMicros(now - seconds * 1'000'000));
    if (!workspaceId.isEmpty()) {
        const QString key = QStringLiteral("library:meetings:") + workspaceId;
        Json meetings = context.store.metaJson(key, Json::array());
        if (!meetings.is_array())
            meetings = Json::array();
        const QString roomName = roomId.isEmpty() ? QString()
                                                  : context.store.room(roomId).value_or(RoomRecord{}).name;
        meetings.insert(meetings.begin(),
                        Json{{"node", "meeting"},
                             {"id", "meeting:" + toStd(sessionId)},
                             {"title", toStd(title)},
                             {"source", toStd(source)},
                             {"session_id", toStd(sessionId)},
                             {"room_id", roomId.isEmpty() ? Json() : Json(toStd(roomId))},
                             {"room_name", roomName.isEmpty() ? Json() : Json(toStd(roomName))},
                             {"capture_app", app.isEmpty() || inPerson ? Json() : Json(toStd(app))},
                             {"team_id", toStd(workspaceId)},
                             {"started_at", startedAt},
                             {"ended_at", toStd(isoFromMicros(now))},
                             {"duration_seconds", seconds},
                             {"transcript_doc_id", Json()},
                             {"notes_doc_id", captureNullable(session, "notes_document_id")},
                             {"analysis_status", "running"},
                             {"can_delete_for_everyone", true}});
        context.store.setMetaJson(key, meetings);
        for (const auto& member : context.store.teamMembers(workspaceId))
            context.hub.publishInbox(member.first, QStringLiteral("library.changed"), QStringLiteral("library"),
                                     Json{{"workspace_id", toStd(workspaceId)}});
    }
    if (!roomId.isEmpty() && context.store.isParticipant(roomId, userId)) {
        context.chat.send(userId,
                          Json{{"id", toStd(newUuid())},
                               {"room_id", toStd(roomId)},
                               {"content", ""},
                               {"message_type", "call"},
                               {"call_duration", seconds},
                               {"metadata", Json{{"call_source", "device"},
                                                 {"kind", "meeting"},
                                                 {"meeting_status", "ended"},
                                                 {"title", toStd(title)},
                                                 {"session_pk", toStd(sessionId)},
                                                 {"caller_id", toStd(userId)},
                                                 {"joined_ids", Json::array({toStd(userId)})},
                                                 {"call_settled", true},
                                                 {"analysis_status", "running"}}}},
                          QString());
    }
}

// Who may record the same meeting and so hears that someone does: the people of the meeting's own
// room when it has one, else the members of its workspace; never someone recording it already.
QStringList captureTeammates(ApiContext& context, const Json& session, bool roomGiven)
{
    QStringList people;
    if (roomGiven) {
        people = context.store.participants(jsonString(session, "room_id"));
    } else if (session["workspace_id"].is_string()) {
        for (const auto& [member, role] : context.store.teamMembers(jsonString(session, "workspace_id")))
            people.append(member);
    }
    for (const Json& capture : session["captures"])
        people.removeAll(jsonString(capture, "user_id"));
    return people;
}

HttpResponse captureStart(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    HttpResponse refusal;
    const std::optional<RequestBody> body = requestObject(request, &refusal);
    if (!body)
        return refusal;
    if (!hasString(*body, "kind") || !hasString(*body, "capture_key"))
        return HttpResponse::fieldIssue(422, hasString(*body, "kind") ? QStringLiteral("capture_key") : QStringLiteral("kind"),
                                        QStringLiteral("Field required"), QStringLiteral("missing"));
    if (std::optional<HttpResponse> scripted = captureScriptedRefusal(context.store, "start"))
        return *scripted;
    const Json script = context.store.metaJson(kCaptureScriptKey, Json::object());
    if (script.is_object() && script.contains("undecided")) {
        const Json undecided = script["undecided"];
        noteWriteUnchanged(request); // nothing opens until the place is chosen
        return HttpResponse::json(200, Json{{"decided", false},
                                            {"workspace_id", Json()},
                                            {"guess", captureNullable(undecided, "guess")},
                                            {"options", undecided.value("options", Json::array())},
                                            {"session_id", Json()},
                                            {"capture_id", Json()},
                                            {"joined", false}});
    }
    // What the caller says of the meeting; a session already open keeps what its first capture said.
    const Json title = captureNullable(*body, "title");
    const Json app = captureNullable(*body, "app");
    const Json startedAt = captureNullable(*body, "started_at");
    const Json workspaceId = captureNullable(*body, "workspace_id");
    if (startedAt.is_string() && !microsFromIso(fromStd(startedAt.get<std::string>())))
        return HttpResponse::fieldIssue(422, QStringLiteral("started_at"), QStringLiteral("Input should be a valid datetime"),
                                        QStringLiteral("datetime_parsing"));
    // Notes are filed in the workspace's library: only one the caller belongs to.
    if (workspaceId.is_string() && standInForeignTeam(context.store, fromStd(workspaceId.get<std::string>()), user.userId))
        return HttpResponse::errorForm(403, QStringLiteral("not_in_workspace"), QStringLiteral("Not a member of this workspace"),
                                       Json::object());
    const bool dryRun = request.queryValue(QStringLiteral("dry_run")) == u"true";
    const QString link = jsonString(*body, "meeting_link");
    const QString linkKey = QStringLiteral("meeting_capture_link:") + link;
    Json session;
    if (!link.isEmpty()) {
        if (const std::optional<QString> existing = context.store.meta(linkKey))
            session = context.store.metaJson(captureSessionKey(*existing), Json());
        if (session.is_object() && session.value("closed", false))
            session = Json();
    }
    bool joined = false;
    QString recordingBy;
    if (session.is_object()) {
        for (const Json& capture : session["captures"]) {
            if (capture["user_id"] != toStd(user.userId)) {
                joined = true;
                recordingBy = context.chat.displayName(fromStd(capture["user_id"]));
                break;
            }
        }
    } else {
        session = Json{{"id", toStd(newUuid())},
                       {"title", title},
                       {"app", app},
                       {"kind", (*body)["kind"]},
                       {"started_at", startedAt},
                       {"meeting_link", toStd(link)},
                       {"workspace_id", workspaceId},
                       {"room_id", captureNullable(*body, "room_id")},
                       {"meeting_id", captureNullable(*body, "meeting_id")},
                       {"notes_document_id", Json()},
                       {"closed", false},
                       {"people", Json::array()},
                       {"window_text", Json::array()},
                       {"speaking", 0},
                       {"captures", Json::array()}};
    }
    if (dryRun) {
        noteWriteUnchanged(request); // a dry run keeps nothing
        return HttpResponse::json(200, captureAnswer(session, Json(), joined, recordingBy));
    }
    // Notes of a meeting without a room go to a new room of the one recording it.
    const bool roomGiven = session["room_id"].is_string();
    QString madeRoom;
    if (!joined && !roomGiven) {
        const QString title = jsonString(session, "title").trimmed();
        session["room_id"] = toStd(context.chat
                                       .createRoom(QStringLiteral("group"), title.isEmpty() ? QStringLiteral("Meeting") : title,
                                                   jsonString(session, "workspace_id"), user.userId, {user.userId})
                                       .id);
        madeRoom = jsonString(session, "room_id");
    }
    Json* capture = nullptr;
    for (Json& entry : session["captures"]) {
        if (entry["capture_key"] == (*body)["capture_key"])
            capture = &entry;
    }
    const bool newCapture = !capture;
    if (!capture) {
        session["captures"].push_back(Json{{"capture_id", toStd(newUuid())},
                                           {"capture_key", (*body)["capture_key"]},
                                           {"user_id", toStd(user.userId)},
                                           {"kind", (*body)["kind"]},
                                           {"tracks", Json::array()},
                                           {"uploaded", Json::array()},
                                           {"finished", false}});
        capture = &session["captures"].back();
    }
    const Json made = *capture;
    context.store.setMetaJson(captureSessionKey(fromStd(session["id"])), session);
    if (!link.isEmpty())
        context.store.setMeta(linkKey, fromStd(session["id"]));
    // The recorder's other clients list the notes' new room.
    if (!madeRoom.isEmpty())
        context.hub.publishInbox(user.userId, QStringLiteral("chat.room"), QStringLiteral("chat:") + madeRoom,
                                 Json{{"chat_id", toStd(madeRoom)}});
    if (newCapture) {
        const QStringList told = captureTeammates(context, session, roomGiven);
        for (const QString& teammate : told)
            context.hub.publishInbox(teammate, QStringLiteral("meeting.capture.started"), QStringLiteral("meetings"),
                                     Json{{"session_id", session["id"]}, {"workspace_id", session["workspace_id"]}});
        if (told.isEmpty() && madeRoom.isEmpty())
            noteWriteUnchanged(request); // nobody else may record it: nothing for another client to show
    } else if (madeRoom.isEmpty()) {
        noteWriteUnchanged(request); // the same capture asked again
    }
    return HttpResponse::json(200, captureAnswer(session, made, joined, recordingBy));
}

using CaptureSessionHandler = std::function<HttpResponse(Json& session, const RequestBody& body, const HttpRequest& request)>;

Router::Handler captureSessionRoute(ApiContext& context, const char* operation, CaptureSessionHandler handle)
{
    return withBearer(context, [&context, operation, handle = std::move(handle)](const HttpRequest& request,
                                                                                 const AuthContext&) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        std::optional<Json> session = captureSessionFor(context.store, request, &refusal);
        if (!session)
            return refusal;
        if (std::optional<HttpResponse> scripted = captureScriptedRefusal(context.store, operation))
            return *scripted;
        HttpResponse answer = handle(*session, *body, request);
        context.store.setMetaJson(captureSessionKey(fromStd((*session)["id"])), *session);
        return answer;
    });
}

HttpResponse captureUnknown()
{
    return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No such capture"), Json::object());
}

bool captureListGiven(const RequestBody& body, const char* key)
{
    return body.contains(key) && body[key].is_array() && !body[key].empty();
}

} // namespace

void standInCaptureUploaded(ApiContext& context, const QString& bucket, const QString& path)
{
    if (bucket != QLatin1String("recordings"))
        return;
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return;
    Json session = context.store.metaJson(captureSessionKey(parts[0]), Json());
    if (!session.is_object() || !session.contains("captures") || !session["captures"].is_array())
        return;
    Json* capture = captureOf(session, Json(toStd(parts[1])));
    if (!capture)
        return;
    Json& uploaded = (*capture)["uploaded"];
    if (!uploaded.is_array())
        uploaded = Json::array();
    if (std::find(uploaded.begin(), uploaded.end(), Json(toStd(parts[2]))) == uploaded.end())
        uploaded.push_back(toStd(parts[2]));
    context.store.setMetaJson(captureSessionKey(parts[0]), session);
}

void registerMeetingCaptureRoutes(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/meetings/captures"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return captureStart(context, request, user);
    }));

    router.add("POST", QStringLiteral("/api/v1/meetings/captures/{session}/update"),
               captureSessionRoute(context, "update", [](Json& session, const RequestBody& body, const HttpRequest&) {
        for (const char* key : {"people", "window_text"}) {
            if (captureListGiven(body, key))
                session[key] = body[key];
        }
        if (captureListGiven(body, "speaking"))
            session["speaking"] = session.value("speaking", 0) + static_cast<int>(body["speaking"].size());
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/meetings/captures/{session}/workspace"),
               captureSessionRoute(context, "workspace", [](Json& session, const RequestBody& body, const HttpRequest&) {
        if (!hasString(body, "workspace_id"))
            return HttpResponse::fieldIssue(422, QStringLiteral("workspace_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        session["workspace_id"] = body["workspace_id"];
        return HttpResponse::json(200, captureAnswer(session, Json(), false, QString()));
    }));

    router.add("POST", QStringLiteral("/api/v1/meetings/captures/{session}/uploads"),
               captureSessionRoute(context, "uploads", [&context](Json& session, const RequestBody& body,
                                                                 const HttpRequest& request) {
        const Json* capture = captureOf(session, body.value("capture_id", Json()));
        if (!capture)
            return captureUnknown();
        const Json script = context.store.metaJson(kCaptureScriptKey, Json::object());
        if (script.is_object() && script.contains("upload"))
            return HttpResponse::json(200, Json{{"upload", script["upload"]}});
        const QString base = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"));
        Json upload = Json::array();
        for (const char* track : {"mic", "system"}) {
            const QString path = fromStd(session["id"]) + QLatin1Char('/') + fromStd((*capture)["capture_id"])
                + QLatin1Char('/') + QString::fromLatin1(track);
            upload.push_back(Json{{"track", track},
                                  {"url", toStd(base + QStringLiteral("/storage/v1")
                                                + storageSignedUploadLink(context, QStringLiteral("recordings"), path))}});
        }
        return HttpResponse::json(200, Json{{"upload", upload}});
    }));

    router.add("POST", QStringLiteral("/api/v1/meetings/captures/{session}/finish"),
               captureSessionRoute(context, "finish", [&context](Json& session, const RequestBody& body, const HttpRequest&) {
        Json* capture = captureOf(session, body.value("capture_id", Json()));
        if (!capture)
            return captureUnknown();
        const Json script = context.store.metaJson(kCaptureScriptKey, Json::object());
        const bool extras = captureListGiven(body, "people") || captureListGiven(body, "window_text")
            || captureListGiven(body, "speaking");
        if (extras && script.is_object() && script.value("reject_extras", false))
            return HttpResponse::errorForm(422, QStringLiteral("invalid_extras"), QStringLiteral("The extras were not accepted"),
                                           Json::object());
        (*capture)["tracks"] = body.value("tracks", Json::array());
        (*capture)["finished"] = true;
        bool ended = true;
        for (const Json& entry : session["captures"])
            ended = ended && entry.value("finished", false);
        if (ended)
            captureFiled(context, session, fromStd((*capture)["user_id"].get<std::string>()));
        return HttpResponse::json(200, Json{{"ended", ended}});
    }));

    router.add("POST", QStringLiteral("/api/v1/meetings/captures/{session}/stop"),
               captureSessionRoute(context, "stop", [](Json& session, const Json&, const HttpRequest&) {
        session["closed"] = true;
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/calls/{call}/live"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (!body->contains("listening") || !(*body)["listening"].is_boolean())
            return HttpResponse::fieldIssue(422, QStringLiteral("listening"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const Json live{{"state", (*body)["listening"].get<bool>() ? "on" : "off"},
                        {"paused_by", Json()},
                        {"since", toStd(isoFromMicros(nowMicros()))}};
        const QString callId = standInCallId(request.params.value(QStringLiteral("call")));
        context.store.setMetaJson(QStringLiteral("call_live:") + callId, live);
        // A capture session's room hears its call message change.
        if (context.captureAudio)
            context.captureAudio->publishListening(callId, live);
        return HttpResponse::json(200, Json{{"live", live}});
    }));

    router.add("GET", QStringLiteral("/api/v1/scheduled-calls/call-services"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext&) {
        const Json fallback{{"services", Json::array({Json{{"name", "Zoom"}, {"bundle_id", "us.zoom.xos"}},
                                                      Json{{"name", "Microsoft Teams"}, {"bundle_id", "com.microsoft.teams2"}}})}};
        return HttpResponse::json(200, context.store.metaJson(QStringLiteral("meeting_call_services"), fallback));
    }));
}

} // namespace tolvik::devbackend
