#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class EventHub;
class Router;
class Store;

// Automations and agent runs under "/api/v1/agent-tasks":
//   GET    /triggers?team_id=              {"triggers"}: the team's (members only), else the caller's own
//   POST   /triggers                       {"trigger"}; "wait" and "at" are refused (backend-made only)
//   PATCH  /triggers/{id}                  {"trigger"}; the given fields; "process_document_id" null clears
//   DELETE /triggers/{id}                  {"deleted": true}
//   POST   /triggers/{id}/run              {"task"}: a run that goes pending, running, completed, one
//                                          step every kAgentRunStepMs, each published as "agent.run"
//                                          on its owner's inbox and, for a task's run, on the inbox of
//                                          everyone who may see the task; a run with a room posts its
//                                          answer there as the room's agent ("response_message_id";
//                                          "result_data" {"summary", "room_id", "message_id"})
//   POST   /triggers/{id}/webhook-secret   {"url", "token", "version"}: a new alert token, shown once
//                                          (only its hash is kept), "version" raised
//   DELETE /triggers/{id}/webhook-secret   withdraws the alert URL; "webhook_secret_version" 0
//   POST   /hooks/{id}                     an alert: "Authorization: Bearer <token>" starts a run
//   GET    /tasks                          {"tasks"}: the caller's runs, newest first; "limit" (1..500,
//                                          50), "team_id", "owning_task_id", "work_only", "include_dismissed";
//                                          with "owning_task_id", every run of a task the caller may see
//   GET    /tasks/{id}/summary             a stored summary, else the caller's run itself
// Only an automation's creator may change, run or arm it. 404 for another's or an unknown id.
void registerAgentTaskRoutes(Router& router, ApiContext& context);

constexpr int kAgentRunStepMs = 150;

// Adds or replaces an agent task's summary ("id" required) for its owner and
// publishes "agent.run" {"run_id", "status"} to the owner's inbox.
void standInPutAgentTaskSummary(Store& store, EventHub& hub, const QString& ownerId, const Json& summary);

// Stores a run as given (its "id" and "user_id" required), replacing one of the same id.
void standInPutAgentRun(Store& store, const Json& run);

} // namespace tolvik::devbackend
