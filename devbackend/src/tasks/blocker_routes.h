#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class Router;
class Store;

// Blockers of a task, kept in the store's meta table per task:
//   POST /api/v1/tasks/{id}/blockers              {"reason", "idempotency_key", "waits_on_task_id"?, "refs"?}
//                                                 -> {"blocker", "is_blocked"}; a repeated key answers its
//                                                 first result
//   POST /api/v1/tasks/{id}/blockers/{bid}/clear  {"note"?} -> {"blocker" (with "cleared_at"), "is_blocked"}
//   POST /api/v1/tasks/{id}/blockers/{bid}/task   {} -> {"task": new row, "blocker"}: a task made from the
//                                                 reason in the blocked task's workspace, waited on by the blocker
// Whoever sees the task may write its blockers; 404 for an unknown task or blocker, 403 for one
// the caller cannot see, 422 for a reason that is not text.
void registerBlockerRoutes(Router& router, ApiContext& context);

// A task row as read: "blockers" (the open ones) and "is_blocked", once the task has had one.
void standInWithBlockers(Store& store, Json& row);

} // namespace tolvik::devbackend
