#pragma once

#include "models/teams/team_enums.h"
#include "models/teams/team_json_read.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One user's membership in one team.
struct TeamMember
{
    QString id; // the membership's own id
    QString teamId;
    QString userId;
    TeamMemberRole role = TeamMemberRole::member;
    std::optional<QString> title;
    TeamTime joinedAt;
    QStringList tags;
    QString contactMode = QStringLiteral("agent_only");
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    QStringList skills;
    std::optional<RoleArchetype> roleArchetype;
    QStringList badges;
    qint64 contributionScore = 0;
    // None: the member reads the team's whole history; else only what came after.
    std::optional<Instant> historyVisibleFrom;

    // Throws TeamFormatError. "display_name", "avatar_url" and "skills" fall
    // back to the nested "profiles" object when absent or null at the top.
    static TeamMember fromJson(const Json& json);
    // Flat (no "profiles").
    Json toJson() const;

    TeamMember copyWith(TeamMemberRole newRole, std::optional<QString> newTeamId = std::nullopt) const;

    bool operator==(const TeamMember&) const = default;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    TeamMember();
    TeamMember(const TeamMember&);
    TeamMember(TeamMember&&) noexcept;
    TeamMember& operator=(const TeamMember&);
    TeamMember& operator=(TeamMember&&) noexcept;
    ~TeamMember();
};

// A non-empty text other than "-infinity" (any case, blanks around) that
// parses as ISO-8601 gives that instant; anything else gives none.
std::optional<Instant> parseHistoryVisibleFrom(const Json& value);

} // namespace tolvik

// Lists of these are in many units; their members compile once, in team_member.cpp.
extern template class QList<tolvik::TeamMember>;
