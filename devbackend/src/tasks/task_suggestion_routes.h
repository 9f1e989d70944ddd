#pragma once

namespace tolvik::devbackend {

struct ApiContext;
class Router;

// Suggested subtasks under "/api/v1/tasks", scripted (no model):
//   POST /{id}/enrich               {"data": {"suggestions": [...]}}: the steps of the task's source
//                                   template ("template") not yet among its children, else three
//                                   fixed steps built on its title ("model"), each left out once a
//                                   child holds its title
//   POST /{id}/suggestions/accept   {"suggestions": [{"title", "description", "source_template_id",
//                                   "source_template_step_id"}]} -> {"data": [child rows]}; 400
//                                   "invalid_suggestion" for a blank title (nothing is made)
// Both need a task the caller sees (404 otherwise).
void registerTaskSuggestionRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
