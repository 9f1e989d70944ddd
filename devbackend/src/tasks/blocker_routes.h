#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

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
// Whoever may change the task may write its blockers; 404 for an unknown task or blocker or a
// private task the caller may not read, 403 for another they cannot see or only read, 422 for a
// reason that is not text.
void registerBlockerRoutes(Router& router, ApiContext& context);

// A task row as `viewerId` reads it: "blockers" (the open ones) and "is_blocked", once the task has
// had one; a waited-on task the viewer may not read is left out of a blocker's refs.
void standInWithBlockers(Store& store, Json& row, const QString& viewerId);

} // namespace tolvik::devbackend
