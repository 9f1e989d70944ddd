#pragma once

#include "utils/json/json.h"

#include <QString>

namespace tolvik {

// A proposed change to an entity, kept apart from it until it is filed: its id
// and the entity as the draft would make it, in wire form (a missing key is
// unchanged, a null one cleared).
struct EntityDraft
{
    QString id;
    Json snapshot = Json::object();
};

} // namespace tolvik
