#include "models/teams/group_records.h"

#include "models/teams/team_json_read.h"
#include "utils/json/json_read.h"

namespace tolvik {

GroupSummary GroupSummary::fromJson(const Json& json)
{
    if (!json.is_object())
        throw TeamFormatError("a group must be a JSON object");
    GroupSummary group;
    group.id = team_json::requiredText(json, "id");
    group.name = JsonRead::text(json, "name").value_or(QString());
    group.raw = json;
    return group;
}

GroupMemberEffect GroupMemberEffect::fromJson(const Json& json)
{
    GroupMemberEffect effect;
    effect.userId = JsonRead::text(json, "user_id").value_or(QString());
    effect.groupId = JsonRead::text(json, "group_id").value_or(QString());
    effect.groupName = JsonRead::text(json, "group_name").value_or(QString());
    const QString change = JsonRead::text(json, "change").value_or(QString());
    if (change == QLatin1String("left"))
        effect.change = GroupMemberChangeKind::left;
    else if (change == QLatin1String("kept"))
        effect.change = GroupMemberChangeKind::kept;
    effect.through = JsonRead::stringList(json, "through");
    return effect;
}

} // namespace tolvik
