#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

class Store;

// -1 for no access; else the rank of "view", "comment", "edit", "manage" ("admin" reads as manage).
int shareRouteRank(const QString& permission);
// The permission of a rank; empty for none.
QString shareRoutePermission(int rank);
// Whether a team grant of that scope reaches a member of that role.
bool shareRouteScopeReaches(const QString& scope, const QString& role);
// A grant not yet expired.
bool shareRouteActive(const Json& grant);
// Whether a grant reaches the user (link grants reach only through their link).
bool shareRouteReaches(Store& store, const Json& grant, const QString& userId);
// The people the grant opens the item to by name (a link or public grant names nobody).
QStringList shareRouteGrantees(Store& store, const Json& grant);

// The best permission ("view", "comment", "edit", "manage") the live grants on an item give a
// person by name: a grant to them, to their address, to their team within its scope or to a room
// they sit in. Empty when none does. Link and public grants open the item through its link only.
QString standInHeldGrant(Store& store, const QString& type, const QString& id, const QString& userId);

// The people the live grants on an item name, each once (link and public grants name nobody).
QStringList standInGrantees(Store& store, const QString& type, const QString& id);

} // namespace tolvik::devbackend
