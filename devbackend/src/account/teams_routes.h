#pragma once

#include "json_util.h"

#include <QStringList>

#include <optional>

namespace tolvik::devbackend {

class Router;
class Store;
struct ApiContext;
struct TeamRecord;

// Turns the team's workspace modules ("goals", "dashboard", ...) on, replacing the list it had.
void standInSetTeamModules(Store& store, const QString& teamId, const QStringList& modules);
// The team's workspace modules as stored: their wire names.
QStringList standInTeamModules(Store& store, const QString& teamId);

// A team as the teams API answers it (with "group_kind" for a group).
Json standInTeamJson(ApiContext& context, const TeamRecord& team);
// One key of a team's stored settings ("description", "group_kind", "deleted", ...).
void standInSetTeamSetting(Store& store, const QString& teamId, const char* key, const Json& value);
bool standInTeamDeleted(Store& store, const QString& teamId);
// What a member newly in `teamId` reads of its history: all of it when `shareHistory` says so (or,
// when it says nothing, when the team shares history with new members), else only what follows now.
void standInStartMemberHistory(Store& store, const QString& teamId, const QString& userId,
                               std::optional<bool> shareHistory, qint64 now);
// Publishes "team.member" for `userId` in `teamId` to that team's members and to `alsoTell`.
void standInPublishTeamMember(ApiContext& context, const QString& teamId, const QString& userId,
                              const QStringList& alsoTell = {});

// A change of the team every member's teams list shows (modules, build channel): each member hears
// "team.member" naming themselves, which makes their clients read the teams list again.
void standInTellTeamChanged(ApiContext& context, const QString& teamId);

// Teams, members, invitations and the workspace server under "/api/v1".
// Registered before the product routes so its member list wins.
void registerTeamsRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
