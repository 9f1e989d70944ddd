#include "models/common/access_preview.h"

#include "utils/json/json_read.h"

namespace tolvik {

AccessPreview AccessPreview::fromJson(const Json& json)
{
    AccessPreview preview;
    preview.actorsGainingAccess = JsonRead::stringList(json, "actors_gaining_access");
    preview.actorsLosingAccess = JsonRead::stringList(json, "actors_losing_access");
    preview.messagesBecomingVisible = JsonRead::integer(json, "messages_becoming_visible").value_or(0);
    preview.unpinnedMessageIds = JsonRead::stringList(json, "unpinned_message_ids");
    preview.requiresConfirmation = JsonRead::boolean(json, "requires_confirmation");
    if (json.is_object())
        preview.raw = json;
    return preview;
}

bool AccessPreview::disclosesToAnyone() const
{
    return requiresConfirmation.value_or(!actorsGainingAccess.isEmpty());
}

AccessPreview AccessPreview::asPlacement() const
{
    AccessPreview placement = *this;
    placement.actorsLosingAccess.clear();
    placement.unpinnedMessageIds.clear();
    return placement;
}

} // namespace tolvik
