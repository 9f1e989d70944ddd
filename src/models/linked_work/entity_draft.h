#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

// A proposed change to an entity, kept apart from it until it is filed: its id
// and the entity as the draft would make it, in wire form (a missing key is
// unchanged, a null one cleared).
struct EntityDraft
{
    QString id;
    Json snapshot = Json::object();
    QString entityId; // "TASK_" + the task's id
    QString state = QStringLiteral("draft"); // "draft" while it is still being proposed

    bool isOpen() const { return state == QLatin1String("draft"); }
    // None unless "id" and "entity_id" are texts; a "snapshot" that is not an object reads as empty.
    static std::optional<EntityDraft> fromJson(const Json& json);
    bool operator==(const EntityDraft&) const = default;
};

} // namespace tolvik
