// The feedback upload and the meeting read the address links settle with, under "/api/v1".
//
//   POST /bug-reports/        JSON {"error_type", "error_message", "user_description", "page_url",
//                             "user_agent"} or the same fields as a multipart form with an optional
//                             "screenshot" file part. A report with a screenshot is "diagnosed": the
//                             answer names a created task. The same description twice from one user
//                             is refused as a duplicate (201 {"success": false, "reason": "duplicate"}).
//   GET  /scheduled-calls/{id} A meeting booked through the routes below, else 404
//                             {"detail": "Scheduled call not found"}. Tests script the others they need.
//   POST /scheduled-calls/     JSON {"chat_room_id", "title", "scheduled_start_at", optional
//                             "duration_minutes", "description", "scheduled_end_at", "participants",
//                             "task_id", "team_id", "invite_emails"}: books a meeting for a room the
//                             caller is in (201, the meeting, status "scheduled", with a meeting code).
//   GET  /scheduled-calls/upcoming/meetings?limit=&team_id=
//                             {"meetings": [...]}: the scheduled and started meetings of the caller's
//                             rooms (of that team when given), earliest first, at most `limit`.
//   POST /scheduled-calls/{id}/cancel | /start | /join, /scheduled-calls/meetings/{code}/join (a
//                             caller outside the room gets {"status": "pending", "request_id"} until
//                             a member approves the knock; the same join then answers the session),
//                             /scheduled-calls/{id}/invite {"email"}: a start makes the call (kept
//                             as the call routes keep theirs) and answers {"call_session"} with the
//                             caller's media; joins answer {"session_id", "media", ...}. Refusals
//                             are {"detail": "..."}.
//   PATCH /meetings/{id}        {"title", "description", "start_at", "duration_minutes"}: answers
//                             {"meeting"} in the command form (the room as "room_id").
//   PATCH also keeps "record_capture" (a boolean).
//   POST /meetings              {"title", "start_at", "end_at", "participant_ids", "invite_emails",
//                             "task_id", "busy", "invite_room_members"}: the calendar's booking, in a
//                             new group room of the caller and the participants; 201 {"meeting"}.
//                             While the store's meta "schedule_meeting_status" is "202" the
//                             booking is only queued: 202 {"detail": "Queued for approval"}.
//   GET  /booking-page          The caller's page (meta "booking_page:<user>"; a disabled default).
//   PATCH /booking-page         {"enabled", "durations", "horizon_days", "buffer_minutes",
//                             "min_notice_minutes"}: all five checked, stored and answered.
//   PUT  /calendar/busy/hidden  {"source", "event_id", "hidden"}: hides or shows one busy block.
//   GET  /calendar/busy/hidden?cursor=&limit= {"items": [{"source", "event_id"}], "next_cursor"}:
//                             oldest first; the cursor is the offset of the next page. A change is
//                             told to the user as "calendar.changed".
//   POST /meetings/{id}/room | /respond {"response"} | /suggest-time {"start_at", "note"}
//                             A bad response is refused as {"detail": {"code", "message"}}. An answer
//                             is kept per person and told to the room as "meetings.meeting".
//   POST /meetings/proposals    {"title", "room_id", "reschedule_meeting_id", optional "window_start",
//                             "window_end", "duration_minutes", "participant_ids", "spotted"}: posts
//                             a scheduling card (a "meeting_proposal" message of the room's agent, a
//                             window of seven days from now and the room's people by default); a second open card in the
//                             room is refused 409 {"error": {"code": "card_open_here", ...}}.
//   POST /meetings/proposals/{id}/{action}  "dismiss" closes the card, "restore" opens it again,
//                             "book" {"start_at", "duration_minutes"} books it (409 unless open).
//                             A booking makes the meeting in the card's room and answers it as
//                             {"success", "meeting"} in the command form.
//   GET  /meetings/proposals/{id}/check-time?duration_minutes=[&start_at=]
//                             Without a start: {"best", "other_times"}, open slots of that length
//                             in the card's window (9-17 UTC, half-hour steps, nobody of the card
//                             in a meeting). With one: {"open", "within_window"}.
//   GET  /meetings/proposals/{id}/links  {"links": [{"email", "status"}]}: one per invited
//                             address, "pending" until a save mails it.
//   POST /meetings/proposals/{id}/links/revoke | resend {"email"}: {"link", "sent",
//                             "removed_user_ids"}; a resend of a claimed link is refused 409
//                             "link_claimed". Links live in the store's meta "proposal_links:<id>".
//                             An address listed in the meta "bounced_emails" is never mailed: a
//                             resend answers it as failed and an invitation to it as "bounced".
//   PATCH /meetings/proposals/{id} {"title", "participant_ids", "invite_emails", "duration_minutes"}:
//                             answers {"guest_links": {"sent", "failed"}} (failed: not addresses;
//                             an address mailed by an earlier save is not mailed again).
//                             Every action rewrites the card message's metadata and publishes it
//                             to the room as "chat.message.updated".
//   PATCH /scheduled-calls/{id} JSON {"status"} and/or {"title"}: changes a booked meeting.
//                             Every booking and change is published to the room's members as the
//                             inbox event "meetings.meeting" (scope "chat:<room>") with the meeting.
//   GET  /meetings/availability?user_ids=&emails=&duration_minutes=&start_date=&days=
//                             Slots of the given length through the working hours 9-17 local of
//                             each weekday; a person is busy where a scheduled or started meeting
//                             of a room they are in overlaps. "best" holds the first three open
//                             slots to come. The caller is the organizer; e-mail guests are unknown.
//                             The organiser's synced "scheduling.working-hours" replace 9-17
//                             weekdays; a member's own hours list the slots outside them in
//                             "outside_hours" (such slots are never best). An invitation by
//                             /invite is told to the inviter as "meetings.invites".
//   GET  /scheduled-calls/?chat_room_id=&upcoming_only=true
//                             The room's meetings kept in the store's meta under "room_meetings:<room>"
//                             (a JSON list; none: []), with upcoming_only the scheduled and started
//                             ones; 403 for a room the caller is not in.
#include "api_context.h"
#include "calls/call_media_tokens.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <nlohmann/json.hpp>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <QSet>

#include <algorithm>
#include <memory>

