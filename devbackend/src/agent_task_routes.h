#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class EventHub;
class Router;
class Store;

// GET /api/v1/agent-tasks/tasks/{id}/summary -> the task's summary map; 404
// for an unknown task or one of another user.
void registerAgentTaskRoutes(Router& router, ApiContext& context);

// Adds or replaces an agent task's summary ("id" required) for its owner and
// publishes "agent.run" {"run_id", "status"} to the owner's inbox.
void standInPutAgentTaskSummary(Store& store, EventHub& hub, const QString& ownerId, const Json& summary);

} // namespace tolvik::devbackend
