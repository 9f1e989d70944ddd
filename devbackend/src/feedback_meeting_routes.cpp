// The feedback upload and the meeting read the address links settle with, under "/api/v1".
//
//   POST /bug-reports/        JSON {"error_type", "error_message", "user_description", "page_url",
//                             "user_agent"} or the same fields as a multipart form with an optional
//                             "screenshot" file part. A report with a screenshot is "diagnosed": the
//                             answer names a created task. The same description twice from one user
//                             is refused as a duplicate (201 {"success": false, "reason": "duplicate"}).
//   GET  /scheduled-calls/{id} The stand-in keeps no meetings: 404 {"detail": "Scheduled call not found"}.
//                             Tests script the meeting they need.
//   GET  /scheduled-calls/?chat_room_id=&upcoming_only=true
//                             The room's meetings kept in the store's meta under "room_meetings:<room>"
//                             (a JSON list; none: []), with upcoming_only the scheduled and started
//                             ones; 403 for a room the caller is not in.
#include "api_context.h"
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
               withBearer(context, [](const HttpRequest&, const AuthContext&) {
        return HttpResponse::detailText(404, QStringLiteral("Scheduled call not found"));
    }));
}

} // namespace tolvik::devbackend
