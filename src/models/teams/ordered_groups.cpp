#include "models/teams/ordered_groups.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tolvik {

namespace {

int orderedGroupsSection(const Team& group)
{
    const QString kind = group.groupKind.value_or(QString());
    if (kind == QLatin1String("function"))
        return 0;
    if (kind == QLatin1String("product"))
        return 1;
    return 2;
}

bool orderedGroupsByName(const Team* a, const Team* b)
{
    const int folded = QString::compare(a->name, b->name, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    if (a->name != b->name)
        return a->name < b->name;
    return a->id < b->id;
}

void orderedGroupsWalk(const Team* group, int depth, const QHash<QString, QList<const Team*>>& children,
                       QSet<QString>& placed, QList<OrderedGroup>& out)
{
    placed.insert(group->id);
    const qsizetype at = out.size();
    out.append(OrderedGroup{*group, depth, 0});
    int count = 0;
    for (const Team* child : children.value(group->id)) {
        if (placed.contains(child->id))
            continue;
        ++count;
        orderedGroupsWalk(child, depth + 1, children, placed, out);
    }
    out[at].childCount = count;
}

} // namespace

QList<OrderedGroup> orderedGroups(const QList<Team>& groups)
{
    QSet<QString> ids;
    for (const Team& group : groups)
        ids.insert(group.id);

    QHash<QString, QList<const Team*>> children;
    QList<const Team*> tops;
    for (const Team& group : groups) {
        if (group.parentTeamId && ids.contains(*group.parentTeamId) && *group.parentTeamId != group.id)
            children[*group.parentTeamId].append(&group);
        else
            tops.append(&group);
    }
    for (auto& list : children)
        std::sort(list.begin(), list.end(), orderedGroupsByName);
    std::stable_sort(tops.begin(), tops.end(), [](const Team* a, const Team* b) {
        const int sa = orderedGroupsSection(*a);
        const int sb = orderedGroupsSection(*b);
        return sa != sb ? sa < sb : orderedGroupsByName(a, b);
    });

    QList<OrderedGroup> out;
    QSet<QString> placed;
    for (const Team* top : tops)
        if (!placed.contains(top->id))
            orderedGroupsWalk(top, 0, children, placed, out);
    // Groups only reachable through a parent cycle: list each once at the top.
    QList<const Team*> stranded;
    for (const Team& group : groups)
        if (!placed.contains(group.id))
            stranded.append(&group);
    std::sort(stranded.begin(), stranded.end(), orderedGroupsByName);
    for (const Team* group : stranded)
        if (!placed.contains(group->id))
            orderedGroupsWalk(group, 0, children, placed, out);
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
