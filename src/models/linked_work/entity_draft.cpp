#include "models/linked_work/entity_draft.h"

#include "utils/json/json_read.h"

namespace tolvik {

std::optional<EntityDraft> EntityDraft::fromJson(const Json& json)
{
    const std::optional<QString> id = JsonRead::text(json, "id");
    const std::optional<QString> entityId = JsonRead::text(json, "entity_id");
    if (!id || !entityId)
        return std::nullopt;
    EntityDraft draft;
    draft.id = *id;
    draft.entityId = *entityId;
    draft.state = JsonRead::text(json, "state").value_or(QStringLiteral("draft"));
    const auto snapshot = json.find("snapshot");
    if (snapshot != json.end() && snapshot->is_object())
        draft.snapshot = *snapshot;
    return draft;
}

} // namespace tolvik
