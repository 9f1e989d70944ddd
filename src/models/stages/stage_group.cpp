#include "models/stages/stage_group.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<StageGroup> StageGroup::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    StageGroup group;
    group.key = JsonRead::text(value, "key").value_or(QString());
    if (group.key.isEmpty())
        return std::nullopt;
    group.id = JsonRead::text(value, "id").value_or(QString());
    group.teamId = JsonRead::text(value, "team_id").value_or(QString());
    group.name = JsonRead::text(value, "name").value_or(group.key);
    group.appliesTo = JsonRead::stringList(value, "applies_to");
    for (const Json& stage : JsonRead::objectList(value, "stages")) {
        const std::optional<QString> key = JsonRead::text(stage, "key");
        if (!key)
            continue;
        group.stages.append({*key, JsonRead::text(stage, "name").value_or(*key)});
    }
    group.terminalStages = JsonRead::stringList(value, "terminal_stages");
    group.isSystem = JsonRead::boolean(value, "is_system").value_or(false);
    return group;
}

Json StageGroup::toJson() const
{
    Json stagesJson = Json::array();
    for (const StageDefinition& stage : stages)
        stagesJson.push_back(Json{{"key", stage.key.toStdString()}, {"name", stage.name.toStdString()}});
    Json applies = Json::array();
    for (const QString& kind : appliesTo)
        applies.push_back(kind.toStdString());
    Json terminal = Json::array();
    for (const QString& key : terminalStages)
        terminal.push_back(key.toStdString());
    return Json{{"id", id.toStdString()},         {"team_id", teamId.toStdString()},
                {"key", key.toStdString()},       {"name", name.toStdString()},
                {"applies_to", std::move(applies)}, {"stages", std::move(stagesJson)},
                {"terminal_stages", std::move(terminal)}, {"is_system", isSystem}};
}

} // namespace tolvik
