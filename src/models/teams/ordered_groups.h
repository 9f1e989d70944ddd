#pragma once

#include "models/teams/team.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

// Name order at every level: lower-cased names compared code unit by code
// unit, no locale rules (equal lower-cased names come in no defined order).
bool groupNameLess(const Team& a, const Team& b);
void sortGroupsByName(QList<Team>& groups);

// One group of the tree with the groups directly inside it, by name.
struct GroupTreeNode
{
    Team team;
    QList<GroupTreeNode> children;

    bool operator==(const GroupTreeNode&) const = default;
};

// The top groups of one kind: "function" ("Functions"), "product"
// ("Products") or "other" ("Other").
struct GroupTreeSection
{
    QString kind;
    QString label;
    QList<GroupTreeNode> roots;

    bool operator==(const GroupTreeSection&) const = default;
};

// The groups as a tree in kind sections, only sections with roots, in that
// fixed order. A group whose parent is missing, is the workspace or is itself
// is a root; only roots are sectioned (an unknown kind is other). Groups whose
// parent chain never reaches a root (a loop) are left out.
QList<GroupTreeSection> groupTree(const QList<Team>& groups);

// One group in tree order, with how deep it sits and how many groups sit
// directly under it.
struct OrderedGroup
{
    Team group;
    int depth = 0;
    int childCount = 0;

    bool operator==(const OrderedGroup&) const = default;
};

// The tree walked depth first, section by section, parent before children.
QList<OrderedGroup> orderedGroups(const QList<Team>& groups);

// Where a person in `current` can be moved: the groups beside it (same
// parent, by name) and every other group but it in tree order, its own
// children among them.
struct GroupMoveTargets
{
    QList<Team> siblings;
    QList<OrderedGroup> others;
};
GroupMoveTargets moveTargets(const QList<Team>& groups, const Team& current);

// The groups above the chosen ones: for each chosen id in order, its parent,
// grandparent and so on, each group once and none of the chosen themselves;
// a chain stops at a group already listed (or at a cycle).
QList<Team> groupsAbove(const QStringList& chosenIds, const QList<Team>& groups);

// "A", "A and B", "A, B and C"; empty for none.
QString listNames(const QStringList& names);

} // namespace tolvik
