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
//                             "duration_minutes"}: books a meeting for a room the caller is in
//                             (201, the meeting, status "scheduled").
//   PATCH /scheduled-calls/{id} JSON {"status"} and/or {"title"}: changes a booked meeting.
//                             Every booking and change is published to the room's members as the
//                             inbox event "meetings.meeting" (scope "chat:<room>") with the meeting.
//   GET  /scheduled-calls/?chat_room_id=&upcoming_only=true
//                             The room's meetings kept in the store's meta under "room_meetings:<room>"
//                             (a JSON list; none: []), with upcoming_only the scheduled and started
//                             ones; 403 for a room the caller is not in.
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>

#include <memory>

namespace tolvik::devbackend {

namespace {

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
        const std::optional<Json> body = requestObject(request, refusal);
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

const char* const kMeetingRouteStatuses[] = {"scheduled", "started", "completed", "cancelled"};

QString meetingRouteKey(const QString& roomId)
{
    return QStringLiteral("room_meetings:") + roomId;
}

Json meetingRouteList(Store& store, const QString& roomId)
{
    const Json stored = Json::parse(store.meta(meetingRouteKey(roomId)).value_or(QStringLiteral("[]")).toStdString(),
                                    nullptr, false);
    return stored.is_array() ? stored : Json::array();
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

} // namespace

void registerFeedbackMeetingRoutes(Router& router, ApiContext& context)
{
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
        const std::optional<Json> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString roomId = jsonString(*body, "chat_room_id");
        if (std::optional<HttpResponse> denied = productRoomAccess(context, roomId, user.userId))
            return *denied;
        const QString start = jsonString(*body, "scheduled_start_at");
        if (!microsFromIso(start)) {
            return HttpResponse::fieldIssue(422, QStringLiteral("scheduled_start_at"),
                                            QStringLiteral("Input should be a valid datetime"),
                                            QStringLiteral("datetime_parsing"));
        }
        const auto given = body->find("duration_minutes");
        const int duration = given != body->end() && given->is_number_integer() ? given->get<int>() : 30;
        const QString now = isoFromMicros(nowMicros());
        Json meeting{{"id", toStd(newUuid())},
                     {"chat_room_id", toStd(roomId)},
                     {"title", toStd(jsonString(*body, "title"))},
                     {"status", "scheduled"},
                     {"scheduled_start_at", toStd(start)},
                     {"duration_minutes", duration},
                     {"created_by", toStd(user.userId)},
                     {"created_at", toStd(now)},
                     {"updated_at", toStd(now)}};
        meetingRouteSave(context, roomId, meeting);
        return HttpResponse::json(201, meeting);
    }));
    router.add("PATCH", QStringLiteral("/api/v1/scheduled-calls/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestObject(request, &refusal);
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
}

} // namespace tolvik::devbackend
