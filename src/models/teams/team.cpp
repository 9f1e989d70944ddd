#include "models/teams/team.h"

#include "models/common/optional_map_values.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHash>

#include <tuple>

namespace tolvik {

Team::Team() = default;
Team::Team(const Team&) = default;
Team::Team(Team&&) noexcept = default;
Team& Team::operator=(const Team&) = default;
Team& Team::operator=(Team&&) noexcept = default;
Team::~Team() = default;

namespace {

auto teamEqualityFields(const Team& t)
{
    return std::tie(t.id, t.name, t.description, t.avatarUrl, t.teamType, t.isActive, t.updatedAt, t.serverUrl,
                    t.serverStatus, t.aiCharacterName, t.machineId, t.serverCredits, t.missionDocId, t.projectName,
                    t.buildChannel, t.modules, t.shareHistoryWithNewMembers, t.chatRoomId, t.isWorkspace, t.groupKind,
                    t.parentTeamId);
}

} // namespace

Team Team::fromJson(const Json& json)
{
    namespace r = team_json;
    if (!json.is_object())
        throw TeamFormatError("a team must be a JSON object");
    Team team;
    team.id = r::requiredText(json, "id");
    team.name = r::requiredText(json, "name");
    team.description = r::optionalText(json, "description");
    team.avatarUrl = r::optionalText(json, "avatar_url");
    team.teamType = teamTypeFromString(r::optionalText(json, "team_type"));
    team.isActive = r::optionalBool(json, "is_active").value_or(true);
    team.createdBy = r::requiredText(json, "created_by");
    team.createdAt = r::requiredTime(json, "created_at");
    team.updatedAt = r::requiredTime(json, "updated_at");
    team.serverUrl = r::optionalText(json, "server_url");
    team.aiModelProvider = r::optionalText(json, "ai_model_provider");
    team.aiModelName = r::optionalText(json, "ai_model_name");
    team.aiCharacterName = r::optionalText(json, "ai_character_name");
    team.aiCharacterPrompt = r::optionalText(json, "ai_character_prompt");
    team.aiCharacterAvatarUrl = r::optionalText(json, "ai_character_avatar_url");
    team.serverStatus = r::optionalText(json, "server_status").value_or(QStringLiteral("unconfigured"));
    team.machineId = r::optionalText(json, "machine_id");
    team.flyAppName = r::optionalText(json, "fly_app_name");
    team.machineRegion = r::optionalText(json, "machine_region");
    if (const Json* credits = JsonRead::field(json, "server_credits")) {
        const std::optional<qint64> value = JsonRead::truncatedInteger(*credits);
        if (!value)
            throw TeamFormatError("server_credits: expected a number");
        team.serverCredits = *value;
    }
    team.missionDocId = r::optionalText(json, "mission_doc_id");
    team.projectName = r::optionalText(json, "project_name");
    team.buildChannel = r::optionalText(json, "build_channel");
    team.modules = JsonRead::stringList(json, "modules");
    team.shareHistoryWithNewMembers = r::optionalBool(json, "share_history_with_new_members").value_or(true);
    team.chatRoomId = r::optionalText(json, "chat_room_id");
    team.groupKind = r::optionalText(json, "group_kind");
    team.parentTeamId = r::optionalText(json, "parent_team_id");
    team.isWorkspace = r::optionalBool(json, "is_workspace");
    // A record that names its parent key tells whether it is a workspace even
    // without the flag; one without either key leaves it unknown.
    if (!team.isWorkspace && json.contains("parent_team_id"))
        team.isWorkspace = !team.parentTeamId.has_value();
    return team;
}

Json Team::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["description"] = optionalTextValue(description);
    json["avatar_url"] = optionalTextValue(avatarUrl);
    json["team_type"] = teamTypeWire(teamType).toStdString();
    json["is_active"] = isActive;
    json["created_by"] = createdBy.toStdString();
    json["created_at"] = createdAt.toIsoText().toStdString();
    json["updated_at"] = updatedAt.toIsoText().toStdString();
    json["server_url"] = optionalTextValue(serverUrl);
    json["ai_model_provider"] = optionalTextValue(aiModelProvider);
    json["ai_model_name"] = optionalTextValue(aiModelName);
    json["ai_character_name"] = optionalTextValue(aiCharacterName);
    json["ai_character_prompt"] = optionalTextValue(aiCharacterPrompt);
    json["ai_character_avatar_url"] = optionalTextValue(aiCharacterAvatarUrl);
    json["server_status"] = serverStatus.toStdString();
    json["machine_id"] = optionalTextValue(machineId);
    json["fly_app_name"] = optionalTextValue(flyAppName);
    json["machine_region"] = optionalTextValue(machineRegion);
    json["server_credits"] = serverCredits;
    json["mission_doc_id"] = optionalTextValue(missionDocId);
    json["project_name"] = optionalTextValue(projectName);
    json["build_channel"] = optionalTextValue(buildChannel);
    json["modules"] = team_json::textListJson(modules);
    json["share_history_with_new_members"] = shareHistoryWithNewMembers;
    json["chat_room_id"] = optionalTextValue(chatRoomId);
    json["is_workspace"] = isWorkspace ? Json(*isWorkspace) : Json();
    json["group_kind"] = optionalTextValue(groupKind);
    if (parentTeamId)
        json["parent_team_id"] = parentTeamId->toStdString();
    return json;
}

Team Team::copyWith(std::optional<QString> newBuildChannel, std::optional<QStringList> newModules,
                    std::optional<bool> newShareHistoryWithNewMembers) const
{
    Team copy = *this;
    if (newBuildChannel)
        copy.buildChannel = std::move(newBuildChannel);
    if (newModules)
        copy.modules = std::move(*newModules);
    if (newShareHistoryWithNewMembers)
        copy.shareHistoryWithNewMembers = *newShareHistoryWithNewMembers;
    return copy;
}

bool Team::isPersonalHomeOf(const std::optional<QString>& userId) const
{
    return teamType == TeamType::personal && userId && !userId->isEmpty() && createdBy == *userId;
}

std::optional<QString> Team::aiModelProviderChoice() const
{
    if (!aiModelProvider)
        return std::nullopt;
    const QString normalised = aiModelProvider->trimmed().toLower();
    if (normalised.isEmpty() || normalised == QLatin1String("gemini"))
        return std::nullopt;
    return normalised;
}

bool Team::operator==(const Team& other) const
{
    return teamEqualityFields(*this) == teamEqualityFields(other);
}

size_t qHash(const Team& team, size_t seed)
{
    return qHashMulti(seed, team.id, team.name, team.updatedAt.instant.micros(), team.serverStatus, team.serverCredits,
                      team.modules.join(QLatin1Char('\n')));
}

} // namespace tolvik

template class QList<tolvik::Team>;