namespace tolvik::devbackend {

namespace {

// The room's first agent member posts a proposal; without one the stand-in speaks as "Wendo".
std::pair<QString, QString> proposalRouteAgent(Store& store, const QString& roomId, const QString& fallbackId)
{
    for (const QString& member : store.participants(roomId)) {
        const std::optional<UserRecord> user = store.userById(member);
        if (user && jsonString(user->metadata, "actor_kind") == QLatin1String("agent"))
            return {member, jsonString(user->metadata, "display_name")};
    }
    return {fallbackId, QStringLiteral("Wendo")};
}

void proposalRoutePost(Store& store, EventHub& hub, const QString& roomId, const QString& proposalId,
                       const RequestBody& body, std::pair<QString, QString> agent)
{
    const qint64 now = nowMicros();
    const auto& [agentId, agentName] = agent;
    // Without people named, the room's people (its agents left out) are asked.
    Json people = body.value("participant_ids", Json());
    if (!people.is_array()) {
        people = Json::array();
        for (const QString& member : store.participants(roomId)) {
            const std::optional<UserRecord> user = store.userById(member);
            if (!user || jsonString(user->metadata, "actor_kind") != QLatin1String("agent"))
                people.push_back(toStd(member));
        }
    }
    Json meta{{"system_event", "meeting_proposal"},
              {"proposal_id", toStd(proposalId)},
              {"title", toStd(jsonString(body, "title"))},
              {"participant_ids", people},
              {"invite_email_count", 0},
              {"duration_minutes", body.value("duration_minutes", Json(30))},
              {"window_start", toStd(jsonString(body, "window_start").isEmpty() ? isoFromMicros(now)
                                                                                 : jsonString(body, "window_start"))},
              {"window_end", toStd(jsonString(body, "window_end").isEmpty()
                                       ? isoFromMicros(now + qint64(7) * 24 * 3600 * 1'000'000)
                                       : jsonString(body, "window_end"))},
              {"spotted", body.value("spotted", Json(false)).is_boolean() && body.value("spotted", false)},
              {"status", "open"}};
    if (!jsonString(body, "reschedule_meeting_id").isEmpty())
        meta["reschedule_meeting_id"] = toStd(jsonString(body, "reschedule_meeting_id"));
    const QString id = newUuid();
    const QString at = isoFromMicros(now);
    Json row{{"id", toStd(id)}, {"room_id", toStd(roomId)}, {"sender_id", toStd(agentId)},
             {"user_id", toStd(agentId)}, {"sender_name", toStd(agentName)}, {"message_type", "aiResponse"},
             {"actor_kind", "agent"}, {"content", "Here are some times that could work."},
             {"generation_status", "complete"}, {"metadata", meta},
             {"created_at", toStd(at)}, {"server_received_at", toStd(at)}, {"updated_at", toStd(at)},
             {"sender", Json{{"actor_id", toStd(agentId)}, {"kind", "agent"}, {"display_name", toStd(agentName)}}},
             {"is_deleted", false}, {"is_edited", false}, {"audience", "internal"}};
    const Json stored = store.insertMessage(roomId, row, agentId, id, now);
    store.setMeta(QStringLiteral("proposal_message:") + proposalId, id);
    for (const QString& member : store.participants(roomId))
        hub.publishInbox(member, QStringLiteral("chat.message"), roomScope(roomId), stored);
}

// The proposal's card message, for a person in its room.
std::optional<Json> proposalRouteMessage(ApiContext& context, const QString& proposalId, const QString& userId,
                                         HttpResponse* refusal)
{
    const std::optional<QString> messageId = context.store.meta(QStringLiteral("proposal_message:") + proposalId);
    std::optional<Json> row = messageId ? context.store.messageById(*messageId) : std::nullopt;
    if (!row || !row->contains("metadata") || !(*row)["metadata"].is_object()) {
        *refusal = HttpResponse::json(404, Json{{"error", Json{{"code", "not_found"}, {"message", "No such proposal"}}}});
        return std::nullopt;
    }
    if (std::optional<HttpResponse> denied = productRoomAccess(context, jsonString(*row, "room_id"), userId)) {
        *refusal = *denied;
        return std::nullopt;
    }
    return row;
}

void proposalRouteRewrite(ApiContext& context, Json row)
{
    row["updated_at"] = toStd(isoFromMicros(nowMicros()));
    context.store.replaceMessage(row);
    const QString roomId = jsonString(row, "room_id");
    for (const QString& member : context.store.participants(roomId))
        context.hub.publishInbox(member, QStringLiteral("chat.message.updated"), roomScope(roomId), row);
}

const char* const kFeedbackRouteFields[] = {"error_type", "error_message", "user_description", "page_url",
                                            "user_agent"};

struct FeedbackRouteReport
{
    Json fields = Json::object();
    bool screenshot = false;
    QString screenshotName;
};

std::optional<FeedbackRouteReport> feedbackRouteRead(const HttpRequest& request, HttpResponse* refusal)
{
    FeedbackRouteReport report;
    if (const std::optional<QList<FormPart>> parts = request.formParts()) {
        for (const FormPart& part : *parts) {
            if (part.name == "screenshot" && !part.fileName.isEmpty()) {
                report.screenshot = true;
                report.screenshotName = part.fileName;
            } else if (part.fileName.isEmpty()) {
                report.fields[part.name.toStdString()] = QString::fromUtf8(part.data).toStdString();
            }
        }
    } else {
        const std::optional<RequestBody> body = requestObject(request, refusal);
        if (!body)
            return std::nullopt;
        report.fields = *body;
    }
    for (const char* field : kFeedbackRouteFields) {
        if (!report.fields.contains(field) || !report.fields[field].is_string()) {
            *refusal = HttpResponse::fieldIssue(422, QString::fromLatin1(field), QStringLiteral("Field required"),
                                                QStringLiteral("missing"));
            return std::nullopt;
        }
    }
    if (!report.screenshot && QString::fromStdString(report.fields["user_description"].get<std::string>()).isEmpty()) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("user_description"),
                                            QStringLiteral("A description or a screenshot is required"),
                                            QStringLiteral("value_error"));
        return std::nullopt;
    }
    return report;
}

// A JSON value kept in the store's meta: a list (or an object) read back, else an empty one.
Json meetingRouteStored(Store& store, const QString& key, bool list)
{
    const Json stored = Json::parse(store.meta(key).value_or(QString()).toStdString(), nullptr, false);
    if (list)
        return stored.is_array() ? stored : Json::array();
    return stored.is_object() ? stored : Json::object();
}

const char* const kMeetingRouteStatuses[] = {"scheduled", "started", "completed", "cancelled"};

QString meetingRouteKey(const QString& roomId)
{
    return QStringLiteral("room_meetings:") + roomId;
}

Json meetingRouteList(Store& store, const QString& roomId)
{
    return meetingRouteStored(store, meetingRouteKey(roomId), true);
}

// Stores the meeting in its room's list (replacing the one of the same id)
// and tells the room's members.
void meetingRouteSave(ApiContext& context, const QString& roomId, const Json& meeting)
{
    Json list = Json::array();
    for (const Json& entry : meetingRouteList(context.store, roomId)) {
        if (!(entry.is_object() && entry.value("id", std::string()) == meeting["id"].get<std::string>()))
            list.push_back(entry);
    }
    list.push_back(meeting);
    context.store.setMeta(meetingRouteKey(roomId), QString::fromStdString(list.dump()));
    context.store.setMeta(QStringLiteral("scheduled_call_room:") + fromStd(meeting["id"].get<std::string>()), roomId);
    Json rooms = Json::parse(context.store.meta(QStringLiteral("meeting_rooms")).value_or(QStringLiteral("[]")).toStdString(),
                             nullptr, false);
    if (!rooms.is_array())
        rooms = Json::array();
    if (std::find(rooms.begin(), rooms.end(), Json(toStd(roomId))) == rooms.end()) {
        rooms.push_back(toStd(roomId));
        context.store.setMeta(QStringLiteral("meeting_rooms"), QString::fromStdString(rooms.dump()));
    }
    if (meeting.contains("meeting_code") && meeting["meeting_code"].is_string())
        context.store.setMeta(QStringLiteral("meeting_code:") + fromStd(meeting["meeting_code"].get<std::string>()),
                              fromStd(meeting["id"].get<std::string>()));
    for (const QString& member : context.store.participants(roomId))
        context.hub.publishInbox(member, QStringLiteral("meetings.meeting"), roomScope(roomId), meeting);
}

std::optional<Json> meetingRouteFind(Store& store, const QString& id, QString* roomId)
{
    const std::optional<QString> room = store.meta(QStringLiteral("scheduled_call_room:") + id);
    if (!room)
        return std::nullopt;
    for (const Json& entry : meetingRouteList(store, *room)) {
        if (entry.is_object() && entry.value("id", std::string()) == id.toStdString()) {
            if (roomId)
                *roomId = *room;
            return entry;
        }
    }
    return std::nullopt;
}

// "New meeting room": a group room of the organiser and the meeting's people, named after it.
QString meetingRouteNewRoom(ApiContext& context, const Json& body, const QString& userId)
{
    QStringList members{userId};
    if (const auto listed = body.find("participants"); listed != body.end() && listed->is_array()) {
        for (const Json& entry : *listed) {
            const QString id = entry.is_string() ? fromStd(entry.get<std::string>()) : QString();
            if (!id.isEmpty() && !members.contains(id) && context.store.userById(id))
                members.append(id);
        }
    }
    const QString title = jsonString(body, "title").trimmed();
    return context.chat
        .createRoom(QStringLiteral("group"), title.isEmpty() ? QStringLiteral("Meeting") : title, jsonString(body, "team_id"),
                    userId, members)
        .id;
}

// The meeting posted in its room as a call message, as the room's people see a booked meeting.
void meetingRoutePost(ApiContext& context, const QString& roomId, const Json& meeting)
{
    const Json facts{{"kind", "meeting"},
                     {"is_scheduled_meeting", true},
                     {"scheduled_call_id", meeting["id"]},
                     {"title", meeting.value("title", Json())},
                     {"scheduled_start_at", meeting.value("scheduled_start_at", Json())},
                     {"scheduled_end_at", meeting.value("scheduled_end_at", Json())},
                     {"meeting_link", meeting.value("meeting_link", Json())},
                     {"meeting_code", meeting.value("meeting_code", Json())},
                     {"meeting_status", meeting.value("status", Json())},
                     {"organizer_id", meeting.value("created_by", Json())},
                     {"invitee_ids", meeting.value("participants", Json::array())}};
    const QString messageId = newUuid();
    // Kept so the meeting's call can rewrite the card as it starts and ends.
    context.store.setMeta(QStringLiteral("meeting_message:") + fromStd(meeting.value("id", std::string())), messageId);
    context.chat.send(fromStd(meeting.value("created_by", std::string())),
                      Json{{"id", toStd(messageId)},
                           {"room_id", toStd(roomId)},
                           {"content", meeting.value("title", std::string())},
                           {"message_type", "call"},
                           {"call_type", "video"},
                           {"ai_context", facts}},
                      QString());
}

Json meetingInviteRecord(Store& store, const QString& email);

