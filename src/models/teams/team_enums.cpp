#include "models/teams/team_enums.h"

#include <array>

namespace tolvik {

namespace {

struct TeamEnumEntry
{
    const char* wire;
    const char* display;
};

constexpr std::array<TeamEnumEntry, 6> kTeamTypeEntries{{{"personal", "Personal"},
                                                         {"company", "Company"},
                                                         {"family", "Family"},
                                                         {"friends", "Friends"},
                                                         {"community", "Community"},
                                                         {"other", "Other"}}};
constexpr std::array<TeamEnumEntry, 4> kTeamRoleEntries{
    {{"owner", "Owner"}, {"admin", "Admin"}, {"member", "Member"}, {"guest", "Guest"}}};
constexpr std::array<TeamEnumEntry, 5> kArchetypeEntries{{{"builder", "Builder"},
                                                          {"storyteller", "Storyteller"},
                                                          {"leader", "Leader"},
                                                          {"founder", "Founder"},
                                                          {"apprentice", "Apprentice"}}};

// Exact, case-sensitive match of a wire text; -1 when none.
template<size_t N>
int teamEnumIndexOf(const std::array<TeamEnumEntry, N>& entries, const std::optional<QString>& text)
{
    if (!text)
        return -1;
    for (size_t i = 0; i < N; ++i) {
        if (*text == QLatin1String(entries[i].wire))
            return int(i);
    }
    return -1;
}

} // namespace

QString teamTypeWire(TeamType type)
{
    return QLatin1String(kTeamTypeEntries[size_t(type)].wire);
}

QString teamTypeDisplayName(TeamType type)
{
    return QLatin1String(kTeamTypeEntries[size_t(type)].display);
}

TeamType teamTypeFromString(const std::optional<QString>& text)
{
    const int index = teamEnumIndexOf(kTeamTypeEntries, text);
    return index < 0 ? TeamType::other : TeamType(index);
}

QString teamMemberRoleWire(TeamMemberRole role)
{
    return QLatin1String(kTeamRoleEntries[size_t(role)].wire);
}

QString teamMemberRoleDisplayName(TeamMemberRole role)
{
    return QLatin1String(kTeamRoleEntries[size_t(role)].display);
}

TeamMemberRole teamMemberRoleFromString(const std::optional<QString>& text)
{
    const int index = teamEnumIndexOf(kTeamRoleEntries, text);
    return index < 0 ? TeamMemberRole::member : TeamMemberRole(index);
}

bool isManagingRoleText(const std::optional<QString>& role)
{
    return role && (*role == QLatin1String("owner") || *role == QLatin1String("admin"));
}

QString roleArchetypeWire(RoleArchetype archetype)
{
    return QLatin1String(kArchetypeEntries[size_t(archetype)].wire);
}

QString roleArchetypeDisplayName(RoleArchetype archetype)
{
    return QLatin1String(kArchetypeEntries[size_t(archetype)].display);
}

QString roleArchetypeIcon(RoleArchetype archetype)
{
    static constexpr std::array<const char*, 5> icons{"hammer", "book-open", "compass", "rocket", "sprout"};
    return QLatin1String(icons[size_t(archetype)]);
}

int roleArchetypeHue(RoleArchetype archetype)
{
    static constexpr std::array<int, 5> hues{210, 280, 30, 350, 130};
    return hues[size_t(archetype)];
}

std::optional<RoleArchetype> roleArchetypeFromString(const std::optional<QString>& text)
{
    const int index = teamEnumIndexOf(kArchetypeEntries, text);
    if (index < 0)
        return std::nullopt;
    return RoleArchetype(index);
}

} // namespace tolvik
