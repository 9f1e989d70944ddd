#include "providers/people/people_directory.h"

#include "models/teams/ordered_groups.h"

namespace tolvik {

bool isNewMember(const TeamMember& member, Instant now)
{
    return member.joinedAt.instant.micros() >= now.micros() - kNewMemberSeconds * 1000000;
}

QList<TeamMember> membersFor(PeopleFilter filter, const QList<TeamMember>& members, Instant now)
{
    QList<TeamMember> out;
    for (const TeamMember& member : members) {
        bool shown = true;
        switch (filter) {
        case PeopleFilter::admins:
            shown = member.role == TeamMemberRole::owner || member.role == TeamMemberRole::admin;
            break;
        case PeopleFilter::guests:
            shown = member.role == TeamMemberRole::guest;
            break;
        case PeopleFilter::newMembers:
            shown = isNewMember(member, now);
            break;
        case PeopleFilter::everyone:
        case PeopleFilter::invited:
        case PeopleFilter::requests:
            break;
        }
        if (shown)
            out.append(member);
    }
    return out;
}

QHash<QString, QStringList> groupNamesByPerson(const QList<Team>& groups,
                                               const QMap<QString, QList<TeamMember>>& rosters)
{
    QList<Team> sorted = groups;
    sortGroupsByName(sorted);
    QHash<QString, QStringList> out;
    for (const Team& group : sorted) {
        const auto roster = rosters.constFind(group.id);
        if (roster == rosters.cend())
            continue;
        for (const TeamMember& member : *roster)
            out[member.userId].append(group.name);
    }
    return out;
}

} // namespace tolvik
