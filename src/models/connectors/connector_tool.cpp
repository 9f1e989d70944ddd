#include "models/connectors/connector_tool.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/json/json.h"

namespace tolvik {

ConnectorTool ConnectorTool::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    ConnectorTool tool;
    tool.name = rj::textForm(json, "name");
    tool.title = rj::textForm(json, "title");
    tool.description = rj::textForm(json, "description");
    const Json* kind = JsonRead::field(json, "kind");
    tool.isRead = kind && kind->is_string() && kind->get_ref<const std::string&>() == "read";
    const std::optional<QString> defaultText = JsonRead::text(json, "default");
    tool.defaultChoice = defaultText ? toolChoiceTryParse(*defaultText).value_or(ToolChoice::Ask) : ToolChoice::Ask;
    if (const std::optional<QString> settingText = JsonRead::text(json, "setting"))
        tool.setting = toolChoiceTryParse(*settingText);
    tool.waivable = rj::trueOnly(json, "waivable");
    tool.teamConfirm = rj::trueOnly(json, "team_confirm");
    return tool;
}

Json ConnectorTool::toJson() const
{
    Json json = Json::object();
    json["name"] = name.toStdString();
    json["title"] = title.toStdString();
    json["description"] = description.toStdString();
    json["kind"] = isRead ? "read" : "write";
    json["default"] = toolChoiceName(defaultChoice).toStdString();
    json["setting"] = setting ? Json(toolChoiceName(*setting).toStdString()) : Json(nullptr);
    json["waivable"] = waivable;
    json["team_confirm"] = teamConfirm;
    return json;
}

} // namespace tolvik
