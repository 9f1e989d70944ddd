#include "models/stages/stage_group.h"

#include "models/stages/stage_json.h"
#include "utils/json/json.h"

namespace tolvik {

Json StageDefinition::toJson() const
{
    return Json{{"key", key.toStdString()}, {"name", name.toStdString()}};
}

QString StageGroup::stageName(const QString& stageKey) const
{
    for (const StageDefinition& stage : stages) {
        if (stage.key == stageKey)
            return stage.name;
    }
    return stageKey;
}

StageGroup StageGroup::fromJson(const Json& value)
{
    StageGroup group;
    if (!value.is_object())
        return group;
    group.id = stage_json::text(value, "id");
    group.teamId = stage_json::text(value, "team_id");
    group.key = stage_json::text(value, "key");
    group.name = stage_json::text(value, "name");
    if (group.name.isEmpty())
        group.name = group.key;
    group.appliesTo = stage_json::texts(value, "applies_to");
    if (const auto stages = value.find("stages"); stages != value.end() && stages->is_array()) {
        group.stages.reserve(qsizetype(stages->size()));
        for (const Json& stage : *stages) {
            if (!stage.is_object())
                continue;
            StageDefinition definition{stage_json::text(stage, "key"), stage_json::text(stage, "name")};
            if (definition.key.isEmpty())
                continue;
            if (definition.name.isEmpty())
                definition.name = definition.key;
            group.stages.append(std::move(definition));
        }
    }
    group.terminalStages = stage_json::texts(value, "terminal_stages");
    group.isSystem = stage_json::flag(value, "is_system");
    return group;
}

Json StageGroup::toJson() const
{
    Json stagesJson = Json::array();
    for (const StageDefinition& stage : stages)
        stagesJson.push_back(stage.toJson());
    return Json{{"id", id.toStdString()},
                {"team_id", teamId.toStdString()},
                {"key", key.toStdString()},
                {"name", name.toStdString()},
                {"applies_to", stage_json::textsJson(appliesTo)},
                {"stages", std::move(stagesJson)},
                {"terminal_stages", stage_json::textsJson(terminalStages)},
                {"is_system", isSystem}};
}

} // namespace tolvik
