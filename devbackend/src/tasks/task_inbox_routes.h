#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

namespace tolvik::devbackend {

class EventHub;
class Router;
class Store;
struct ApiContext;

// Adds a row to the user's task notification inbox (newest first), filling "id",
// "is_read" and "created_at" when absent, and a row about a task (not a trash row) with the task
// as its "target_type"/"target_id"/"workspace_id", and tells the inbox with
// "notifications.created". Answers the stored row.
Json standInAddTaskNotification(Store& store, EventHub& hub, const QString& userId, Json row);

// The demo user's inbox: an assignment, a trashed document and an older read row.
void seedDemoTaskInbox(Store& store, EventHub& hub, const QString& userId);

// The task notification inbox, outside "/api/v1":
//   GET "/api/notifications/task?unread_only=&limit=" {"data": rows, "unread_count"};
//   POST ".../task/{id}/read", POST ".../task/read-all", DELETE ".../task/{id}", each
//   telling the user's inbox ("notifications.read" for the reads);
//   POST "/api/v1/dev/task-notifications" {"user_id", row fields} (loopback stand-in only).
void registerTaskInboxRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
