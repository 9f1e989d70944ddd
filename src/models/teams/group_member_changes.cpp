#include "models/teams/group_member_changes.h"

#include "models/teams/ordered_groups.h"

#include <QSet>

namespace tolvik {

namespace {

QStringList groupChangeThroughNames(const GroupMemberEffect& effect)
{
    QStringList names;
    for (const GroupRef& ref : effect.through)
        names.append(ref.name);
    return names;
}

// The person's effects of one kind on groups other than the changed ones, in the backend's order.
QList<GroupMemberEffect> groupChangeAbove(const QList<GroupMemberEffect>& mine, GroupMemberChangeKind kind,
                                          const QSet<QString>& excluded)
{
    QList<GroupMemberEffect> out;
    for (const GroupMemberEffect& effect : mine)
        if (effect.change == kind && !excluded.contains(effect.groupId))
            out.append(effect);
    return out;
}

QStringList groupChangeNames(const QList<GroupMemberEffect>& effects)
{
    QStringList names;
    for (const GroupMemberEffect& effect : effects)
        names.append(effect.groupName);
    return names;
}

QString groupChangeRole(bool lead)
{
    return lead ? QStringLiteral("admin") : QStringLiteral("member");
}

} // namespace

QString groupResultLine(const GroupMemberChange& change, const QList<GroupMemberEffect>& effects)
{
    const GroupMemberSubject& subject = std::visit([](const auto& c) -> const GroupMemberSubject& { return c; }, change);
    const QString& n = subject.name;
    const QString& g = subject.groupName;
    if (const auto* role = std::get_if<GroupMemberRoleChanged>(&change)) {
        if (role->lead)
            return n + QStringLiteral(" is now a lead of ") + g + QLatin1Char('.');
        return n + QStringLiteral(" is now a member of ") + g + QStringLiteral(", not a lead.");
    }

    QList<GroupMemberEffect> mine;
    for (const GroupMemberEffect& effect : effects)
        if (effect.userId == subject.userId)
            mine.append(effect);
    QSet<QString> excluded{subject.groupId};
    const auto* moved = std::get_if<GroupMemberMoved>(&change);
    if (moved)
        excluded.insert(moved->toGroupId);
    const QStringList joined = groupChangeNames(groupChangeAbove(mine, GroupMemberChangeKind::joined, excluded));
    const QStringList left = groupChangeNames(groupChangeAbove(mine, GroupMemberChangeKind::left, excluded));
    QString keptLine;
    for (const GroupMemberEffect& kept : groupChangeAbove(mine, GroupMemberChangeKind::kept, excluded))
        keptLine += QStringLiteral(" They stay in ") + kept.groupName + QStringLiteral(" through ") +
                    listNames(groupChangeThroughNames(kept)) + QLatin1Char('.');

    if (std::holds_alternative<GroupMemberAdded>(change)) {
        if (joined.isEmpty())
            return n + QStringLiteral(" added to ") + g + QLatin1Char('.');
        return n + QStringLiteral(" added. They are in ") + listNames(joined) + QStringLiteral(" too, and open what ") +
               (joined.size() == 1 ? QStringLiteral("both groups") : QStringLiteral("these groups")) +
               QStringLiteral(" share.");
    }
    if (moved) {
        QString line = n + QStringLiteral(" moved to ") + moved->toGroupName + QLatin1Char('.');
        if (!joined.isEmpty())
            line += QStringLiteral(" They are in ") + listNames(joined) + QStringLiteral(" too.");
        if (!left.isEmpty())
            line += QStringLiteral(" They left ") + listNames(left) + QStringLiteral(", which they were in only through ") +
                    g + QLatin1Char('.');
        return line + keptLine;
    }
    // Removed: a place still held through a group beneath is where to remove them.
    for (const GroupMemberEffect& effect : mine) {
        if (effect.change == GroupMemberChangeKind::kept && effect.groupId == subject.groupId)
            return n + QStringLiteral(" stays in ") + g + QStringLiteral(" through ") +
                   listNames(groupChangeThroughNames(effect)) + QStringLiteral(". Remove them there.");
    }
    QString line = n + QStringLiteral(" removed from ") + g + QLatin1Char('.');
    if (!left.isEmpty())
        line += QStringLiteral(" They were in ") + listNames(left) + QStringLiteral(" only through it, so they left ") +
                listNames(left) + QStringLiteral(" too.");
    return line + keptLine;
}

QList<GroupMembersWrite> undoWrites(const DoneGroupChange& done)
{
    if (const auto* add = std::get_if<DoneAdd>(&done))
        return {GroupMembersWrite{add->groupId, {}, {add->userId}, std::nullopt}};
    if (const auto* removed = std::get_if<DoneRemove>(&done))
        return {GroupMembersWrite{removed->groupId, {{removed->userId, groupChangeRole(removed->prior.lead)}}, {},
                                  std::nullopt}};
    if (const auto* role = std::get_if<DoneRole>(&done)) {
        // Held only beneath before: dropping the direct place gives that back.
        if (role->prior.heldBeneath)
            return {GroupMembersWrite{role->groupId, {}, {role->userId}, std::nullopt}};
        return {GroupMembersWrite{role->groupId, {{role->userId, groupChangeRole(role->prior.lead)}}, {}, std::nullopt}};
    }
    const DoneMove& move = std::get<DoneMove>(done);
    QList<GroupMembersWrite> writes{GroupMembersWrite{move.toGroupId, {}, {move.userId}, move.fromGroupId}};
    if (move.prior.lead)
        writes.append(GroupMembersWrite{move.fromGroupId, {{move.userId, QStringLiteral("admin")}}, {}, std::nullopt});
    return writes;
}

} // namespace tolvik
