#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class Router;
class Store;

// Processes (documents of kind "process") and what follows them directly:
//   GET    /api/v1/processes              {"items","next_cursor"}: visible processes, newest first;
//                                         "team_id", "q" (any part of the title, any case),
//                                         "limit" (1..100, 100), "cursor"
//   POST   /api/v1/processes              {"title","team_id"} -> 201 {"process"}
//   GET    /api/v1/processes/for-work     "task_id" or "room_id" -> {"follows","team"}: what the work
//                                         follows directly, through its parent tasks, its room and its
//                                         workspace, each with "via" and "linked_subject_id"
//   GET    /api/v1/processes/{id}         the process (404 unless its owner or a member of its team)
//   POST   /api/v1/processes/{id}/links   one of "task_id", "room_id", "team_id"
//   DELETE /api/v1/processes/{id}/links   the same key in the query
//   PUT    /api/v1/processes/{id}/description {"description"} -> {"process"}
// A link change publishes "documents.changed" ("follows_changed") and the subject's
// "tasks.changed" or "team.follows" to the process's people, "chat.follows" to the
// room's members; a description change "documents.changed" ("updated").
void registerProcessRoutes(Router& router, ApiContext& context);

// Stores a process as given ("id" required), for tests and the demo seed.
void standInPutProcess(Store& store, const Json& process);
// A task's parents, innermost first, and its workspace, for resolving what it follows.
void standInPutProcessTask(Store& store, const QString& taskId, const QStringList& parentIds,
                           const QString& teamId, const QString& title = {});

// The demo workspace's processes: one followed by `roomId`, one by the whole
// workspace, one draft that nothing follows.
void standInSeedDemoProcesses(Store& store, const QString& workspaceId, const QString& ownerId, const QString& roomId);

} // namespace tolvik::devbackend
