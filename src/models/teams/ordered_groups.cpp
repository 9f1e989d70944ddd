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

// The tree as positions in the groups given: each section's roots and every group's children,
// each list in name order. The order is settled once, on positions, so the groups themselves are
// copied once, into whatever is made of the tree.
struct GroupIndexTree
{
    std::vector<std::pair<QString, std::vector<qsizetype>>> sections; // label, roots
    std::vector<QString> kinds;
    std::vector<std::vector<qsizetype>> children; // by position
};

GroupIndexTree orderedGroupsIndexTree(const QList<Team>& groups)
{
    // The first group of an id is its node; a later one with the same id is ignored.
    QHash<QString, qsizetype> indexById;
    indexById.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (!indexById.contains(groups[i].id))
            indexById.insert(groups[i].id, i);

    GroupIndexTree tree;
    tree.children.resize(std::size_t(groups.size()));
    std::vector<qsizetype> roots;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (indexById.value(groups[i].id) != i)
            continue;
        const std::optional<QString>& parent = groups[i].parentTeamId;
        const auto found = parent ? indexById.constFind(*parent) : indexById.constEnd();
        if (!parent || *parent == groups[i].id || found == indexById.constEnd())
            roots.push_back(i);
        else
            tree.children[std::size_t(*found)].push_back(i);
    }
    // Lower-cased once per group, compared code unit by code unit; equal names keep their order.
    std::vector<QString> lowered;
    lowered.reserve(std::size_t(groups.size()));
    for (const Team& group : groups)
        lowered.push_back(group.name.toLower());
    const auto byName = [&lowered](qsizetype a, qsizetype b) { return lowered[std::size_t(a)] < lowered[std::size_t(b)]; };
    for (std::vector<qsizetype>& children : tree.children)
        if (children.size() > 1)
            std::stable_sort(children.begin(), children.end(), byName);
    // Each group has one parent, so a walk down from a root never enters a loop.
    static const std::pair<const char*, const char*> kSections[] = {
        {"function", "Functions"}, {"product", "Products"}, {"other", "Other"}};
    for (const auto& [kind, label] : kSections) {
        const QLatin1String sectionKind(kind);
        std::vector<qsizetype> sectionRoots;
        for (qsizetype root : roots)
            if (orderedGroupsSectionKind(groups[root]) == sectionKind)
                sectionRoots.push_back(root);
        if (sectionRoots.empty())
            continue;
        std::stable_sort(sectionRoots.begin(), sectionRoots.end(), byName);
        tree.kinds.push_back(QString::fromLatin1(kind));
        tree.sections.emplace_back(QString::fromLatin1(label), std::move(sectionRoots));
    }
    return tree;
}

GroupTreeNode orderedGroupsNode(qsizetype index, const QList<Team>& groups, const GroupIndexTree& tree)
{
    GroupTreeNode node{groups[index], {}};
    const std::vector<qsizetype>& children = tree.children[std::size_t(index)];
    node.children.reserve(qsizetype(children.size()));
    for (qsizetype child : children)
        node.children.append(orderedGroupsNode(child, groups, tree));
    return node;
}

void orderedGroupsWalk(qsizetype index, int depth, const QList<Team>& groups, const GroupIndexTree& tree,
                       QList<OrderedGroup>& out)
{
    const std::vector<qsizetype>& children = tree.children[std::size_t(index)];
    out.append(OrderedGroup{groups[index], depth, int(children.size())});
    for (qsizetype child : children)
        orderedGroupsWalk(child, depth + 1, groups, tree, out);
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
    const GroupIndexTree tree = orderedGroupsIndexTree(groups);
    QList<GroupTreeSection> out;
    out.reserve(qsizetype(tree.sections.size()));
    for (std::size_t s = 0; s < tree.sections.size(); ++s) {
        GroupTreeSection section{tree.kinds[s], tree.sections[s].first, {}};
        section.roots.reserve(qsizetype(tree.sections[s].second.size()));
        for (qsizetype root : tree.sections[s].second)
            section.roots.append(orderedGroupsNode(root, groups, tree));
        out.append(std::move(section));
    }
    return out;
}

QList<OrderedGroup> orderedGroups(const QList<Team>& groups)
{
    const GroupIndexTree tree = orderedGroupsIndexTree(groups);
    QList<OrderedGroup> out;
    out.reserve(groups.size());
    for (const auto& section : tree.sections)
        for (qsizetype root : section.second)
            orderedGroupsWalk(root, 0, groups, tree, out);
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
