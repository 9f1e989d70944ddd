#pragma once

#include <QStringList>

namespace tolvik::devbackend {

class Router;
class Store;
struct ApiContext;

// Turns the team's workspace modules ("goals", "dashboard", ...) on, replacing the list it had.
void standInSetTeamModules(Store& store, const QString& teamId, const QStringList& modules);
// The team's workspace modules as stored: their wire names.
QStringList standInTeamModules(Store& store, const QString& teamId);

// Teams, members, invitations and the workspace server under "/api/v1".
// Registered before the product routes so its member list wins.
void registerTeamsRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