// A meeting as a booking request describes it.
Json meetingRouteBooked(const ApiContext& context, const RequestBody& body, const QString& roomId, const QString& start,
                        const QString& userId)
{
    const auto given = body.find("duration_minutes");
    const int duration = given != body.end() && given->is_number_integer() ? given->get<int>() : 30;
    const QString now = isoFromMicros(nowMicros());
    const QString id = newUuid();
    const std::string code = toStd(id.left(3) + QLatin1Char('-') + id.mid(4, 4) + QLatin1Char('-') + id.mid(9, 3));
    Json participants = Json::array();
    if (const auto listed = body.find("participants"); listed != body.end() && listed->is_array()) {
        for (const Json& entry : *listed) {
            if (entry.is_string())
                participants.push_back(entry);
        }
    }
    if (std::find(participants.begin(), participants.end(), Json(toStd(userId))) == participants.end())
        participants.push_back(toStd(userId));
    Json emails = Json::array();
    Json invites = Json::array();
    if (const auto listed = body.find("invite_emails"); listed != body.end() && listed->is_array()) {
        for (const Json& entry : *listed) {
            if (!entry.is_string())
                continue;
            emails.push_back(entry);
            // Each address's invitation as asked of it, so the meeting's people list them as invited.
            invites.push_back(meetingInviteRecord(context.store, fromStd(entry.get<std::string>())));
        }
    }
    const auto field = [&body](const char* key) { return body.contains(key) ? Json(body[key]) : Json(); };
    return Json{{"id", toStd(id)},
                {"chat_room_id", toStd(roomId)},
                {"task_id", field("task_id")},
                {"team_id", field("team_id")},
                {"title", toStd(jsonString(body, "title"))},
                {"description", field("description")},
                {"status", "scheduled"},
                {"scheduled_start_at", toStd(start)},
                {"scheduled_end_at", field("scheduled_end_at")},
                {"duration_minutes", duration},
                {"created_by", toStd(userId)},
                {"participants", participants},
                {"meeting_code", code},
                {"meeting_link", toStd(standInWebLink(context, QStringLiteral("/meet/") + fromStd(code)))},
                {"invited_emails", emails},
                {"invited_email_count", emails.size()},
                {"invites", invites},
                {"source", "tolvik"},
                {"created_at", toStd(now)},
                {"updated_at", toStd(now)}};
}

// The caller's meeting by the path's id: none (and a 404 refusal) when it is not one of theirs.
std::optional<Json> meetingRouteOwn(ApiContext& context, const HttpRequest& request, const AuthContext& user,
                                    QString* roomId, HttpResponse* refusal)
{
    std::optional<Json> meeting = meetingRouteFind(context.store, request.params.value(QStringLiteral("id")), roomId);
    if (!meeting || !context.store.isParticipant(*roomId, user.userId)) {
        *refusal = HttpResponse::detailText(404, QStringLiteral("Scheduled call not found"));
        return std::nullopt;
    }
    return meeting;
}

Json meetingRouteChanged(Json meeting)
{
    meeting["updated_at"] = toStd(isoFromMicros(nowMicros()));
    return meeting;
}

// Starts the meeting's call, kept as the call routes keep theirs with its starter in it, and stores
// the meeting as started.
Json meetingRouteStart(ApiContext& context, const QString& roomId, Json meeting, const QString& userId)
{
    const QString sessionId = newUuid();
    const Json call = standInStartMeetingCall(context, sessionId, roomId, userId, meeting);
    meeting["status"] = "started";
    meeting["active_session_id"] = toStd(sessionId);
    meetingRouteSave(context, roomId, meetingRouteChanged(std::move(meeting)));
    return Json{{"id", toStd(sessionId)},
                {"session_id", toStd(sessionId)},
                {"call_id", toStd(sessionId)},
                {"pk", call["answer"]["pk"]},
                {"caller_id", toStd(userId)},
                {"call_type", "video"},
                {"created_at", call["created_at"]},
                {"status", "ongoing"},
                {"chat_room_id", toStd(roomId)},
                {"participants", call["answer"]["participants"]},
                {"media", userId.isEmpty() ? Json() : callMediaBlock(context, sessionId, userId)}};
}

// Whether the meeting's call runs now: a started meeting whose call ended has none to join.
bool meetingRouteCallRuns(ApiContext& context, const Json& meeting)
{
    const std::optional<Json> call
        = standInCallSession(context, fromStd(meeting.value("active_session_id", std::string())));
    if (!call)
        return false;
    const std::string status = call->value("status", std::string());
    return status != "ended" && status != "cancelled" && status != "declined" && status != "missed";
}

Json meetingRouteJoined(ApiContext& context, const QString& roomId, const Json& meeting, const QString& userId)
{
    const QString sessionId = fromStd(meeting.value("active_session_id", std::string()));
    standInJoinMeetingCall(context, sessionId, userId);
    return Json{{"session_id", toStd(sessionId)},
                {"media", callMediaBlock(context, sessionId, userId)},
                {"meeting_title", meeting.value("title", std::string())},
                {"chat_room_id", toStd(roomId)}};
}

Json meetingRouteCommandForm(Json meeting)
{
    meeting["room_id"] = meeting["chat_room_id"];
    meeting.erase("chat_room_id");
    return meeting;
}

// Addresses the stand-in's mail cannot deliver to: the store's meta "bounced_emails" (a JSON list).
bool meetingAddressBounces(Store& store, const QString& email)
{
    const Json bounced = Json::parse(store.meta(QStringLiteral("bounced_emails")).value_or(QStringLiteral("[]")).toStdString(),
                                     nullptr, false);
    return bounced.is_array() && std::find(bounced.begin(), bounced.end(), Json(toStd(email.toLower()))) != bounced.end();
}

// One invitation record as asked of a guest ("status" kept for older readers beside "state").
Json meetingInviteRecord(Store& store, const QString& email)
{
    const bool bounced = meetingAddressBounces(store, email);
    Json record{{"email", toStd(email)},
                {"method", "request"},
                {"status", bounced ? "bounced" : "sent"},
                {"state", bounced ? "bounced" : "sent"},
                {"updated_at", toStd(isoFromMicros(nowMicros()))}};
    if (bounced)
        record["reason"] = "The address does not accept mail";
    return record;
}

// A person's synced working hours ("scheduling.working-hours"), or none when unset or unusable.
struct MeetingWorkingHours
{
    QList<int> days;
    int start = 0; // minutes after midnight
    int end = 0;
};

std::optional<MeetingWorkingHours> meetingWorkingHours(Store& store, const QString& userId)
{
    const Json stored = store.preferences(userId);
    const auto entry = stored.find("scheduling.working-hours");
    if (entry == stored.end() || !entry->is_object() || !entry->contains("value"))
        return std::nullopt;
    const Json& value = (*entry)["value"];
    if (!value.is_object() || !value.contains("days") || !value["days"].is_array())
        return std::nullopt;
    const auto minutes = [&value](const char* key) -> std::optional<int> {
        const QTime time = QTime::fromString(jsonString(value, key), QStringLiteral("HH:mm"));
        return time.isValid() ? std::optional<int>(time.hour() * 60 + time.minute()) : std::nullopt;
    };
    MeetingWorkingHours hours;
    for (const Json& day : value["days"]) {
        if (!day.is_number_integer() || day.get<int>() < 1 || day.get<int>() > 7)
            return std::nullopt;
        hours.days.append(day.get<int>());
    }
    const std::optional<int> start = minutes("start");
    const std::optional<int> end = minutes("end");
    if (hours.days.isEmpty() || !start || !end || *start >= *end)
        return std::nullopt;
    hours.start = *start;
    hours.end = *end;
    return hours;
}

// The zone a person's app last told ("PUT /users/me/timezone"); none for one that never did.
std::optional<QTimeZone> meetingToldZone(Store& store, const QString& userId)
{
    const QString id = store.meta(QStringLiteral("timezone:") + userId).value_or(QString());
    const QTimeZone zone(id.toUtf8());
    return !id.isEmpty() && zone.isValid() ? std::optional<QTimeZone>(zone) : std::nullopt;
}

QTimeZone meetingPersonZone(Store& store, const QString& userId)
{
    return meetingToldZone(store, userId).value_or(QTimeZone::utc());
}

bool meetingWithinHours(const MeetingWorkingHours& hours, qint64 startMicros, qint64 endMicros, const QTimeZone& zone)
{
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(startMicros / 1000, zone);
    const QDateTime until = QDateTime::fromMSecsSinceEpoch(endMicros / 1000, zone);
    if (!hours.days.contains(from.date().dayOfWeek()) || from.date() != until.date())
        return false;
    return from.time().hour() * 60 + from.time().minute() >= hours.start
           && until.time().hour() * 60 + until.time().minute() <= hours.end;
}

struct MeetingAvailabilityBusy
{
    qint64 start = 0;
    qint64 end = 0;
    QString roomId;
};

