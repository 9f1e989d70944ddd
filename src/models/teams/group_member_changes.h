#pragma once

#include "models/teams/group_records.h"

#include <QList>
#include <QString>

#include <variant>

namespace tolvik {

// Who changed in which group, as a change is reported.
struct GroupMemberSubject
{
    QString userId;
    QString name;
    QString groupId;
    QString groupName;
};

struct GroupMemberAdded : GroupMemberSubject
{};
struct GroupMemberRemoved : GroupMemberSubject
{};
struct GroupMemberRoleChanged : GroupMemberSubject
{
    bool lead = false; // now a lead
};
struct GroupMemberMoved : GroupMemberSubject
{
    QString toGroupId;
    QString toGroupName;
};
using GroupMemberChange = std::variant<GroupMemberAdded, GroupMemberRemoved, GroupMemberRoleChanged, GroupMemberMoved>;

// A person's standing in a group before a change, as the caller saw it.
struct GroupStanding
{
    bool heldBeneath = false; // only through groups beneath
    bool lead = false;

    bool operator==(const GroupStanding&) const = default;
};

// A change as remembered for undo.
struct DoneAdd
{
    QString userId;
    QString groupId;
};
struct DoneRemove
{
    QString userId;
    QString groupId;
    GroupStanding prior;
};
struct DoneRole
{
    QString userId;
    QString groupId;
    GroupStanding prior;
};
struct DoneMove
{
    QString userId;
    QString fromGroupId;
    QString toGroupId;
    GroupStanding prior;
};
using DoneGroupChange = std::variant<DoneAdd, DoneRemove, DoneRole, DoneMove>;

// The one sentence that says what a change did across the tree, from the
// backend's effects of its write.
QString groupResultLine(const GroupMemberChange& change, const QList<GroupMemberEffect>& effects);

// The writes that restore the standing before a change, in order.
QList<GroupMembersWrite> undoWrites(const DoneGroupChange& done);

} // namespace tolvik
