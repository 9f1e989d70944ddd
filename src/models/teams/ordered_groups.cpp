#include "models/teams/ordered_groups.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

QString orderedGroupsSectionKind(const Team& group)
{
    const QString kind = group.groupKind.value_or(QString());
    if (kind == QLatin1String("function") || kind == QLatin1String("product"))
        return kind;
    return QStringLiteral("other");
}

// The positions of `items` in name order, each name lower-cased once rather than at every
// comparison (the same order as groupNameLess, stable).
template<typename T, typename NameOf>
std::vector<qsizetype> orderedGroupsByName(const QList<T>& items, NameOf nameOf)
{
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.emplace_back(nameOf(items[i]).toLower(), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<qsizetype> order;
    order.reserve(keys.size());
    for (const auto& key : keys)
        order.push_back(key.second);
    return order;
}

template<typename T, typename NameOf>
void orderedGroupsSortByName(QList<T>& items, NameOf nameOf)
{
    const std::vector<qsizetype> order = orderedGroupsByName(std::as_const(items), nameOf);
    QList<T> sorted;
    sorted.reserve(items.size());
    for (qsizetype index : order)
        sorted.append(std::move(items[index]));
    items = std::move(sorted);
}

void orderedGroupsSort(QList<GroupTreeNode>& nodes)
{
    orderedGroupsSortByName(nodes, [](const GroupTreeNode& node) -> const QString& { return node.team.name; });
    for (GroupTreeNode& node : nodes)
        orderedGroupsSort(node.children);
}

// Takes the groups out of a tree made for the walk alone.
void orderedGroupsWalk(GroupTreeNode& node, int depth, QList<OrderedGroup>& out)
{
    out.append(OrderedGroup{std::move(node.team), depth, int(node.children.size())});
    for (GroupTreeNode& child : node.children)
        orderedGroupsWalk(child, depth + 1, out);
}

// The node of `index` with everything beneath it.
GroupTreeNode orderedGroupsBuild(qsizetype index, const QList<Team>& groups,
                                 const QHash<QString, QList<qsizetype>>& childIndexes)
{
    GroupTreeNode node{groups[index], {}};
    for (qsizetype child : childIndexes.value(groups[index].id))
        node.children.append(orderedGroupsBuild(child, groups, childIndexes));
    return node;
}

} // namespace

bool groupNameLess(const Team& a, const Team& b)
{
    return a.name.toLower() < b.name.toLower();
}

void sortGroupsByName(QList<Team>& groups)
{
    orderedGroupsSortByName(groups, [](const Team& group) -> const QString& { return group.name; });
}

QList<GroupTreeSection> groupTree(const QList<Team>& groups)
{
    // The first group of an id is its node; a later one with the same id is ignored.
    QHash<QString, qsizetype> indexById;
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (!indexById.contains(groups[i].id))
            indexById.insert(groups[i].id, i);

    QHash<QString, QList<qsizetype>> childIndexes;
    QList<qsizetype> roots;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (indexById.value(groups[i].id) != i)
            continue;
        const std::optional<QString>& parent = groups[i].parentTeamId;
        if (!parent || *parent == groups[i].id || !indexById.contains(*parent))
            roots.append(i);
        else
            childIndexes[*parent].append(i);
    }
    // Each group has one parent, so a walk down from a root never enters a loop.
    static const std::pair<const char*, const char*> kSections[] = {
        {"function", "Functions"}, {"product", "Products"}, {"other", "Other"}};
    QList<GroupTreeSection> out;
    for (const auto& [kind, label] : kSections) {
        GroupTreeSection section{QString::fromLatin1(kind), QString::fromLatin1(label), {}};
        for (qsizetype root : roots)
            if (orderedGroupsSectionKind(groups[root]) == section.kind)
                section.roots.append(orderedGroupsBuild(root, groups, childIndexes));
        orderedGroupsSort(section.roots);
        if (!section.roots.isEmpty())
            out.append(std::move(section));
    }
    return out;
}

QList<OrderedGroup> orderedGroups(const QList<Team>& groups)
{
    QList<OrderedGroup> out;
    out.reserve(groups.size());
    QList<GroupTreeSection> tree = groupTree(groups);
    for (GroupTreeSection& section : tree)
        for (GroupTreeNode& root : section.roots)
            orderedGroupsWalk(root, 0, out);
    return out;
}

GroupMoveTargets moveTargets(const QList<Team>& groups, const Team& current)
{
    GroupMoveTargets out;
    QSet<QString> leftOut{current.id};
    for (const Team& group : groups) {
        if (group.id != current.id && group.parentTeamId == current.parentTeamId) {
            out.siblings.append(group);
            leftOut.insert(group.id);
        }
    }
    sortGroupsByName(out.siblings);
    QList<Team> rest;
    for (const Team& group : groups)
        if (!leftOut.contains(group.id))
            rest.append(group);
    out.others = orderedGroups(rest);
    return out;
}

QList<Team> groupsAbove(const QStringList& chosenIds, const QList<Team>& groups)
{
    QHash<QString, const Team*> byId;
    for (const Team& group : groups)
        byId.insert(group.id, &group);
    const QSet<QString> chosen(chosenIds.cbegin(), chosenIds.cend());
    QSet<QString> listed;
    QList<Team> out;
    for (const QString& id : chosenIds) {
        const Team* at = byId.value(id);
        QSet<QString> walked{id};
        while (at && at->parentTeamId && !at->parentTeamId->isEmpty()) {
            const QString parentId = *at->parentTeamId;
            if (listed.contains(parentId) || walked.contains(parentId))
                break;
            walked.insert(parentId);
            const Team* parent = byId.value(parentId);
            if (!parent)
                break;
            if (!chosen.contains(parentId)) {
                listed.insert(parentId);
                out.append(*parent);
            }
            at = parent;
        }
    }
    return out;
}

QString listNames(const QStringList& names)
{
    if (names.size() < 2)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace tolvik
