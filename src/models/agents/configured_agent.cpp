#include "models/agents/configured_agent.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

ConfiguredAgent::ConfiguredAgent() = default;
ConfiguredAgent::ConfiguredAgent(const ConfiguredAgent&) = default;
ConfiguredAgent::ConfiguredAgent(ConfiguredAgent&&) noexcept = default;
ConfiguredAgent& ConfiguredAgent::operator=(const ConfiguredAgent&) = default;
ConfiguredAgent& ConfiguredAgent::operator=(ConfiguredAgent&&) noexcept = default;
ConfiguredAgent::~ConfiguredAgent() = default;

namespace {

QStringList configuredAgentStringList(const Json& json, std::string_view key)
{
    return JsonRead::stringList(json, key);
}

std::optional<QString> configuredAgentModel(const Json& json)
{
    std::optional<QString> model = JsonRead::text(json, "model");
    if (model && model->isEmpty())
        return std::nullopt;
    return model;
}

// The brief as the list and reply forms spread it over five keys.
DocumentText configuredAgentBrief(const Json& json)
{
    DocumentText brief;
    brief.documentId = JsonRead::text(json, "brief_document_id");
    brief.title = JsonRead::text(json, "brief_title");
    brief.content = JsonRead::text(json, "brief");
    brief.contentSha256 = JsonRead::text(json, "brief_content_sha256");
    brief.trashed = record_json::trueOnly(json, "brief_trashed");
    return brief;
}

// A cache text that is text or null; any other value fails the read.
std::optional<QString> configuredAgentCachedText(const Json& json, std::string_view key)
{
    return record_json::optionalText(json, key, "ConfiguredAgent");
}

} // namespace

QString wireValue(ConfiguredAgentKind kind)
{
    return kind == ConfiguredAgentKind::workspace ? QStringLiteral("workspace") : QStringLiteral("personal");
}

ConfiguredAgentKind parseConfiguredAgentKind(const Json& value)
{
    return value.is_string() && value.get_ref<const std::string&>() == "workspace" ? ConfiguredAgentKind::workspace
                                                                                     : ConfiguredAgentKind::personal;
}

std::optional<ConfiguredAgent> ConfiguredAgent::fromListItem(const Json& item)
{
    const std::optional<QString> actorId = JsonRead::text(item, "actor_id");
    if (!actorId || actorId->isEmpty() || record_json::trueOnly(item, "is_default"))
        return std::nullopt;
    ConfiguredAgent agent;
    agent.actorId = *actorId;
    const Json* kind = JsonRead::field(item, "kind");
    agent.kind = kind ? parseConfiguredAgentKind(*kind) : ConfiguredAgentKind::personal;
    if (agent.kind == ConfiguredAgentKind::workspace)
        agent.workspaceId = JsonRead::text(item, "team_id");
    agent.name = JsonRead::text(item, "display_name").value_or(QString());
    agent.brief = configuredAgentBrief(item);
    agent.briefCanEdit = record_json::trueOnly(item, "brief_can_edit");
    agent.canEdit = record_json::trueOnly(item, "can_edit");
    agent.seatTeamIds = configuredAgentStringList(item, "seat_team_ids");
    agent.skillTags = configuredAgentStringList(item, "skill_tags");
    agent.model = configuredAgentModel(item);
    return agent;
}

ConfiguredAgent ConfiguredAgent::fromJson(const Json& json)
{
    record_json::requireObject(json);
    ConfiguredAgent agent;
    agent.actorId = configuredAgentCachedText(json, "actor_id").value_or(QString());
    agent.name = configuredAgentCachedText(json, "name").value_or(QString());
    const Json* kind = JsonRead::field(json, "kind");
    agent.kind = kind ? parseConfiguredAgentKind(*kind) : ConfiguredAgentKind::personal;
    if (const Json* brief = JsonRead::object(json, "brief"))
        agent.brief = DocumentText::fromJson(*brief);
    else
        agent.brief.content = QString(QLatin1String(""));
    agent.briefCanEdit = JsonRead::boolean(json, "brief_can_edit") != false;
    agent.seatTeamIds = configuredAgentStringList(json, "seat_team_ids");
    agent.workspaceId = configuredAgentCachedText(json, "workspace_id");
    agent.canEdit = JsonRead::boolean(json, "can_edit") != false;
    agent.model = configuredAgentModel(json);
    agent.skillTags = configuredAgentStringList(json, "skill_tags");
    return agent;
}

