#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// What kind of team a record is. An unknown wire text reads as `other`.
enum class TeamType { personal, company, family, friends, community, other };
QString teamTypeWire(TeamType type);
QString teamTypeDisplayName(TeamType type);
TeamType teamTypeFromString(const std::optional<QString>& text);

// A member's role. Compared by identity: owner and admin manage a workspace,
// guest is the outside member. An unknown wire text reads as `member`.
enum class TeamMemberRole { owner, admin, member, guest };
QString teamMemberRoleWire(TeamMemberRole role);
QString teamMemberRoleDisplayName(TeamMemberRole role);
TeamMemberRole teamMemberRoleFromString(const std::optional<QString>& text);
// "owner" or "admin" as plain role text (the roles map and invitations carry text).
bool isManagingRoleText(const std::optional<QString>& role);

// An optional label of a member's character in a team.
enum class RoleArchetype { builder, storyteller, leader, founder, apprentice };
QString roleArchetypeWire(RoleArchetype archetype);
QString roleArchetypeDisplayName(RoleArchetype archetype);
// A Lucide icon name and a hue in degrees; no screen shows them yet.
QString roleArchetypeIcon(RoleArchetype archetype);
int roleArchetypeHue(RoleArchetype archetype);
std::optional<RoleArchetype> roleArchetypeFromString(const std::optional<QString>& text);

} // namespace tolvik
