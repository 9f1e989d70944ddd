#include "models/contacts/player_profile.h"

#include "models/contacts/record_fields.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <stdexcept>
#include <string>

namespace tolvik {

namespace {

Json playerProfileOptionalJson(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

const Json& playerProfileList(const Json& json, const char* key)
{
    static const Json empty = Json::array();
    const Json* list = JsonRead::field(json, key);
    return list && list->is_array() ? *list : empty;
}

QList<PlayerSkill> playerProfileFlatSkills(const Json& json, const char* key, PlayerType type)
{
    QList<PlayerSkill> skills;
    for (const Json& entry : playerProfileList(json, key)) {
        if (!entry.is_object())
            throw std::invalid_argument(std::string("PlayerProfile: an entry of \"") + key + "\" is not an object");
        skills.append(PlayerSkill::fromJson(entry, type));
    }
    return skills;
}

} // namespace

QString playerTypeName(PlayerType type)
{
    return type == PlayerType::ai ? QStringLiteral("ai") : QStringLiteral("human");
}

QString verificationTierName(VerificationTier tier)
{
    switch (tier) {
    case VerificationTier::basic:
        return QStringLiteral("basic");
    case VerificationTier::verified:
        return QStringLiteral("verified");
    case VerificationTier::trusted:
        return QStringLiteral("trusted");
    case VerificationTier::unverified:
        break;
    }
    return QStringLiteral("unverified");
}

QString verificationTierLabel(VerificationTier tier)
{
    QString name = verificationTierName(tier);
    name[0] = name[0].toUpper();
    return name;
}

VerificationTier verificationTierFromString(const std::optional<QString>& text)
{
    for (const VerificationTier tier : {VerificationTier::unverified, VerificationTier::basic,
                                        VerificationTier::verified, VerificationTier::trusted}) {
        if (text && *text == verificationTierName(tier))
            return tier;
    }
    return VerificationTier::unverified;
}

PlayerSkill PlayerSkill::fromJson(const Json& json, PlayerType type)
{
    PlayerSkill skill;
    skill.skillName = requiredRecordText(json, "skill_name", "PlayerSkill");
    skill.skillXp = JsonRead::truncatedInteger(json, "skill_xp").value_or(0);
    skill.type = type;
    return skill;
}

Json PlayerSkill::toJson() const
{
    Json json = Json::object();
    json["skill_name"] = skillName.toStdString();
    json["skill_xp"] = skillXp;
    json["player_type"] = playerTypeName(type).toStdString();
    return json;
}

ProfileTeam ProfileTeam::fromJson(const Json& json)
{
    ProfileTeam team;
    team.id = requiredRecordText(json, "id", "ProfileTeam");
    team.name = requiredRecordText(json, "name", "ProfileTeam");
    team.avatarUrl = optionalRecordText(json, "avatar_url", "ProfileTeam");
    team.teamType = optionalRecordText(json, "team_type", "ProfileTeam").value_or(QStringLiteral("other"));
    team.role = optionalRecordText(json, "role", "ProfileTeam").value_or(QStringLiteral("member"));
    team.memberCount = JsonRead::truncatedInteger(json, "member_count").value_or(0);
    return team;
}

Json ProfileTeam::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["avatar_url"] = playerProfileOptionalJson(avatarUrl);
    json["team_type"] = teamType.toStdString();
    json["role"] = role.toStdString();
    json["member_count"] = memberCount;
    return json;
}

bool ProfileTeam::operator==(const ProfileTeam& other) const
{
    return id == other.id && name == other.name && teamType == other.teamType && role == other.role
           && memberCount == other.memberCount;
}

PlayerProfile PlayerProfile::fromPersonProfile(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("PlayerProfile: not an object");
    PlayerProfile profile;
    profile._userId = requiredRecordText(json, "id", "PlayerProfile");
    profile._displayName = optionalRecordText(json, "display_name", "PlayerProfile");
    profile._avatarUrl = optionalRecordText(json, "avatar_url", "PlayerProfile");
    for (const Json& entry : playerProfileList(json, "skills")) {
        if (entry.is_string())
            profile._humanSkills.append(PlayerSkill{QString::fromStdString(entry.get<std::string>()), 0,
                                                    PlayerType::human});
    }
    if (const Json* stats = JsonRead::object(json, "stats")) {
        profile._commendationCount = JsonRead::truncatedInteger(*stats, "commendation_count").value_or(0);
        profile._avgRating = JsonRead::number(*stats, "average_rating").value_or(0);
        profile._taskCount = JsonRead::truncatedInteger(*stats, "quests_completed").value_or(0);
    }
    for (const Json& entry : playerProfileList(json, "shared_teams")) {
        if (entry.is_object())
            profile._teams.append(ProfileTeam::fromJson(entry));
    }
    profile._basic = JsonRead::text(json, "visibility") == QStringLiteral("basic");
    profile._json = std::make_shared<const Json>(profile.flatForm());
    return profile;
}

PlayerProfile PlayerProfile::fromRpcResponse(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("PlayerProfile: not an object");
    PlayerProfile profile;
    profile._userId = requiredRecordText(json, "user_id", "PlayerProfile");
    profile._displayName = optionalRecordText(json, "display_name", "PlayerProfile");
    profile._avatarUrl = optionalRecordText(json, "avatar_url", "PlayerProfile");
    profile._humanSkills = playerProfileFlatSkills(json, "human_skills", PlayerType::human);
    profile._aiSkills = playerProfileFlatSkills(json, "ai_skills", PlayerType::ai);
    profile._commendationCount = JsonRead::truncatedInteger(json, "commendation_count").value_or(0);
    profile._avgRating = JsonRead::number(json, "avg_rating").value_or(0);
    profile._taskCount = JsonRead::truncatedInteger(json, "task_count").value_or(0);
    profile._tier = verificationTierFromString(JsonRead::text(json, "verification_tier"));
    for (const Json& entry : playerProfileList(json, "teams")) {
        if (!entry.is_object())
            throw std::invalid_argument("PlayerProfile: an entry of \"teams\" is not an object");
        profile._teams.append(ProfileTeam::fromJson(entry));
    }
    profile._basic = JsonRead::text(json, "visibility") == QStringLiteral("basic");
    profile._json = std::make_shared<const Json>(json);
    return profile;
}

Json PlayerProfile::flatForm() const
{
    Json json = Json::object();
    json["user_id"] = _userId.toStdString();
    json["display_name"] = playerProfileOptionalJson(_displayName);
    json["avatar_url"] = playerProfileOptionalJson(_avatarUrl);
    Json human = Json::array();
    for (const PlayerSkill& skill : _humanSkills)
        human.push_back(skill.toJson());
    json["human_skills"] = std::move(human);
    Json ai = Json::array();
    for (const PlayerSkill& skill : _aiSkills)
        ai.push_back(skill.toJson());
    json["ai_skills"] = std::move(ai);
    json["commendation_count"] = _commendationCount;
    json["avg_rating"] = _avgRating;
    json["task_count"] = _taskCount;
    json["verification_tier"] = verificationTierName(_tier).toStdString();
    Json teams = Json::array();
    for (const ProfileTeam& team : _teams)
        teams.push_back(team.toJson());
    json["teams"] = std::move(teams);
    json["visibility"] = _basic ? "basic" : "full";
    return json;
}

Json PlayerProfile::toJson() const
{
    return _json ? *_json : flatForm();
}

bool PlayerProfile::operator==(const PlayerProfile& other) const
{
    return _userId == other._userId && _humanSkills == other._humanSkills && _aiSkills == other._aiSkills
           && _commendationCount == other._commendationCount && _avgRating == other._avgRating
           && _taskCount == other._taskCount && _tier == other._tier && _teams == other._teams
           && _basic == other._basic;
}

} // namespace tolvik
