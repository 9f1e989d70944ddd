#include "task_inbox_routes.h"

#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "router.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString taskInboxKey(const QString& userId)
{
    return QStringLiteral("task_inbox:") + userId.toLower();
}

Json taskInboxRows(Store& store, const QString& userId)
{
    Json rows = store.metaJson(taskInboxKey(userId), Json::array());
    return rows.is_array() ? rows : Json::array();
}

void taskInboxTellRead(EventHub& hub, const QString& userId, const Json& ids, bool all)
{
    hub.publishInbox(userId, QStringLiteral("notifications.read"), QStringLiteral("user:") + userId,
                     Json{{"ids", ids}, {"all", all}});
}

HttpResponse taskInboxMissing()
{
    return HttpResponse::detailText(404, QStringLiteral("Notification not found"));
}

} // namespace

Json standInAddTaskNotification(Store& store, EventHub& hub, const QString& userId, Json row)
{
    if (!row.is_object())
        row = Json::object();
    if (jsonString(row, "id").isEmpty())
        row["id"] = toStd(QStringLiteral("tn-") + randomToken(8));
    if (!row.contains("is_read"))
        row["is_read"] = false;
    if (!row.contains("created_at"))
        row["created_at"] = toStd(isoFromMicros(nowMicros()));
    // A row about a task leads to it, as the service's rows do; a trash row is restored instead.
    const QString taskId = jsonString(row, "task_id");
    const QString type = jsonString(row, "notification_type");
    const bool trash = type.endsWith(QLatin1String("_trashed")) || type == QLatin1String("terminal_removed");
    if (!taskId.isEmpty() && !trash && jsonString(row, "target_type").isEmpty()) {
        row["target_type"] = "task";
        row["target_id"] = toStd(taskId);
        if (const std::optional<TaskRecord> task = store.task(taskId); task && !jsonString(task->row, "team_id").isEmpty())
            row["workspace_id"] = task->row["team_id"];
    }
    Json rows = taskInboxRows(store, userId);
    rows.insert(rows.begin(), row);
    store.setMetaJson(taskInboxKey(userId), rows);
    hub.publishInbox(userId, QStringLiteral("notifications.created"), QStringLiteral("user:") + userId,
                     Json{{"notification", row}});
    return row;
}

void seedDemoTaskInbox(Store& store, EventHub& hub, const QString& userId)
{
    // Seeded once: an inbox that already holds rows is the user's own by now.
    if (!taskInboxRows(store, userId).empty())
        return;
    const qint64 now = nowMicros();
    auto ago = [now](qint64 minutes) { return toStd(isoFromMicros(now - minutes * 60 * 1000000)); };
    standInAddTaskNotification(store, hub, userId,
                               Json{{"notification_type", "document_trashed"}, {"title", "“Q3 plan” moved to trash"},
                                    {"message", "Noor removed the page"}, {"reference_id", "demo-doc-q3"},
                                    {"is_read", true}, {"created_at", ago(3 * 24 * 60)}});
    standInAddTaskNotification(store, hub, userId,
                               Json{{"notification_type", "task_trashed"}, {"title", "“Draft launch notes” moved to trash"},
                                    {"message", "Ada cleaned up the board"}, {"task_id", "demo-task-notes"},
                                    {"created_at", ago(5 * 60)}});
    standInAddTaskNotification(store, hub, userId,
                               Json{{"notification_type", "task_assigned"}, {"title", "You were assigned “Ship the release”"},
                                    {"message", "Ada assigned you a task"}, {"task_id", "demo-task-release"},
                                    {"created_at", ago(12)}});
}

void registerTaskInboxRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/notifications/task"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const bool unreadOnly = request.queryValue(QStringLiteral("unread_only")) == QLatin1String("true");
        const int limit = queryInt(request, QStringLiteral("limit"), 50, 1, 200);
        const Json rows = taskInboxRows(context.store, user.userId);
        Json data = Json::array();
        int unread = 0;
        for (const Json& row : rows) {
            const bool read = row.value("is_read", false) == true;
            if (!read)
                ++unread;
            if ((unreadOnly && read) || int(data.size()) >= limit)
                continue;
            data.push_back(row);
        }
        return HttpResponse::json(200, Json{{"data", data}, {"unread_count", unread}});
    }));

    router.add("POST", QStringLiteral("/api/notifications/task/read-all"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json rows = taskInboxRows(context.store, user.userId);
        for (Json& row : rows)
            row["is_read"] = true;
        context.store.setMetaJson(taskInboxKey(user.userId), rows);
        taskInboxTellRead(context.hub, user.userId, Json::array(), true);
        return HttpResponse::json(200, Json{{"success", true}});
    }));

    router.add("POST", QStringLiteral("/api/notifications/task/{id}/read"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        Json rows = taskInboxRows(context.store, user.userId);
        for (Json& row : rows) {
            if (jsonString(row, "id") != id)
                continue;
            row["is_read"] = true;
            context.store.setMetaJson(taskInboxKey(user.userId), rows);
            taskInboxTellRead(context.hub, user.userId, Json::array({toStd(id)}), false);
            return HttpResponse::json(200, Json{{"success", true}});
        }
        return taskInboxMissing();
    }));

    router.add("DELETE", QStringLiteral("/api/notifications/task/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        Json rows = taskInboxRows(context.store, user.userId);
        Json kept = Json::array();
        for (const Json& row : rows) {
            if (jsonString(row, "id") != id)
                kept.push_back(row);
        }
        if (kept.size() == rows.size())
            return taskInboxMissing();
        context.store.setMetaJson(taskInboxKey(user.userId), kept);
        return HttpResponse::json(200, Json{{"success", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/dev/task-notifications"), [&context](const HttpRequest& request) {
        HttpResponse refusal;
        std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString userId = jsonString(*body, "user_id");
        if (userId.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("user_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        body->erase("user_id");
        return HttpResponse::json(200, standInAddTaskNotification(context.store, context.hub, userId, *body));
    });
}

} // namespace tolvik::devbackend
