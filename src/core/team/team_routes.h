#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// "/community[/rest]" moved to "/team[/rest]"; the query, when there is one,
// goes along. `location` is a path with an optional "?query".
std::optional<QString> legacyTeamRedirect(const QString& location);

// A group's page: "/team/groups/" and the id as one encoded path segment, so
// a "/" in an id cannot split the path.
QString teamGroupRoute(const QString& groupId);

} // namespace tolvik