std::vector<MeetingAvailabilityBusy> meetingAvailabilityBusy(Store& store)
{
    std::vector<MeetingAvailabilityBusy> out;
    const Json rooms = Json::parse(store.meta(QStringLiteral("meeting_rooms")).value_or(QStringLiteral("[]")).toStdString(),
                                   nullptr, false);
    for (const Json& room : rooms.is_array() ? rooms : Json::array()) {
        if (!room.is_string())
            continue;
        const QString roomId = fromStd(room.get<std::string>());
        for (const Json& meeting : meetingRouteList(store, roomId)) {
            const std::string status = meeting.value("status", std::string());
            if (status != "scheduled" && status != "started")
                continue;
            const std::optional<qint64> start = microsFromIso(fromStd(meeting.value("scheduled_start_at", std::string())));
            if (!start)
                continue;
            std::optional<qint64> end;
            if (meeting.contains("scheduled_end_at") && meeting["scheduled_end_at"].is_string())
                end = microsFromIso(fromStd(meeting["scheduled_end_at"].get<std::string>()));
            const qint64 minutes = meeting.value("duration_minutes", Json(60)).is_number_integer()
                                       ? meeting.value("duration_minutes", Json(60)).get<qint64>()
                                       : 60;
            out.push_back({*start, end.value_or(*start + minutes * 60'000'000), roomId});
        }
    }
    return out;
}

void registerMeetingAvailability(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/meetings/availability"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QDate first = QDate::fromString(request.queryValue(QStringLiteral("start_date")), Qt::ISODate);
        if (!first.isValid())
            return HttpResponse::detailText(422, QStringLiteral("start_date must be a date"));
        const int duration = std::clamp(request.queryValue(QStringLiteral("duration_minutes")).toInt(), 5, 480);
        const int dayCount = std::clamp(request.hasQueryValue(QStringLiteral("days"))
                                            ? request.queryValue(QStringLiteral("days")).toInt() : 7, 1, 31);
        QStringList ids = {user.userId};
        for (const QString& id : request.queryValues(QStringLiteral("user_ids"))) {
            if (!ids.contains(id))
                ids.append(id);
        }
        Json people = Json::array();
        for (const QString& id : ids) {
            const std::optional<UserRecord> account = context.store.userById(id);
            const QString name = context.chat.displayName(id);
            people.push_back(Json{{"key", toStd(id)},
                                  {"user_id", toStd(id)},
                                  {"email", account && !account->email.isEmpty() ? Json(toStd(account->email)) : Json()},
                                  {"name", name.trimmed().isEmpty() ? Json() : Json(toStd(name))},
                                  {"source", "brisko"},
                                  {"is_organizer", id == user.userId}});
        }
        for (const QString& email : request.queryValues(QStringLiteral("emails")))
            people.push_back(Json{{"key", toStd(email.toLower())}, {"user_id", nullptr}, {"email", toStd(email.toLower())},
                                  {"name", nullptr}, {"source", "none"}, {"is_organizer", false}});

        const std::vector<MeetingAvailabilityBusy> meetings = meetingAvailabilityBusy(context.store);
        const qint64 now = nowMicros();
        const qint64 step = qint64(duration) * 60'000'000;
        // The organiser's working hours frame the days (9-17 on weekdays when unset); every other
        // member's own hours mark the slots outside them.
        const MeetingWorkingHours frame
            = meetingWorkingHours(context.store, user.userId).value_or(MeetingWorkingHours{{1, 2, 3, 4, 5}, 9 * 60, 17 * 60});
        // The days are the organiser's, in the organiser's zone; each member's hours are in their own.
        const QTimeZone organizerZone = meetingPersonZone(context.store, user.userId);
        QHash<QString, std::pair<MeetingWorkingHours, QTimeZone>> memberHours;
        for (const QString& id : ids) {
            if (id == user.userId)
                continue;
            if (const std::optional<MeetingWorkingHours> hours = meetingWorkingHours(context.store, id))
                memberHours.insert(id, {*hours, meetingPersonZone(context.store, id)});
        }
        Json days = Json::array();
        Json best = Json::array();
        for (int d = 0; d < dayCount; ++d) {
            const QDate date = first.addDays(d);
            const bool working = frame.days.contains(date.dayOfWeek());
            const qint64 workStart = QDateTime(date, QTime(frame.start / 60, frame.start % 60), organizerZone).toMSecsSinceEpoch() * 1000;
            const qint64 workEnd = QDateTime(date, QTime(frame.end / 60, frame.end % 60), organizerZone).toMSecsSinceEpoch() * 1000;
            Json slots = Json::array();
            for (qint64 at = workStart; working && at + step <= workEnd; at += 30 * 60'000'000LL) {
                Json busy = Json::array();
                bool organizerBusy = false;
                for (const QString& id : ids) {
                    const bool taken = std::any_of(meetings.begin(), meetings.end(), [&](const MeetingAvailabilityBusy& m) {
                        return m.start < at + step && at < m.end && context.store.isParticipant(m.roomId, id);
                    });
                    if (taken) {
                        busy.push_back(toStd(id));
                        organizerBusy = organizerBusy || id == user.userId;
                    }
                }
                Json outside = Json::array();
                for (auto it = memberHours.constBegin(); it != memberHours.constEnd(); ++it) {
                    if (!meetingWithinHours(it.value().first, at, at + step, it.value().second))
                        outside.push_back(toStd(it.key()));
                }
                const char* state = organizerBusy ? "organizer_busy" : busy.empty() ? "open" : "partly_open";
                Json slot{{"start", toStd(isoFromMicros(at))}, {"end", toStd(isoFromMicros(at + step))}, {"state", state},
                          {"busy", busy}, {"outside_hours", outside}, {"past", at < now}};
                if (busy.empty() && outside.empty() && at >= now && best.size() < 3)
                    best.push_back(slot);
                slots.push_back(std::move(slot));
            }
            days.push_back(Json{{"date", toStd(date.toString(Qt::ISODate))}, {"working", working},
                                {"work_start", working ? Json(toStd(isoFromMicros(workStart))) : Json()},
                                {"work_end", working ? Json(toStd(isoFromMicros(workEnd))) : Json()}, {"slots", slots}});
        }
        return HttpResponse::json(200, Json{{"timezone", toStd(QString::fromUtf8(organizerZone.id()))}, {"duration_minutes", duration}, {"slot_minutes", 30},
                                            {"people", people}, {"days", days}, {"best", best},
                                            {"other_times", Json::array()}});
    }));
}

// The card's people: the proposal's participants, busy where a meeting of a room they are in overlaps.
bool proposalRouteOpen(ApiContext& context, const Json& meta, qint64 start, qint64 end,
                       const std::vector<MeetingAvailabilityBusy>& meetings)
{
    const Json people = meta.value("participant_ids", Json::array());
    for (const Json& person : people.is_array() ? people : Json::array()) {
        if (!person.is_string())
            continue;
        const QString id = fromStd(person.get<std::string>());
        for (const MeetingAvailabilityBusy& m : meetings) {
            if (m.start < end && start < m.end && context.store.isParticipant(m.roomId, id))
                return false;
        }
    }
    return true;
}

QString proposalLinksKey(const QString& proposalId)
{
    return QStringLiteral("proposal_links:") + proposalId;
}

// Address to status, as the store keeps them.
Json proposalLinksRead(Store& store, const QString& proposalId)
{
    return meetingRouteStored(store, proposalLinksKey(proposalId), false);
}

void proposalLinksWrite(Store& store, const QString& proposalId, const Json& links)
{
    store.setMeta(proposalLinksKey(proposalId), QString::fromStdString(links.dump()));
}

QString bookingPageKey(const QString& userId)
{
    return QStringLiteral("booking_page:") + userId;
}

Json bookingPageRead(ApiContext& context, const QString& userId)
{
    const Json stored = meetingRouteStored(context.store, bookingPageKey(userId), false);
    if (!stored.empty())
        return stored;
    const std::optional<UserRecord> user = context.store.userById(userId);
    QString slug = user ? user->email.section(QLatin1Char('@'), 0, 0).toLower() : userId;
    slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9-]")), QStringLiteral("-"));
    return Json{{"slug", toStd(slug)},
                {"url", toStd(standInWebLink(context, QStringLiteral("/book/") + slug))},
                {"enabled", false},
                {"durations", Json::array({30})},
                {"horizon_days", 14},
                {"buffer_minutes", 0},
                {"min_notice_minutes", 60}};
}

// An integer member within [low, high]; none when it is missing, not an integer or outside.
std::optional<int> bookingPageNumber(const RequestBody& body, const char* key, int low, int high)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer())
        return std::nullopt;
    const qint64 value = it->get<qint64>();
    if (value < low || value > high)
        return std::nullopt;
    return int(value);
}

QString hiddenBusyKey(const QString& userId)
{
    return QStringLiteral("hidden_busy:") + userId;
}

Json hiddenBusyRead(Store& store, const QString& userId)
{
    return meetingRouteStored(store, hiddenBusyKey(userId), true);
}

