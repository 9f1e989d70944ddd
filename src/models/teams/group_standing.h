#pragma once

#include "models/teams/group_records.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// How a person is held in a group besides a direct seat: the groups beneath it they lead, and,
// when they are in it only through groups beneath, those groups.
struct GroupPersonStanding
{
    QStringList leads;
    QStringList via;

    bool operator==(const GroupPersonStanding&) const = default;
};

using GroupStandingMap = QHash<QString, GroupPersonStanding>;

// Per user id, for the people of the summary who lead a group beneath or are held only through
// groups beneath; a later person with the same id replaces an earlier one.
GroupStandingMap groupStanding(const std::optional<GroupSummary>& summary);

// "includes 2 guests".
QString groupGuestsLabel(int count);
// "1 person", "3 people".
QString groupPeopleLabel(int count);
// The note under a group's people about the parent's leads who are not in it.
QString parentLeadNote(const QStringList& leadNames, const QString& parentName, const QString& groupName);
// What deleting a group asks, given the names of the groups inside it (in their order).
QString groupDeleteMessage(const QStringList& insideNames);
// The groups whose parent is `groupId`, by name.
QList<Team> groupsInside(const QList<Team>& groups, const QString& groupId);
// The groups above, top first: the summary's when known, else the parent from the group list.
QList<GroupRef> groupAncestors(const Team& group, const std::optional<GroupSummary>& summary,
                               const QList<Team>& groups, const QString& workspaceId);

// The side margin of a group page body `width` wide: the content is at most 1024 wide.
int groupPageMargin(int width);
// Whether a body that wide puts the side column beside the main one.
bool groupPageTwoColumns(int width);

// What a group's page shows, from what it watches.
struct GroupPageSource
{
    QString workspaceId;
    Team group;
    QList<Team> groups; // the workspace's
    QList<TeamMember> people;
    std::optional<QString> myUserId;
    bool workspaceAdmin = false; // owner or admin of the active workspace
    QHash<QString, GroupSummary> summaries;
    std::optional<GroupSummary> summary;
};

struct GroupPageFacts
{
    std::optional<TeamMemberRole> myRole;
    bool mayManage = false;
    bool mayDelete = false;
    int guestCount = 0;
    int peopleCount = 0;
    QList<Team> inside;
    QList<GroupRef> ancestors;
    std::optional<GroupRef> parent;
    QStringList parentLeadsMissing; // the parent's leads who are not in this group
    QStringList leadNames;
    GroupStandingMap standing;
};

GroupPageFacts groupPageFacts(const GroupPageSource& source);

// The card's changes not yet seen in the group's people.
struct GroupAccessLocal
{
    QList<TeamMember> added; // in the order added
    QMap<QString, TeamMemberRole> roles;
    QSet<QString> hidden;

    bool isEmpty() const { return added.isEmpty() && roles.isEmpty() && hidden.isEmpty(); }
    void addPerson(const TeamMember& person);
    void dropAdded(const QString& userId);
    void forget(const QString& userId);
    // Drops what the new people list settles.
    void reconcile(const QList<TeamMember>& people);
    // The people as the card shows them: hidden ones left out, local roles applied, then the added.
    QList<TeamMember> effective(const QList<TeamMember>& people) const;
};

} // namespace tolvik
