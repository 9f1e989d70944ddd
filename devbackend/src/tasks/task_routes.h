#pragma once

#include "request_body.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class Router;
class Store;

// Tasks under "/api/v1/tasks", kept as wire rows in the store. Who sees a task:
// its creator, owner and assignees and, for a workspace task that is not "private"
// (a draft), the workspace's members; a person a live grant names reads it too (writes with an
// edit grant); a private task reads as missing (404) to anyone else.
//   GET    /                        the list: "scope" ("personal", "workspace" with "team_id"), "limit"
//                                   (1..1000), "cursor", "order" ("created_at", "deleted_at"), "ids_only",
//                                   "include_subtask_counts", "include_parent_links", "include_ancestors",
//                                   "include_assigned", "include_templates", "exclude_samples", "trashed",
//                                   "mine", "parent_id", "chat_room_id", "search", "planning_role",
//                                   "exclude_lineage_of", "updated_since" ->
//                                   {"data", "next_cursor", "as_of", "ids"?, "subtask_counts"?,
//                                   "ancestors"? | "ancestor_ids"?}
//   POST   /                        create from a row -> {"data": row, "group_shares"?}
//   GET    /batch?task_ids=         {"items"}: the visible tasks of at most 200 ids
//   GET    /search/{text}?limit=    {"data"}: titles holding the text
//   GET    /templates?team_id=      {"data"}: templates
//   POST   /templates               {"id", "title", "team_id"?} -> {"data": row}
//   GET    /chat-links?task_ids=    {"data"}: links of at most 100 tasks
//   GET    /{id}                    {"data": row} with "ETag"; 410 once trashed
//   PUT    /{id}                    merges a patch; a stale "If-Match" answers 412 with
//                                   error.details.etag -> {"data", "group_shares"?, "stage_moves"?}
//   DELETE /{id}, POST /{id}/restore    trash and restore -> {"data": row}
//   GET|POST /{id}/assignments, DELETE /{id}/assignments/{userId}
//   POST   /{id}/confirm            confirms a task awaiting confirmation
//   PATCH  /{id}/hierarchy          {"source_parent_id", "target_parent_id", "mode", "before_task_id"}
//   POST   /{id}/chat-links, DELETE /{id}/chat-links/{roomId} (204)
//   POST   /{id}/follow             {"room_id"}: the task's room (made when needed), the caller seated
//   POST   /{id}/unfollow           409 "conflict" while the caller owns or is assigned the task
// Rows carry the caller's "following" (always while locked) and "follow_locked_by" ("owner",
// "assignee" or null); a follow choice is kept in the store's meta table.
// Writes answer an "ETag"; a write repeated with its "Idempotency-Key" answers its first result.
// Every write that changes a task (not templates) publishes "tasks.changed" {"task_id", "action"
// ("created", "updated", "deleted", "restored", "moved"), "updated_at", "parent_link_ids", "team_id",
// "actor_id"} on the inbox of each user who sees the task after the write or saw it before.
void registerTaskRoutes(Router& router, ApiContext& context);

// Creates a task from a create body as POST "/tasks" would for `creatorId` (a new id), and
// publishes its "tasks.changed"; answers the stored row.
Json standInCreateTask(ApiContext& context, const RequestBody& body, const QString& creatorId);
// Adds or replaces a task's stored row ("id" required); answers the row as stored.
Json standInPutTask(Store& store, Json row);
std::optional<Json> standInTaskRow(Store& store, const QString& taskId);
// The task's stored children, not trashed, that the viewer may read: how many, and how many of
// them are done.
std::pair<int, int> standInSubtaskCounts(Store& store, const QString& taskId, const QString& viewerId);
// The decisions read from a task's terminal sessions, as GET "/tasks/{id}/decisions" lists them
// (objects with "id", "summary", "detail", "source_execution_id"); replaces what was stored.
void standInPutTaskDecisions(Store& store, const QString& taskId, const Json& decisions);
// The row as the task routes answer it to `viewerId`: "parent_link_ids" and the viewer's follow state.
Json standInTaskWire(Store& store, const Json& row, const QString& viewerId);
// Whether the task exists and the user may read it, by the one rule every route that answers a
// task (or a record naming one) keeps: its own people, its workspace unless it is private, or a
// live grant naming the user.
bool standInCanSeeTask(Store& store, const QString& taskId, const QString& userId);
// Whether the user may change it: its own people, its workspace unless private, or an edit grant.
bool standInCanWriteTask(Store& store, const QString& taskId, const QString& userId);
// A private task (a draft) reads as missing to whoever may not read it, not as refused.
bool standInTaskIsPrivate(const Json& row);
// The ETag the task routes answer for the task now; empty for an unknown task.
QString standInTaskEtag(Store& store, const QString& taskId);

// Publishes "tasks.changed" for one write as the task routes do: to everyone who sees the task
// after it (`after`) or saw it before (`before`).
void standInPublishTaskChange(ApiContext& context, const std::optional<Json>& before, const Json& after,
                              const QString& action, const QString& actorId);
// The same event about the task's row to the people named only (a share's grantees and owner).
void standInPublishTaskChangeTo(ApiContext& context, const Json& row, const QString& action, const QString& actorId,
                                const QStringList& people);

// How writes to tasks with a "source" (mirrored from an outside tracker) are refused.
enum class StandInMirrorRefusal {
    none,
    forbidden,   // 403
    mirrored,    // 409 "task_mirrored"
    unavailable, // 503 "task_mirror_unavailable"
};
void standInRefuseMirroredTaskWrites(Store& store, StandInMirrorRefusal refusal);

// Saves a changed row as a task write does (new "updated_at", next version) and tells
// "tasks.changed" ("updated") to everyone who sees the task before or after.
Json standInSaveTaskChange(ApiContext& context, const Json& before, Json after, const QString& actorId);

// What every accepted PUT of the task answers under "group_shares" and "stage_moves"
// until scripted again (null: the key is left out).
void standInScriptTaskWriteEffects(Store& store, const QString& taskId, const Json& groupShares, const Json& stageMoves);

} // namespace tolvik::devbackend
