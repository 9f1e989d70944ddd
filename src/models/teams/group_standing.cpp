#include "models/teams/group_standing.h"

#include "models/teams/ordered_groups.h"

#include <algorithm>

namespace tolvik {

GroupStandingMap groupStanding(const std::optional<GroupSummary>& summary)
{
    GroupStandingMap out;
    if (!summary)
        return out;
    for (const GroupPerson& person : summary->members) {
        GroupPersonStanding standing;
        for (const GroupBeneath& beneath : person.beneath) {
            if (person.heldBeneath)
                standing.via << beneath.name;
            if (beneath.lead)
                standing.leads << beneath.name;
        }
        if (!standing.via.isEmpty() || !standing.leads.isEmpty())
            out.insert(person.userId, standing);
    }
    return out;
}

QString groupGuestsLabel(int count)
{
    return QStringLiteral("includes ") + QString::number(count) + QStringLiteral(" guest")
           + (count == 1 ? QString() : QStringLiteral("s"));
}

QString groupPeopleLabel(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" person") : QStringLiteral(" people"));
}

QString parentLeadNote(const QStringList& leadNames, const QString& parentName, const QString& groupName)
{
    const QString names = listNames(leadNames);
    const bool one = leadNames.size() == 1;
    return names + (one ? QStringLiteral(" leads ") : QStringLiteral(" lead ")) + parentName
           + (one ? QStringLiteral(" and is not in ") : QStringLiteral(" and are not in ")) + groupName
           + QStringLiteral(". ") + names + (one ? QStringLiteral(" opens") : QStringLiteral(" open"))
           + QStringLiteral(" what is shared with ") + parentName
           + QStringLiteral("; to open what is shared only with ") + groupName + QStringLiteral(", add them here.");
}

QString groupDeleteMessage(const QStringList& insideNames)
{
    if (insideNames.isEmpty())
        return QStringLiteral("Its members stay in the workspace. The group, its chat and its board go away.");
    const bool one = insideNames.size() == 1;
    return listNames(insideNames) + (one ? QStringLiteral(" is") : QStringLiteral(" are"))
           + QStringLiteral(" inside it. Delete ") + (one ? QStringLiteral("that group") : QStringLiteral("those groups"))
           + QStringLiteral(" first.");
}

QList<Team> groupsInside(const QList<Team>& groups, const QString& groupId)
{
    QList<Team> inside;
    for (const Team& group : groups) {
        if (group.parentTeamId == groupId)
            inside.append(group);
    }
    std::stable_sort(inside.begin(), inside.end(), groupNameLess);
    return inside;
}

QList<GroupRef> groupAncestors(const Team& group, const std::optional<GroupSummary>& summary,
                               const QList<Team>& groups, const QString& workspaceId)
{
    if (summary)
        return summary->ancestors;
    if (!group.parentTeamId || group.parentTeamId->isEmpty() || *group.parentTeamId == workspaceId)
        return {};
    GroupRef parent;
    parent.id = *group.parentTeamId;
    for (const Team& other : groups) {
        if (other.id == parent.id) {
            parent.name = other.name;
            break;
        }
    }
    return {parent};
}

GroupPageFacts groupPageFacts(const GroupPageSource& source)
{
    GroupPageFacts facts;
    QSet<QString> peopleIds;
    for (const TeamMember& person : source.people) {
        peopleIds.insert(person.userId);
        if (!facts.myRole && source.myUserId && person.userId == *source.myUserId)
            facts.myRole = person.role;
        if (person.role == TeamMemberRole::guest)
            ++facts.guestCount;
    }
    const bool leadHere = facts.myRole == TeamMemberRole::owner || facts.myRole == TeamMemberRole::admin;
    facts.mayManage = source.workspaceAdmin || leadHere;
    facts.mayDelete = source.workspaceAdmin || facts.myRole == TeamMemberRole::owner;
    facts.inside = groupsInside(source.groups, source.group.id);
    facts.ancestors = groupAncestors(source.group, source.summary, source.groups, source.workspaceId);
    if (!facts.ancestors.isEmpty())
        facts.parent = facts.ancestors.constLast();
    if (facts.parent) {
        const auto parentSummary = source.summaries.constFind(facts.parent->id);
        if (parentSummary != source.summaries.constEnd()) {
            for (const GroupPerson& lead : parentSummary->leads()) {
                if (!peopleIds.contains(lead.userId))
                    facts.parentLeadsMissing << lead.name;
            }
        }
    }
    if (source.summary) {
        for (const GroupPerson& lead : source.summary->leads())
            facts.leadNames << lead.name;
    }
    facts.peopleCount = source.summary ? int(source.summary->members.size()) : int(source.people.size());
    facts.standing = groupStanding(source.summary);
    return facts;
}

int groupPageMargin(int width)
{
    return width > 1024 ? 16 + (width - 1024) / 2 : 16;
}

bool groupPageTwoColumns(int width)
{
    return width - 2 * groupPageMargin(width) >= 768;
}

void GroupAccessLocal::addPerson(const TeamMember& person)
{
    dropAdded(person.userId);
    added.append(person);
}

void GroupAccessLocal::dropAdded(const QString& userId)
{
    added.erase(std::remove_if(added.begin(), added.end(), [&](const TeamMember& m) { return m.userId == userId; }),
                added.end());
}

void GroupAccessLocal::forget(const QString& userId)
{
    dropAdded(userId);
    roles.remove(userId);
    hidden.remove(userId);
}

void GroupAccessLocal::reconcile(const QList<TeamMember>& people)
{
    QHash<QString, TeamMemberRole> now;
    for (const TeamMember& person : people)
        now.insert(person.userId, person.role);
    added.erase(std::remove_if(added.begin(), added.end(),
                               [&](const TeamMember& m) { return now.contains(m.userId); }),
                added.end());
    for (auto it = roles.begin(); it != roles.end();) {
        const auto found = now.constFind(it.key());
        if (found == now.constEnd() || *found == it.value())
            it = roles.erase(it);
        else
            ++it;
    }
    for (auto it = hidden.begin(); it != hidden.end();) {
        if (!now.contains(*it))
            it = hidden.erase(it);
        else
            ++it;
    }
}

QList<TeamMember> GroupAccessLocal::effective(const QList<TeamMember>& people) const
{
    QList<TeamMember> out;
    out.reserve(people.size() + added.size());
    QSet<QString> listed;
    for (const TeamMember& person : people) {
        listed.insert(person.userId);
        if (hidden.contains(person.userId))
            continue;
        const auto role = roles.constFind(person.userId);
        out.append(role == roles.constEnd() ? person : person.copyWith(*role));
    }
    for (const TeamMember& person : added) {
        if (!listed.contains(person.userId))
            out.append(person);
    }
    return out;
}

} // namespace tolvik
