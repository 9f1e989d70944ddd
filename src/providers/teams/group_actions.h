#pragma once

#include "models/teams/group_records.h"
#include "models/teams/team.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;
class TeamService;

// What an update of a group changes; a purpose is sent only with `setPurpose`
// (so an empty one clears it).
struct GroupUpdate
{
    std::optional<QString> kind;
    std::optional<QString> name;
    std::optional<QString> purpose;
    bool setPurpose = false;
};

// The one writer of a workspace's groups. Nothing changes locally before the backend has
// confirmed a write; then the lists it touched are read again.
class GroupActions final : public StateNotifier<int>
{
public:
    explicit GroupActions(StateContainer& container);

    // The write's effects, or none when it failed (nothing is changed then).
    [[nodiscard]] QCoro::Task<std::optional<QList<GroupMemberEffect>>> setMembers(QString workspaceId,
                                                                                   GroupMembersWrite write,
                                                                                   bool shareHistory);
    // Puts one person in a group with a role; true when written.
    [[nodiscard]] QCoro::Task<bool> seat(QString workspaceId, QString groupId, QString userId, QString role,
                                         bool shareHistory);
    // The new group, under `parentGroupId` or at the top; none when refused.
    [[nodiscard]] QCoro::Task<std::optional<Team>> create(QString workspaceId, std::optional<QString> parentGroupId);
    [[nodiscard]] QCoro::Task<bool> update(QString workspaceId, Team group, GroupUpdate changes);
    // None when deleted, else the sentence to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> deleteGroup(QString workspaceId, QString groupId);

private:
    TeamService& service();
    // Applies `change` to the workspace's group list, sorts it by name, caches it and re-reads it.
    [[nodiscard]] QCoro::Task<void> replaceGroups(QString workspaceId, std::function<void(QList<Team>&)> change);

    StateContainer* _container;
};

extern const Provider<GroupActions> groupActionsProvider;

} // namespace tolvik
