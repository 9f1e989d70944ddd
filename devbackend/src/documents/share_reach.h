#pragma once

#include <QString>
#include <QStringList>

namespace tolvik::devbackend {

class Store;

// The best permission ("view", "comment", "edit", "manage") the live grants on an item give a
// person by name: a grant to them, to their address, to their team within its scope or to a room
// they sit in. Empty when none does. Link and public grants open the item through its link only.
QString standInHeldGrant(Store& store, const QString& type, const QString& id, const QString& userId);

// The people the live grants on an item name, each once (link and public grants name nobody).
QStringList standInGrantees(Store& store, const QString& type, const QString& id);

} // namespace tolvik::devbackend
