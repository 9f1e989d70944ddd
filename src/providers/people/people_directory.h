#pragma once

#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tolvik {

// The people directory's filters, in the order the directory shows them.
enum class PeopleFilter { everyone, admins, guests, newMembers, invited, requests };

// A member is new for this long after joining.
inline constexpr qint64 kNewMemberSeconds = 30LL * 24 * 60 * 60;

// Joined no earlier than 30 days before `now`; exactly 30 days ago still counts.
bool isNewMember(const TeamMember& member, Instant now);

// The members a filter shows, in the given order. Invited and requests pass
// everyone through: the directory lists those itself.
QList<TeamMember> membersFor(PeopleFilter filter, const QList<TeamMember>& members, Instant now);

// User id to the names of the groups they are in, the groups ordered by
// lower-cased name; a person in no group has no entry.
QHash<QString, QStringList> groupNamesByPerson(const QList<Team>& groups,
                                               const QMap<QString, QList<TeamMember>>& rosters);

// Whether a person matches a directory search: the query (trimmed, lower-cased; empty matches
// everyone) inside the name, title, a skill's label or a group's name, case ignored.
bool peopleMatches(const TeamMember& person, const QString& query, const QStringList& groupNames);
// "12 people · 1 guest · 3 shown".
QString peopleFooter(const QList<TeamMember>& everyone, int shown);
// When a member joined: relative within the 30 days of a new member, else month and year.
QString joinedLabel(const TeamMember& member, Instant now);

} // namespace tolvik
