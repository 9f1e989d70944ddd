#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class Router;
class Store;

// PATCH /api/v1/chat/actors/{id}/wake {"when","not_when"} -> {"wake"}: the
// owner of an assistant stores its wake rules (meta "agent_wake:<actor>").
// POST /api/v1/chat/task-room {"task_id"} -> {"room_id"}: the task's room,
// made with the caller on first use (meta "task_room:<task>").
// POST /api/v1/chat/task-thread {"task_id","name"?,"private"?,"seat_actor_ids"?}
// -> {"thread"}: a thread under the task's room with the seats added.
void registerAssistantTaskRoutes(Router& router, ApiContext& context);

// The task's room with the user seated in it: found (the user added when not a member) or made
// with the user, as the task-room route does.
QString standInSeatedTaskRoom(ApiContext& context, const QString& taskId, const QString& userId);

// The room the task's discussion lives in, when it has one.
std::optional<QString> standInTaskRoomId(Store& store, const QString& taskId);

// The wake rules stored for an actor; both texts empty when none were saved.
Json standInAgentWake(Store& store, const QString& actorId);

} // namespace tolvik::devbackend
