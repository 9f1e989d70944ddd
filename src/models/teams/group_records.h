#pragma once

#include "utils/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One group of a workspace with its ancestors and members, as a groups page
// sends it. Only the id and name are read until the groups feature models the
// rest; the object is kept whole so the cache gives back what was sent.
struct GroupSummary
{
    QString id;
    QString name;
    Json raw = Json::object();

    // Throws TeamFormatError unless an object with a text "id".
    static GroupSummary fromJson(const Json& json);
    Json toJson() const { return raw; }
    bool operator==(const GroupSummary& other) const { return raw == other.raw; }
};

enum class GroupMemberChangeKind { joined, left, kept };

// One effect of a group membership change.
struct GroupMemberEffect
{
    QString userId;
    QString groupId;
    QString groupName;
    GroupMemberChangeKind change = GroupMemberChangeKind::joined;
    QStringList through;

    // Lenient: missing texts read as empty.
    static GroupMemberEffect fromJson(const Json& json);
    bool operator==(const GroupMemberEffect&) const = default;
};

} // namespace tolvik
