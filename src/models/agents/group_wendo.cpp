#include "models/agents/group_wendo.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<GroupWendo> GroupWendo::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> actorId = JsonRead::text(value, "actor_id");
    if (!actorId)
        return std::nullopt;
    GroupWendo wendo;
    wendo.actorId = *actorId;
    wendo.name = JsonRead::text(value, "name").value_or(QString());
    if (std::optional<QString> brief = JsonRead::text(value, "brief"); brief && !brief->isEmpty())
        wendo.brief = std::move(brief);
    wendo.canConfigure = JsonRead::boolean(value, "can_configure").value_or(false);
    return wendo;
}

Json GroupWendo::toJson() const
{
    Json json = Json::object();
    json["actor_id"] = actorId.toStdString();
    json["name"] = name.toStdString();
    if (brief)
        json["brief"] = brief->toStdString();
    json["can_configure"] = canConfigure;
    return json;
}

GroupWendoInfo GroupWendoInfo::fromJson(const Json& value)
{
    GroupWendoInfo info;
    if (!value.is_object())
        return info;
    if (const Json* wendo = JsonRead::field(value, "wendo"))
        info.wendo = GroupWendo::fromJson(*wendo);
    info.canAddWendo = JsonRead::boolean(value, "can_add_wendo").value_or(false);
    return info;
}

Json GroupWendoInfo::toJson() const
{
    Json json = Json::object();
    if (wendo)
        json["wendo"] = wendo->toJson();
    json["can_add_wendo"] = canAddWendo;
    return json;
}

} // namespace tolvik
