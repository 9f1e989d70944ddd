#pragma once

namespace tolvik::devbackend {

class Router;
struct ApiContext;

// Teams, members, invitations and the workspace server under "/api/v1".
// Registered before the product routes so its member list wins.
void registerTeamsRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
