#include "models/teams/workspace_settings_records.h"

#include "utils/json/json_read.h"

namespace tolvik {

WorkspaceAiLimit WorkspaceAiLimit::fromJson(const Json& json)
{
    WorkspaceAiLimit limit;
    limit.workspaceId = JsonRead::text(json, "workspace_id").value_or(JsonRead::text(json, "id").value_or(QString()));
    limit.spentInr = JsonRead::number(json, "spent_inr");
    limit.capInr = JsonRead::number(json, "cap_inr");
    limit.ceilingInr = JsonRead::number(json, "ceiling_inr");
    limit.limitInr = JsonRead::number(json, "limit_inr");
    limit.ceilingBinds = JsonRead::boolean(json, "ceiling_binds").value_or(false);
    limit.tripped = JsonRead::boolean(json, "tripped").value_or(false);
    if (json.is_object())
        limit.raw = json;
    return limit;
}

TranscriptWords TranscriptWords::fromJson(const Json& json)
{
    TranscriptWords words;
    words.words = JsonRead::stringList(json, "words");
    words.automatic = JsonRead::stringList(json, "automatic");
    words.maxWords = JsonRead::integer(json, "max_words").value_or(80);
    return words;
}

} // namespace tolvik
