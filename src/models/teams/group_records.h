#pragma once

#include "models/teams/team_enums.h"
#include "utils/json/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A reference to one group: its team id (never empty) and display name.
struct GroupRef
{
    QString id;
    QString name;

    // Text gives a reference named by itself; an object its "id" (or its
    // "name" when the id is not text). Nothing when the id would be empty.
    static std::optional<GroupRef> tryParse(const Json& value);
    // Not a list: empty; elements that give nothing are dropped.
    static QList<GroupRef> parseList(const Json& value);
    Json toJson() const;
    bool operator==(const GroupRef&) const = default;
};

// A group beneath the summarised one through which a person is held.
struct GroupBeneath
{
    QString id;
    QString name;
    bool lead = false;

    Json toJson() const;
    bool operator==(const GroupBeneath&) const = default;
};

// One person of a group summary: held directly, or only through groups beneath.
struct GroupPerson
{
    // The actor id when the backend gives one, else the user id.
    QString userId;
    QString name;
    TeamMemberRole role = TeamMemberRole::member;
    std::optional<QString> title;
    bool heldBeneath = false;
    QList<GroupBeneath> beneath;

    // Throws TeamFormatError when a role or title is present but not text.
    static GroupPerson fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const GroupPerson&) const = default;
};

// One group of a workspace with its place in the tree and everyone in it.
struct GroupSummary
{
    QString id;
    QString name;
    std::optional<QString> parentGroupId;
    QList<GroupRef> ancestors;
    // Agents are left out.
    QList<GroupPerson> members;

    // Throws TeamFormatError unless an object whose parent, roles and titles
    // are text or null; everything else reads leniently.
    static GroupSummary fromJson(const Json& json);
    Json toJson() const;
    // Members whose role is owner or admin, in member order.
    QList<GroupPerson> leads() const;
    bool operator==(const GroupSummary&) const = default;
};

// A workspace's summaries as far as they were read: the backend is asked for
// at most a fixed number of pages, and `truncated` says more were left.
struct GroupSummaryList
{
    QList<GroupSummary> groups;
    bool truncated = false;

    bool operator==(const GroupSummaryList&) const = default;
};

enum class GroupMemberChangeKind { joined, left, kept };

// One effect of a group membership change.
struct GroupMemberEffect
{
    QString userId;
    QString groupId;
    QString groupName;
    GroupMemberChangeKind change = GroupMemberChangeKind::joined;
    // For a kept place: the groups through which the person still holds it.
    QList<GroupRef> through;

    // Lenient: missing texts read as empty, an unknown change as joined.
    static GroupMemberEffect fromJson(const Json& json);
    bool operator==(const GroupMemberEffect&) const = default;
};

// One person put in a group directly with a role ("admin" for a lead).
struct GroupMemberAddition
{
    QString userId;
    QString role;

    bool operator==(const GroupMemberAddition&) const = default;
};

// One membership write on one group; with `moveToGroupId` the people removed
// are moved to that group in the same write.
struct GroupMembersWrite
{
    QString groupId;
    QList<GroupMemberAddition> add;
    QStringList remove;
    std::optional<QString> moveToGroupId;

    bool operator==(const GroupMembersWrite&) const = default;
};

size_t qHash(const GroupRef& ref, size_t seed = 0) noexcept;
size_t qHash(const GroupBeneath& beneath, size_t seed = 0) noexcept;
size_t qHash(const GroupPerson& person, size_t seed = 0) noexcept;
size_t qHash(const GroupSummary& summary, size_t seed = 0) noexcept;
size_t qHash(const GroupMemberEffect& effect, size_t seed = 0) noexcept;

} // namespace tolvik