void registerSchedulingSettings(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/booking-page"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, bookingPageRead(context, user.userId));
    }));
    router.add("PATCH", QStringLiteral("/api/v1/booking-page"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto enabled = body->find("enabled");
        if (enabled == body->end() || !enabled->is_boolean())
            return HttpResponse::detailText(422, QStringLiteral("enabled must be true or false"));
        const auto durations = body->find("durations");
        if (durations == body->end() || !durations->is_array() || durations->empty() || durations->size() > 12)
            return HttpResponse::detailText(422, QStringLiteral("durations must list one to twelve lengths"));
        for (const Json& minutes : *durations) {
            if (!minutes.is_number_integer() || minutes.get<qint64>() < 5 || minutes.get<qint64>() > 480)
                return HttpResponse::detailText(422, QStringLiteral("Each length is 5 to 480 minutes"));
        }
        const std::optional<int> horizon = bookingPageNumber(*body, "horizon_days", 1, 365);
        const std::optional<int> buffer = bookingPageNumber(*body, "buffer_minutes", 0, 240);
        const std::optional<int> notice = bookingPageNumber(*body, "min_notice_minutes", 0, 20160);
        if (!horizon || !buffer || !notice)
            return HttpResponse::detailText(422, QStringLiteral("horizon_days, buffer_minutes and min_notice_minutes are out of range"));
        Json page = bookingPageRead(context, user.userId);
        page["enabled"] = *enabled;
        page["durations"] = *durations;
        page["horizon_days"] = *horizon;
        page["buffer_minutes"] = *buffer;
        page["min_notice_minutes"] = *notice;
        context.store.setMeta(bookingPageKey(user.userId), QString::fromStdString(page.dump()));
        return HttpResponse::json(200, page);
    }));
    router.add("PUT", QStringLiteral("/api/v1/calendar/busy/hidden"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString source = jsonString(*body, "source");
        const QString eventId = jsonString(*body, "event_id");
        const auto hidden = body->find("hidden");
        if (source.isEmpty() || eventId.isEmpty() || hidden == body->end() || !hidden->is_boolean())
            return HttpResponse::detailText(422, QStringLiteral("source, event_id and hidden are required"));
        const Json block{{"source", toStd(source)}, {"event_id", toStd(eventId)}};
        Json kept = Json::array();
        for (const Json& entry : hiddenBusyRead(context.store, user.userId)) {
            if (entry != block)
                kept.push_back(entry);
        }
        if (hidden->get<bool>())
            kept.push_back(block);
        context.store.setMeta(hiddenBusyKey(user.userId), QString::fromStdString(kept.dump()));
        // What teammates see of the user's busy time changed.
        context.hub.publishInbox(user.userId, QStringLiteral("calendar.changed"), QStringLiteral("user:") + user.userId,
                                 Json{{"reason", "busy_hidden"}});
        return HttpResponse::json(200, Json{{"success", true}});
    }));
    router.add("GET", QStringLiteral("/api/v1/calendar/busy/hidden"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const Json all = hiddenBusyRead(context.store, user.userId);
        bool ok = true;
        const qint64 offset = request.hasQueryValue(QStringLiteral("cursor"))
                                  ? request.queryValue(QStringLiteral("cursor")).toLongLong(&ok) : 0;
        if (!ok || offset < 0)
            return HttpResponse::detailText(422, QStringLiteral("cursor is not one this server gave"));
        const qint64 limit = request.hasQueryValue(QStringLiteral("limit"))
                                 ? std::clamp<qint64>(request.queryValue(QStringLiteral("limit")).toLongLong(), 1, 500) : 200;
        Json items = Json::array();
        for (qint64 i = offset; i < qint64(all.size()) && i < offset + limit; ++i)
            items.push_back(all[size_t(i)]);
        const qint64 next = offset + limit;
        return HttpResponse::json(200, Json{{"items", items},
                                            {"next_cursor", next < qint64(all.size()) ? Json(std::to_string(next)) : Json()}});
    }));
}