Json ConfiguredAgent::toJson() const
{
    using record_json::textOrNull;
    return Json{{"actor_id", actorId},
                {"name", name},
                {"kind", wireValue(kind)},
                {"brief", brief.toJson()},
                {"brief_can_edit", briefCanEdit},
                {"seat_team_ids", record_json::textList(seatTeamIds)},
                {"workspace_id", textOrNull(workspaceId)},
                {"can_edit", canEdit},
                {"model", textOrNull(model)},
                {"skill_tags", record_json::textList(skillTags)}};
}

ConfiguredAgent ConfiguredAgent::copyWith(const Changes& changes) const
{
    ConfiguredAgent copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.brief)
        copy.brief = *changes.brief;
    if (changes.model)
        copy.model = changes.model->isEmpty() ? std::nullopt : changes.model;
    if (changes.seatTeamIds)
        copy.seatTeamIds = *changes.seatTeamIds;
    if (changes.skillTags)
        copy.skillTags = *changes.skillTags;
    return copy;
}

ConfiguredAgent ConfiguredAgent::applying(const ConfiguredAgentPatch& patch) const
{
    return copyWith(Changes{patch.displayName, std::nullopt, patch.model, patch.seatTeamIds, patch.skillTags});
}

const ConfiguredAgentPatch& ConfiguredAgentPatch::empty()
{
    static const ConfiguredAgentPatch none;
    return none;
}

bool ConfiguredAgentPatch::isEmpty() const
{
    return !displayName && !seatTeamIds && !model && !skillTags;
}

Json ConfiguredAgentPatch::toBody() const
{
    Json body = Json::object();
    if (displayName)
        body["display_name"] = *displayName;
    if (seatTeamIds)
        body["seat_team_ids"] = record_json::textList(*seatTeamIds);
    if (model)
        body["model"] = *model;
    if (skillTags)
        body["skill_tags"] = record_json::textList(*skillTags);
    return body;
}

ConfiguredAgentPatch ConfiguredAgentPatch::merge(const std::optional<ConfiguredAgentPatch>& later) const
{
    if (!later)
        return *this;
    ConfiguredAgentPatch merged = *this;
    if (later->displayName)
        merged.displayName = later->displayName;
    if (later->seatTeamIds)
        merged.seatTeamIds = later->seatTeamIds;
    if (later->model)
        merged.model = later->model;
    if (later->skillTags)
        merged.skillTags = later->skillTags;
    return merged;
}

ConfiguredAgentChange ConfiguredAgentChange::fromOutput(const Json& reply, const std::optional<QString>& workspaceId)
{
    const Json body = reply.is_object() ? reply : Json::object();
    ConfiguredAgentChange change;
    ConfiguredAgent& agent = change.agent;
    const Json* kind = JsonRead::field(body, "kind");
    agent.kind = kind ? parseConfiguredAgentKind(*kind) : ConfiguredAgentKind::personal;
    agent.actorId = JsonRead::text(body, "actor_id").value_or(QString());
    agent.name = JsonRead::text(body, "display_name").value_or(QString());
    agent.brief = configuredAgentBrief(body);
    agent.seatTeamIds = configuredAgentStringList(body, "seat_team_ids");
    agent.model = configuredAgentModel(body);
    agent.skillTags = configuredAgentStringList(body, "skill_tags");
    if (agent.kind == ConfiguredAgentKind::workspace)
        agent.workspaceId = workspaceId;
    agent.briefCanEdit = true;
    agent.canEdit = true;
    change.moreRooms = record_json::trueOnly(body, "more_rooms");
    change.briefIncluded = JsonRead::boolean(body, "brief_included") != false;
    return change;
}

} // namespace tolvik
