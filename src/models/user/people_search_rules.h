#pragma once

#include "models/user/user.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

// The people a found-people list shows, in order: without the excluded ids,
// without agents unless `showAgents`, without people outside the workspace
// (standing "outside") unless `showExternal`.
QList<User> visibleRoster(const QList<User>& users, const QSet<QString>& excludeIds = {}, bool showAgents = false,
                          bool showExternal = true);

// The line under a found person: "Not in <workspace>" for standing "outside",
// else the workspace's name, followed by " · " and `detail` (the e-mail
// address) when there is one. Without a standing or a workspace name, only
// `detail`. An empty `detail` counts as none.
std::optional<QString> personSearchDetail(const std::optional<QString>& standing,
                                          const std::optional<QString>& workspaceName,
                                          const std::optional<QString>& detail);

// The object the people search keeps for a user; User::fromJson reads it back
// as the same person ("is_default": false marks a purpose-built agent seat).
Json rosterRowToJson(const User& user);

} // namespace tolvik
