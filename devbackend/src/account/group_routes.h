#pragma once

namespace tolvik::devbackend {

class Router;
struct ApiContext;

// A workspace's groups (its sub-teams, at any depth) under "/api/v1/teams/{id}/groups".
void registerGroupRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
