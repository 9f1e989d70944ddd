#include "models/teams/team_member.h"

#include "models/common/optional_map_values.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <limits>

namespace tolvik {

TeamMember::TeamMember() = default;
TeamMember::TeamMember(const TeamMember&) = default;
TeamMember::TeamMember(TeamMember&&) noexcept = default;
TeamMember& TeamMember::operator=(const TeamMember&) = default;
TeamMember& TeamMember::operator=(TeamMember&&) noexcept = default;
TeamMember::~TeamMember() = default;

namespace {

// The top-level value of `key`, else the same key of the profile object.
const Json* teamMemberProfileField(const Json& json, const Json* profile, const char* key)
{
    const auto top = json.find(key);
    if (top != json.end() && !top->is_null())
        return &*top;
    if (profile) {
        const auto nested = profile->find(key);
        if (nested != profile->end() && !nested->is_null())
            return &*nested;
    }
    return nullptr;
}

} // namespace

TeamMember TeamMember::fromJson(const Json& json)
{
    namespace r = team_json;
    if (!json.is_object())
        throw TeamFormatError("a member must be a JSON object");
    const Json* profile = nullptr;
    if (const auto it = json.find("profiles"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            throw TeamFormatError("profiles: expected an object");
        profile = &*it;
    }
    TeamMember member;
    member.id = r::requiredText(json, "id");
    member.teamId = r::requiredText(json, "team_id");
    member.userId = r::requiredText(json, "user_id");
    member.role = teamMemberRoleFromString(r::optionalText(json, "role"));
    member.title = r::optionalText(json, "title");
    member.joinedAt = r::requiredTime(json, "joined_at");
    member.tags = r::strictTextList(json, "tags");
    member.contactMode = r::optionalText(json, "contact_mode").value_or(QStringLiteral("agent_only"));
    // The profile fields are read from whichever object holds them.
    const Json holder = [&] {
        Json picked = Json::object();
        for (const char* key : {"display_name", "avatar_url", "skills"}) {
            if (const Json* value = teamMemberProfileField(json, profile, key))
                picked[key] = *value;
        }
        return picked;
    }();
    member.displayName = r::optionalText(holder, "display_name");
    member.avatarUrl = r::optionalText(holder, "avatar_url");
    member.skills = r::strictTextList(holder, "skills");
    member.roleArchetype = roleArchetypeFromString(r::optionalText(json, "role_archetype"));
    member.badges = r::strictTextList(json, "badges");
    if (const auto it = json.find("contribution_score"); it != json.end() && !it->is_null()) {
        if (!it->is_number_integer())
            throw TeamFormatError("contribution_score: expected an integer");
        // Past qint64 the conversion would wrap round to a negative score.
        if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw TeamFormatError("contribution_score: number out of range");
        member.contributionScore = it->get<qint64>();
    }
    const auto history = json.find("history_visible_from");
    member.historyVisibleFrom = parseHistoryVisibleFrom(history == json.end() ? Json() : *history);
    return member;
}

Json TeamMember::toJson() const
{
    using team_json::textListJson;
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["team_id"] = teamId.toStdString();
    json["user_id"] = userId.toStdString();
    json["role"] = teamMemberRoleWire(role).toStdString();
    json["title"] = optionalTextValue(title);
    json["joined_at"] = joinedAt.toIsoText().toStdString();
    json["tags"] = textListJson(tags);
    json["contact_mode"] = contactMode.toStdString();
    json["display_name"] = optionalTextValue(displayName);
    json["avatar_url"] = optionalTextValue(avatarUrl);
    json["skills"] = textListJson(skills);
    if (roleArchetype)
        json["role_archetype"] = roleArchetypeWire(*roleArchetype).toStdString();
    json["badges"] = textListJson(badges);
    json["contribution_score"] = contributionScore;
    json["history_visible_from"] = historyVisibleFrom ? Json(formatWireTime(*historyVisibleFrom).toStdString()) : Json();
    return json;
}

TeamMember TeamMember::copyWith(TeamMemberRole newRole, std::optional<QString> newTeamId) const
{
    TeamMember copy = *this;
    copy.role = newRole;
    if (newTeamId)
        copy.teamId = std::move(*newTeamId);
    return copy;
}

std::optional<Instant> parseHistoryVisibleFrom(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = qStringFromUtf8(value.get_ref<const std::string&>());
    const QString normalised = text.trimmed().toLower();
    if (normalised.isEmpty() || normalised == QLatin1String("-infinity"))
        return std::nullopt;
    try {
        return TeamTime::parse(text).instant;
    } catch (const TeamFormatError&) {
        return std::nullopt;
    }
}

} // namespace tolvik

template class QList<tolvik::TeamMember>;
