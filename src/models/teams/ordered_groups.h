#pragma once

#include "models/teams/team.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

// One group in tree order, with how deep it sits and how many groups sit
// directly under it.
struct OrderedGroup
{
    Team group;
    int depth = 0;
    int childCount = 0;

    bool operator==(const OrderedGroup&) const = default;
};

// The groups in tree order: the function groups, then product, then the rest
// (an unknown kind counts as the rest); within each, the top groups by name,
// each followed by its subgroups by name, recursively. A group whose parent is
// not among the groups is a top group; a group caught in a parent cycle is
// listed once, as a top group.
QList<OrderedGroup> orderedGroups(const QList<Team>& groups);

// The groups above the chosen ones: for each chosen id in order, its parent,
// grandparent and so on, each group once and none of the chosen themselves;
// a chain stops at a group already listed (or at a cycle).
QList<Team> groupsAbove(const QStringList& chosenIds, const QList<Team>& groups);

// "A", "A and B", "A, B and C"; empty for none.
QString listNames(const QStringList& names);

} // namespace tolvik