void registerScheduledMeetingCommands(Router& router, ApiContext& context)
{
    registerMeetingAvailability(router, context);
    router.add("GET", QStringLiteral("/api/v1/scheduled-calls/upcoming/meetings"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const int limit = std::max(1, request.queryValue(QStringLiteral("limit")).toInt());
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        const Json rooms = Json::parse(
            context.store.meta(QStringLiteral("meeting_rooms")).value_or(QStringLiteral("[]")).toStdString(), nullptr, false);
        std::vector<Json> upcoming;
        for (const Json& room : rooms.is_array() ? rooms : Json::array()) {
            const QString roomId = fromStd(room.get<std::string>());
            if (!context.store.isParticipant(roomId, user.userId))
                continue;
            for (const Json& meeting : meetingRouteList(context.store, roomId)) {
                const std::string status = meeting.value("status", std::string());
                if (status != "scheduled" && status != "started")
                    continue;
                if (!teamId.isEmpty() && meeting.value("team_id", Json()) != Json(toStd(teamId)))
                    continue;
                upcoming.push_back(meeting);
            }
        }
        std::stable_sort(upcoming.begin(), upcoming.end(), [](const Json& a, const Json& b) {
            return microsFromIso(fromStd(a.value("scheduled_start_at", std::string()))).value_or(0)
                   < microsFromIso(fromStd(b.value("scheduled_start_at", std::string()))).value_or(0);
        });
        Json meetings = Json::array();
        for (const Json& meeting : upcoming) {
            if (int(meetings.size()) < limit)
                meetings.push_back(meeting);
        }
        return HttpResponse::json(200, Json{{"meetings", meetings}});
    }));
    router.add("POST", QStringLiteral("/api/v1/scheduled-calls/{id}/cancel"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        HttpResponse refusal;
        std::optional<Json> meeting = meetingRouteOwn(context, request, user, &roomId, &refusal);
        if (!meeting)
            return refusal;
        if (meeting->value("created_by", std::string()) != toStd(user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only the organiser can cancel this meeting"));
        (*meeting)["status"] = "cancelled";
        meetingRouteSave(context, roomId, meetingRouteChanged(std::move(*meeting)));
        return HttpResponse::json(200, Json{{"success", true}});
    }));
    router.add("POST", QStringLiteral("/api/v1/scheduled-calls/{id}/start"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        HttpResponse refusal;
        std::optional<Json> meeting = meetingRouteOwn(context, request, user, &roomId, &refusal);
        if (!meeting)
            return refusal;
        const std::string status = meeting->value("status", std::string());
        if (status != "scheduled" && status != "started")
            return HttpResponse::detailText(409, QStringLiteral("This meeting can no longer be started"));
        return HttpResponse::json(200, Json{{"call_session", meetingRouteStart(context, roomId, *meeting, user.userId)}});
    }));
    router.add("POST", QStringLiteral("/api/v1/scheduled-calls/{id}/join"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        HttpResponse refusal;
        std::optional<Json> meeting = meetingRouteOwn(context, request, user, &roomId, &refusal);
        if (!meeting)
            return refusal;
        if (meeting->value("status", std::string()) != "started")
            return HttpResponse::detailText(409, QStringLiteral("This meeting has not started"));
        if (!meetingRouteCallRuns(context, *meeting)) {
            meetingRouteStart(context, roomId, *meeting, user.userId);
            meeting = meetingRouteFind(context.store, fromStd((*meeting)["id"].get<std::string>()), &roomId);
        }
        return HttpResponse::json(200, meetingRouteJoined(context, roomId, *meeting, user.userId));
    }));
    router.add("POST", QStringLiteral("/api/v1/scheduled-calls/meetings/{code}/join"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::optional<QString> id
            = context.store.meta(QStringLiteral("meeting_code:") + request.params.value(QStringLiteral("code")));
        QString roomId;
        std::optional<Json> meeting = id ? meetingRouteFind(context.store, *id, &roomId) : std::nullopt;
        if (!meeting)
            return HttpResponse::detailText(404, QStringLiteral("No meeting has this code"));
        const std::string status = meeting->value("status", std::string());
        if (status != "scheduled" && status != "started")
            return HttpResponse::detailText(409, QStringLiteral("This meeting is over"));
        // The first one to come starts its call, as after its last call ended; someone outside the
        // room opens it for the lobby only, so they are not in it before a member lets them in.
        const bool member = context.store.isParticipant(roomId, user.userId);
        if (status == "scheduled" || !meetingRouteCallRuns(context, *meeting)) {
            meetingRouteStart(context, roomId, *meeting, member ? user.userId : QString());
            meeting = meetingRouteFind(context.store, *id, &roomId);
        }
        // Someone outside the meeting's room waits in its lobby until a member lets them in.
        if (!context.store.isParticipant(roomId, user.userId)) {
            const std::optional<Json> pending
                = standInMeetingKnock(context, fromStd(meeting->value("active_session_id", std::string())), user.userId,
                                      fromStd(meeting->value("title", std::string())));
            if (pending)
                return HttpResponse::json(200, *pending);
        }
        return HttpResponse::json(200, meetingRouteJoined(context, roomId, *meeting, user.userId));
    }));
    router.add("POST", QStringLiteral("/api/v1/scheduled-calls/{id}/invite"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        QString roomId;
        std::optional<Json> meeting = meetingRouteOwn(context, request, user, &roomId, &refusal);
        if (!meeting)
            return refusal;
        const QString email = jsonString(*body, "email").trimmed();
        if (!email.contains(QLatin1Char('@')))
            return HttpResponse::detailText(422, QStringLiteral("Enter a valid e-mail address"));
        Json& emails = (*meeting)["invited_emails"];
        if (!emails.is_array())
            emails = Json::array();
        emails.push_back(toStd(email));
        (*meeting)["invited_email_count"] = emails.size();
        // The meeting's own invitation records carry the new address too, as asked of its guest.
        Json& invites = (*meeting)["invites"];
        if (!invites.is_array())
            invites = Json::array();
        invites.push_back(meetingInviteRecord(context.store, email));
        const Json delivery{{"scheduled_call_id", (*meeting)["id"]}, {"invites", invites}};
        meetingRouteSave(context, roomId, meetingRouteChanged(std::move(*meeting)));
        // The inviter's view of delivery follows at once.
        context.hub.publishInbox(user.userId, QStringLiteral("meetings.invites"), roomScope(roomId), delivery);
        return HttpResponse::json(200, Json{{"success", true}});
    }));
    router.add("PATCH", QStringLiteral("/api/v1/meetings/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        QString roomId;
        std::optional<Json> meeting = meetingRouteOwn(context, request, user, &roomId, &refusal);
        if (!meeting)
            return refusal;
        if (meeting->value("status", std::string()) != "scheduled")
            return HttpResponse::detailText(409, QStringLiteral("Only a scheduled meeting can be edited"));
        for (const char* key : {"title", "description"}) {
            if (body->contains(key) && (*body)[key].is_string())
                (*meeting)[key] = (*body)[key];
        }
        if (body->contains("record_capture") && (*body)["record_capture"].is_boolean())
            (*meeting)["record_capture"] = (*body)["record_capture"];
        std::optional<qint64> start = microsFromIso(fromStd(meeting->value("scheduled_start_at", std::string())));
        if (body->contains("start_at")) {
            start = microsFromIso(jsonString(*body, "start_at"));
            if (!start)
                return HttpResponse::detailText(422, QStringLiteral("start_at is not a date-time"));
            (*meeting)["scheduled_start_at"] = toStd(isoFromMicros(*start));
        }
        if (const auto minutes = body->find("duration_minutes"); minutes != body->end() && minutes->is_number_integer()) {
            (*meeting)["duration_minutes"] = *minutes;
            (*meeting)["scheduled_end_at"] = toStd(isoFromMicros(start.value_or(0) + minutes->get<qint64>() * 60'000'000));
        }
        const Json changed = meetingRouteChanged(std::move(*meeting));
        meetingRouteSave(context, roomId, changed);
        return HttpResponse::json(200, Json{{"meeting", meetingRouteCommandForm(changed)}});
    }));
    // The calendar's new meeting: a room of the caller and the invited people holds it.
    router.add("POST", QStringLiteral("/api/v1/meetings"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (context.store.meta(QStringLiteral("schedule_meeting_status")) == QStringLiteral("202"))
            return HttpResponse::json(202, Json{{"detail", "Queued for approval"}});
        const std::optional<qint64> start = microsFromIso(jsonString(*body, "start_at"));
        const std::optional<qint64> end = microsFromIso(jsonString(*body, "end_at"));
        if (!start || !end || *end < *start)
            return HttpResponse::detailText(422, QStringLiteral("start_at and end_at must be date-times in order"));
        QStringList members{user.userId};
        Json booking{{"title", jsonString(*body, "title")},
                     {"duration_minutes", int((*end - *start) / 60'000'000)},
                     {"scheduled_end_at", toStd(isoFromMicros(*end))},
                     {"participants", Json::array({toStd(user.userId)})}};
        if (const auto ids = body->find("participant_ids"); ids != body->end() && ids->is_array()) {
            for (const Json& id : *ids) {
                if (id.is_string() && !members.contains(fromStd(id.get<std::string>()))) {
                    members.append(fromStd(id.get<std::string>()));
                    booking["participants"].push_back(id);
                }
            }
        }
        for (const char* key : {"invite_emails", "task_id"}) {
            if (body->contains(key))
                booking[key] = (*body)[key];
        }
        // Asked to, the people of the task's room come too (the calendar asks only for whom it names).
        const Json inviteRoom = body->value("invite_room_members", Json(false));
        if (!inviteRoom.is_boolean())
            return HttpResponse::detailText(422, QStringLiteral("invite_room_members must be true or false"));
        booking["invite_room_members"] = inviteRoom;
        if (inviteRoom.get<bool>()) {
            const std::optional<Json> task = standInTaskRow(context.store, jsonString(*body, "task_id"));
            const QString taskRoom = task ? jsonString(*task, "chat_room_id") : QString();
            if (!taskRoom.isEmpty() && context.store.isParticipant(taskRoom, user.userId)) {
                for (const QString& member : context.store.participants(taskRoom)) {
                    if (!members.contains(member)) {
                        members.append(member);
                        booking["participants"].push_back(toStd(member));
                    }
                }
            }
        }
        const RoomRecord room = context.chat.createRoom(QStringLiteral("group"), jsonString(*body, "title"), QString(),
                                                        user.userId, members);
        Json meeting = meetingRouteBooked(context, booking, room.id, isoFromMicros(*start), user.userId);
        meeting["busy"] = body->value("busy", true);
        meetingRouteSave(context, room.id, meeting);
        return HttpResponse::json(201, Json{{"meeting", meetingRouteCommandForm(meeting)}});
    }));
    router.add("POST", QStringLiteral("/api/v1/meetings/{id}/room"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        HttpResponse refusal;
        if (!meetingRouteOwn(context, request, user, &roomId, &refusal))
            return refusal;
        return HttpResponse::json(200, Json{{"room_id", toStd(roomId)}});
    }));
    router.add("POST", QStringLiteral("/api/v1/meetings/{id}/respond"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        QString roomId;
        if (!meetingRouteOwn(context, request, user, &roomId, &refusal))
            return refusal;
        const QString response = jsonString(*body, "response");
        if (response != QLatin1String("yes") && response != QLatin1String("maybe") && response != QLatin1String("no")) {
            return HttpResponse::json(
                422, Json{{"detail", Json{{"code", "invalid_response"}, {"message", "Answer yes, maybe or no"}}}});
        }
        const QString id = request.params.value(QStringLiteral("id"));
        context.store.setMeta(QStringLiteral("meeting_response:") + id + QLatin1Char(':') + user.userId, response);
        // The answer changes the meeting for everyone in it.
        if (const std::optional<Json> meeting = meetingRouteFind(context.store, id, nullptr)) {
            for (const QString& member : context.store.participants(roomId))
                context.hub.publishInbox(member, QStringLiteral("meetings.meeting"), roomScope(roomId), *meeting);
        }
        return HttpResponse::json(200, Json{{"success", true}});
    }));
    router.add("POST", QStringLiteral("/api/v1/meetings/{id}/suggest-time"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        QString roomId;
        if (!meetingRouteOwn(context, request, user, &roomId, &refusal))
            return refusal;
        if (!microsFromIso(jsonString(*body, "start_at")))
            return HttpResponse::detailText(422, QStringLiteral("start_at is not a date-time"));
        return HttpResponse::json(200, Json{{"success", true}});
    }));
    router.add("POST", QStringLiteral("/api/v1/meetings/proposals"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString roomId = jsonString(*body, "room_id");
        if (!roomId.isEmpty()) {
            if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId))
                return *denied;
            if (!context.store.meta(QStringLiteral("open_proposal:") + roomId).value_or(QString()).isEmpty()) {
                return HttpResponse::json(409, Json{{"error", Json{{"code", "card_open_here"},
                                                                   {"message", "A scheduling card is open here"}}}});
            }
        }
        const QString proposalId = newUuid();
        context.store.setMeta(QStringLiteral("proposal_room:") + proposalId, roomId);
        if (!roomId.isEmpty()) {
            context.store.setMeta(QStringLiteral("open_proposal:") + roomId, proposalId);
            proposalRoutePost(context.store, context.hub, roomId, proposalId, *body,
                              proposalRouteAgent(context.store, roomId, user.userId));
        }
        return HttpResponse::json(201, Json{{"proposal_id", toStd(proposalId)}});
    }));
    router.add("PATCH", QStringLiteral("/api/v1/meetings/proposals/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString proposalId = request.params.value(QStringLiteral("id"));
        std::optional<Json> row = proposalRouteMessage(context, proposalId, user.userId, &refusal);
        if (!row)
            return refusal;
        Json& meta = (*row)["metadata"];
        const QString title = jsonString(*body, "title").trimmed();
        if (!title.isEmpty())
            meta["title"] = toStd(title);
        if (body->contains("participant_ids") && (*body)["participant_ids"].is_array())
            meta["participant_ids"] = (*body)["participant_ids"];
        if (body->contains("duration_minutes") && (*body)["duration_minutes"].is_number_integer()) {
            const int minutes = (*body)["duration_minutes"].get<int>();
            if (minutes < 5 || minutes > 480)
                return HttpResponse::json(422, Json{{"error", Json{{"code", "bad_length"},
                                                                   {"message", "Pick a length from 5 minutes to 8 hours"}}}});
            meta["duration_minutes"] = minutes;
        }
        Json sent = Json::array();
        Json failed = Json::array();
        Json invited = meta.value("invite_emails", Json::array());
        for (const Json& email : body->value("invite_emails", Json::array())) {
            const std::string text = email.is_string() ? email.get<std::string>() : std::string();
            if (std::find(invited.begin(), invited.end(), Json(text)) != invited.end())
                continue; // mailed by an earlier save
            if (text.find('@') == std::string::npos) {
                failed.push_back(text);
                continue;
            }
            sent.push_back(text);
            invited.push_back(text);
        }
        meta["invite_emails"] = invited;
        meta["invite_email_count"] = invited.size();
        Json links = proposalLinksRead(context.store, proposalId);
        for (const Json& email : sent)
            links[email.get<std::string>()] = "sent";
        proposalLinksWrite(context.store, proposalId, links);
        proposalRouteRewrite(context, *row);
        return HttpResponse::json(200, Json{{"guest_links", Json{{"sent", sent}, {"failed", failed}}}});
    }));
    router.add("POST", QStringLiteral("/api/v1/meetings/proposals/{id}/{action}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString proposalId = request.params.value(QStringLiteral("id"));
        const std::optional<QString> roomId = context.store.meta(QStringLiteral("proposal_room:") + proposalId);
        if (!roomId)
            return HttpResponse::json(404, Json{{"error", Json{{"code", "not_found"}, {"message", "No such proposal"}}}});
        const QString action = request.params.value(QStringLiteral("action"));
        const QString openKey = QStringLiteral("open_proposal:") + *roomId;
        HttpResponse refusal;
        std::optional<Json> row = proposalRouteMessage(context, proposalId, user.userId, &refusal);
        if (!row && context.store.meta(QStringLiteral("proposal_message:") + proposalId))
            return refusal;
        Json meta = row ? (*row)["metadata"] : Json::object();
        const std::string status = meta.value("status", std::string("open"));
        Json booked;
        if (action == QLatin1String("dismiss")) {
            context.store.setMeta(openKey, QString());
            meta["status"] = "dismissed";
            meta["closed_by_name"] = toStd(context.chat.displayName(user.userId));
        } else if (action == QLatin1String("restore")) {
            // Undoing a booking takes back the meeting it made, as the room sees it.
            const QString bookedId = fromStd(meta.value("booked_meeting_id", std::string()));
            QString bookedRoom;
            if (std::optional<Json> made = bookedId.isEmpty() ? std::nullopt
                                                               : meetingRouteFind(context.store, bookedId, &bookedRoom);
                made && made->value("status", std::string()) == "scheduled") {
                (*made)["status"] = "cancelled";
                meetingRouteSave(context, bookedRoom, meetingRouteChanged(std::move(*made)));
            }
            context.store.setMeta(openKey, proposalId);
            meta["status"] = "open";
            for (const char* key : {"booked_start_at", "booked_end_at", "booked_by", "booked_by_name", "closed_by_name",
                                    "close_reason", "booked_meeting_id"})
                meta.erase(key);
        } else if (action == QLatin1String("book")) {
            const std::optional<RequestBody> body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            if (status != "open")
                return HttpResponse::json(409, Json{{"error", Json{{"code", "not_open"},
                                                                   {"message", "Someone already booked this meeting"}}}});
            const std::optional<qint64> start = microsFromIso(jsonString(*body, "start_at"));
            if (!start)
                return HttpResponse::json(422, Json{{"error", Json{{"code", "bad_start"}, {"message", "start_at is not a date-time"}}}});
            const int minutes = body->value("duration_minutes", Json(30)).is_number_integer()
                                    ? body->value("duration_minutes", 30) : 30;
            context.store.setMeta(openKey, QString());
            meta["status"] = "booked";
            meta["booked_start_at"] = toStd(isoFromMicros(*start));
            meta["booked_end_at"] = toStd(isoFromMicros(*start + qint64(minutes) * 60'000'000));
            meta["booked_by"] = toStd(user.userId);
            meta["booked_by_name"] = toStd(context.chat.displayName(user.userId));
            if (!roomId->isEmpty()) {
                Json booking{{"title", meta.value("title", Json("Meeting"))},
                             {"duration_minutes", minutes},
                             {"scheduled_end_at", meta["booked_end_at"]},
                             {"participants", meta.value("participant_ids", Json::array())},
                             {"invite_emails", meta.value("invite_emails", Json::array())}};
                booked = meetingRouteBooked(context, booking, *roomId, isoFromMicros(*start), user.userId);
                meetingRouteSave(context, *roomId, booked);
                meta["booked_meeting_id"] = booked["id"];
            }
        } else {
            return HttpResponse::json(400, Json{{"error", Json{{"code", "unknown_action"}, {"message", "Unknown action"}}}});
        }
        if (row) {
            (*row)["metadata"] = meta;
            proposalRouteRewrite(context, *row);
        }
        if (booked.is_object())
            return HttpResponse::json(200, Json{{"success", true}, {"meeting", meetingRouteCommandForm(booked)}});
        return HttpResponse::json(200, Json{{"success", true}});
    }));
    router.add("GET", QStringLiteral("/api/v1/meetings/proposals/{id}/check-time"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> row
            = proposalRouteMessage(context, request.params.value(QStringLiteral("id")), user.userId, &refusal);
        if (!row)
            return refusal;
        const Json& meta = (*row)["metadata"];
        const std::optional<qint64> windowStart = microsFromIso(jsonString(meta, "window_start"));
        const std::optional<qint64> windowEnd = microsFromIso(jsonString(meta, "window_end"));
        bool ok = false;
        const int minutes = request.queryValue(QStringLiteral("duration_minutes")).toInt(&ok);
        if (!ok || minutes < 5 || minutes > 480 || !windowStart || !windowEnd)
            return HttpResponse::json(422, Json{{"error", Json{{"code", "bad_length"},
                                                               {"message", "Pick a length from 5 minutes to 8 hours"}}}});
        const qint64 length = qint64(minutes) * 60'000'000;
        const std::vector<MeetingAvailabilityBusy> meetings = meetingAvailabilityBusy(context.store);
        if (request.hasQueryValue(QStringLiteral("start_at"))) {
            const std::optional<qint64> start = microsFromIso(request.queryValue(QStringLiteral("start_at")));
            if (!start)
                return HttpResponse::json(422, Json{{"error", Json{{"code", "bad_start"}, {"message", "start_at is not a date-time"}}}});
            return HttpResponse::json(200, Json{{"open", proposalRouteOpen(context, meta, *start, *start + length, meetings)},
                                                {"within_window", *start >= *windowStart && *start + length <= *windowEnd}});
        }
        constexpr qint64 kHalfHour = 30 * 60'000'000LL;
        Json best = Json::array();
        Json others = Json::array();
        const qint64 first = std::max(*windowStart, nowMicros());
        // Weekdays 9-17 where the asker lives; a time is best only when it is within those hours
        // for every participant too, each in their own zone.
        const MeetingWorkingHours office{{1, 2, 3, 4, 5}, 9 * 60, 17 * 60};
        const QTimeZone askerZone = meetingPersonZone(context.store, user.userId);
        QList<QTimeZone> participantZones;
        for (const Json& person : meta.value("participant_ids", Json::array()))
            if (person.is_string() && fromStd(person.get<std::string>()) != user.userId)
                if (const std::optional<QTimeZone> zone = meetingToldZone(context.store, fromStd(person.get<std::string>())))
                    participantZones.append(*zone);
        for (qint64 at = (first + kHalfHour - 1) / kHalfHour * kHalfHour; at + length <= *windowEnd && others.size() < 5;
             at += kHalfHour) {
            if (!meetingWithinHours(office, at, at + length, askerZone) || !proposalRouteOpen(context, meta, at, at + length, meetings))
                continue;
            const bool forEveryone = std::all_of(participantZones.begin(), participantZones.end(), [&](const QTimeZone& zone) {
                return meetingWithinHours(office, at, at + length, zone);
            });
            Json slot{{"start", toStd(isoFromMicros(at))}, {"end", toStd(isoFromMicros(at + length))}, {"open", true}};
            (forEveryone && best.size() < 3 ? best : others).push_back(std::move(slot));
        }
        return HttpResponse::json(200, Json{{"best", best}, {"other_times", others}});
    }));
    router.add("GET", QStringLiteral("/api/v1/meetings/proposals/{id}/links"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString proposalId = request.params.value(QStringLiteral("id"));
        HttpResponse refusal;
        const std::optional<Json> row = proposalRouteMessage(context, proposalId, user.userId, &refusal);
        if (!row)
            return refusal;
        const Json links = proposalLinksRead(context.store, proposalId);
        Json out = Json::array();
        for (const Json& email : (*row)["metadata"].value("invite_emails", Json::array())) {
            if (!email.is_string())
                continue;
            out.push_back(Json{{"email", email}, {"status", links.value(email.get<std::string>(), Json("pending"))}});
        }
        return HttpResponse::json(200, Json{{"links", out}});
    }));
    router.add("POST", QStringLiteral("/api/v1/meetings/proposals/{id}/links/{action}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString proposalId = request.params.value(QStringLiteral("id"));
        HttpResponse refusal;
        const std::optional<Json> row = proposalRouteMessage(context, proposalId, user.userId, &refusal);
        if (!row)
            return refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const std::string email = toStd(jsonString(*body, "email").trimmed().toLower());
        const Json invited = (*row)["metadata"].value("invite_emails", Json::array());
        if (email.empty() || std::find(invited.begin(), invited.end(), Json(email)) == invited.end())
            return HttpResponse::json(404, Json{{"error", Json{{"code", "not_found"}, {"message", "No link for that address"}}}});
        Json links = proposalLinksRead(context.store, proposalId);
        const std::string status = links.value(email, std::string("pending"));
        const QString action = request.params.value(QStringLiteral("action"));
        Json answer{{"link", nullptr}, {"sent", nullptr}, {"removed_user_ids", Json::array()}};
        if (action == QLatin1String("revoke")) {
            links[email] = "revoked";
        } else if (action == QLatin1String("resend")) {
            if (status == "claimed")
                return HttpResponse::json(409, Json{{"error", Json{{"code", "link_claimed"},
                                                                   {"message", "Already opened. Revoke it first."}}}});
            if (meetingAddressBounces(context.store, fromStd(email))) {
                answer["sent"] = Json{{"sent", Json::array()}, {"failed", Json::array({email})}};
            } else {
                links[email] = "sent";
                answer["sent"] = Json{{"sent", Json::array({email})}, {"failed", Json::array()}};
            }
        } else {
            return HttpResponse::json(400, Json{{"error", Json{{"code", "unknown_action"}, {"message", "Unknown action"}}}});
        }
        proposalLinksWrite(context.store, proposalId, links);
        answer["link"] = Json{{"email", email}, {"status", links[email]}};
        return HttpResponse::json(200, answer);
    }));
}

} // namespace

QString standInProposeMeeting(Store& store, EventHub& hub, const QString& roomId, const QString& agentId,
                              const QString& agentName, const QString& title)
{
    if (roomId.isEmpty() || !store.meta(QStringLiteral("open_proposal:") + roomId).value_or(QString()).isEmpty())
        return {};
    const QString proposalId = newUuid();
    store.setMeta(QStringLiteral("proposal_room:") + proposalId, roomId);
    store.setMeta(QStringLiteral("open_proposal:") + roomId, proposalId);
    proposalRoutePost(store, hub, roomId, proposalId, RequestBody(Json{{"title", toStd(title)}}), {agentId, agentName});
    return proposalId;
}

void registerFeedbackMeetingRoutes(Router& router, ApiContext& context)
{
    registerSchedulingSettings(router, context);
    // Descriptions already reported, per user.
    auto seen = std::make_shared<QHash<QString, QSet<QString>>>();
    auto reports = std::make_shared<int>(0);
    router.add("POST", QStringLiteral("/api/v1/bug-reports/"),
               withBearer(context, [seen, reports](const HttpRequest& request, const AuthContext& caller) {
        HttpResponse refusal;
        const std::optional<FeedbackRouteReport> report = feedbackRouteRead(request, &refusal);
        if (!report)
            return refusal;
        const QString description = QString::fromStdString(report->fields["user_description"].get<std::string>());
        QSet<QString>& mine = (*seen)[caller.userId];
        if (!description.isEmpty() && mine.contains(description))
            return HttpResponse::json(201, Json{{"success", false}, {"reason", "duplicate"}});
        if (!description.isEmpty())
            mine.insert(description);
        const int number = ++*reports;
        if (!report->screenshot)
            return HttpResponse::json(201, Json{{"success", true}, {"report_id", "report-" + std::to_string(number)}});
        return HttpResponse::json(
            201, Json{{"success", true},
                      {"report_id", "report-" + std::to_string(number)},
                      {"task_id", "task-report-" + std::to_string(number)},
                      {"diagnosis", "The screenshot " + report->screenshotName.toStdString()
                                        + " shows a layout fault on " + report->fields["page_url"].get<std::string>()},
                      {"subtask_count", 2},
                      {"estimated_hours", 1.5},
                      {"project_name", "Bug reports"}});
    }));

    router.add("GET", QStringLiteral("/api/v1/scheduled-calls/"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.queryValue(QStringLiteral("chat_room_id"));
        if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId))
            return *denied;
        const bool upcomingOnly = request.queryValue(QStringLiteral("upcoming_only")) == QLatin1String("true");
        const Json stored = Json::parse(
            context.store.meta(QStringLiteral("room_meetings:") + roomId).value_or(QStringLiteral("[]")).toStdString(),
            nullptr, false);
        Json meetings = Json::array();
        for (const Json& meeting : stored.is_array() ? stored : Json::array()) {
            const std::string status = meeting.is_object() ? meeting.value("status", std::string()) : std::string();
            if (!upcomingOnly || status == "scheduled" || status == "started")
                meetings.push_back(meeting);
        }
        return HttpResponse::json(200, meetings);
    }));
    router.add("GET", QStringLiteral("/api/v1/scheduled-calls/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        const std::optional<Json> meeting = meetingRouteFind(context.store, request.params.value(QStringLiteral("id")), &roomId);
        if (!meeting || !context.store.isParticipant(roomId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Scheduled call not found"));
        return HttpResponse::json(200, *meeting);
    }));
    router.add("POST", QStringLiteral("/api/v1/scheduled-calls/"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        QString roomId = jsonString(*body, "chat_room_id");
        const bool newRoom = roomId.isEmpty();
        if (!newRoom) {
            if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId))
                return *denied;
        }
        const QString start = jsonString(*body, "scheduled_start_at");
        if (!microsFromIso(start)) {
            return HttpResponse::fieldIssue(422, QStringLiteral("scheduled_start_at"),
                                            QStringLiteral("Input should be a valid datetime"),
                                            QStringLiteral("datetime_parsing"));
        }
        // The room's guests join the meeting only when asked for; without, only its own people do.
        const Json includeGuests = body->value("include_guests", Json(false));
        if (!includeGuests.is_boolean())
            return HttpResponse::fieldIssue(422, QStringLiteral("include_guests"), QStringLiteral("Input should be a valid boolean"),
                                            QStringLiteral("bool_type"));
        if (newRoom)
            roomId = meetingRouteNewRoom(context, *body, user.userId);
        Json meeting = meetingRouteBooked(context, *body, roomId, start, user.userId);
        meeting["include_guests"] = includeGuests;
        if (!newRoom) {
            Json participants = Json::array();
            for (const Json& id : meeting["participants"]) {
                const QString person = id.is_string() ? fromStd(id.get<std::string>()) : QString();
                const bool guest = context.store.participantRole(roomId, person) == QStringLiteral("guest");
                if (!guest || includeGuests.get<bool>() || person == user.userId)
                    participants.push_back(id);
            }
            if (includeGuests.get<bool>()) {
                for (const QString& member : context.store.participants(roomId))
                    if (context.store.participantRole(roomId, member) == QStringLiteral("guest")
                        && std::find(participants.begin(), participants.end(), Json(toStd(member))) == participants.end())
                        participants.push_back(toStd(member));
            }
            meeting["participants"] = participants;
        }
        meetingRouteSave(context, roomId, meeting);
        meetingRoutePost(context, roomId, meeting);
        return HttpResponse::json(201, meeting);
    }));
    router.add("PATCH", QStringLiteral("/api/v1/scheduled-calls/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        QString roomId;
        std::optional<Json> meeting = meetingRouteFind(context.store, request.params.value(QStringLiteral("id")), &roomId);
        if (!meeting || !context.store.isParticipant(roomId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Scheduled call not found"));
        if (body->contains("status")) {
            const std::string status = (*body)["status"].is_string() ? (*body)["status"].get<std::string>() : std::string();
            bool known = false;
            for (const char* allowed : kMeetingRouteStatuses)
                known = known || status == allowed;
            if (!known) {
                return HttpResponse::fieldIssue(422, QStringLiteral("status"), QStringLiteral("Unknown status"),
                                                QStringLiteral("enum"));
            }
            (*meeting)["status"] = status;
        }
        if (body->contains("title") && (*body)["title"].is_string())
            (*meeting)["title"] = (*body)["title"];
        (*meeting)["updated_at"] = toStd(isoFromMicros(nowMicros()));
        meetingRouteSave(context, roomId, *meeting);
        return HttpResponse::json(200, *meeting);
    }));
    registerScheduledMeetingCommands(router, context);
}

} // namespace tolvik::devbackend
