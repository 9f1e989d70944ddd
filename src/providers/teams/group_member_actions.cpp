#include "providers/teams/group_member_actions.h"

#include "providers/state/state_container.h"
#include "providers/teams/group_actions.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"

namespace tolvik {

struct GroupMemberActions::Shared
{
    QPointer<StateContainer> container;
    GroupNotices notices;
    QString workspaceId;
    QString groupId;
    QString groupName;
    std::function<void(const QString&)> forget;
};

namespace {

QString groupMemberActionsRole(bool lead)
{
    return lead ? QStringLiteral("admin") : QStringLiteral("member");
}

} // namespace

GroupMemberActions::GroupMemberActions(StateContainer& container, GroupNotices notices, QString workspaceId,
                                       QString groupId, QString groupName, std::function<void(const QString&)> forget)
    : _shared(std::make_shared<Shared>(Shared{&container, std::move(notices), std::move(workspaceId),
                                              std::move(groupId), std::move(groupName), std::move(forget)}))
{}

QCoro::Task<bool> GroupMemberActions::add(QString userId, QString name, bool shareHistory)
{
    const Shared& s = *_shared;
    GroupMembersWrite write{s.groupId, {{userId, QStringLiteral("member")}}, {}, std::nullopt};
    return run(_shared, write, shareHistory, GroupMemberAdded{{userId, name, s.groupId, s.groupName}},
               DoneAdd{userId, s.groupId});
}

QCoro::Task<bool> GroupMemberActions::remove(QString userId, QString name, GroupStanding prior)
{
    const Shared& s = *_shared;
    GroupMembersWrite write{s.groupId, {}, {userId}, std::nullopt};
    return run(_shared, write, false, GroupMemberRemoved{{userId, name, s.groupId, s.groupName}},
               DoneRemove{userId, s.groupId, prior});
}

QCoro::Task<bool> GroupMemberActions::move(QString userId, QString name, GroupRef target, GroupStanding prior)
{
    const Shared& s = *_shared;
    GroupMembersWrite write{s.groupId, {}, {userId}, target.id};
    return run(_shared, write, false, GroupMemberMoved{{userId, name, s.groupId, s.groupName}, target.id, target.name},
               DoneMove{userId, s.groupId, target.id, prior});
}

QCoro::Task<bool> GroupMemberActions::setLead(QString userId, QString name, bool lead, GroupStanding prior)
{
    const Shared& s = *_shared;
    GroupMembersWrite write{s.groupId, {{userId, groupMemberActionsRole(lead)}}, {}, std::nullopt};
    return run(_shared, write, false, GroupMemberRoleChanged{{userId, name, s.groupId, s.groupName}, lead},
               DoneRole{userId, s.groupId, prior});
}

QCoro::Task<bool> GroupMemberActions::run(std::shared_ptr<Shared> shared, GroupMembersWrite write, bool shareHistory,
                                          GroupMemberChange change, DoneGroupChange done)
{
    if (!shared->container)
        co_return false;
    // The account the change is made for: its Undo must not write for another.
    const std::optional<QString> userId = shared->container->read(teamsUserProvider).userId();
    GroupActions& actions = shared->container->read(groupActionsProvider);
    const std::optional<QList<GroupMemberEffect>> effects =
        co_await actions.setMembers(shared->workspaceId, write, shareHistory);
    if (!effects)
        co_return false;
    const QString line = groupResultLine(change, *effects);
    if (shared->notices.hideCurrent)
        shared->notices.hideCurrent();
    if (shared->notices.show) {
        // The notice keeps what its Undo needs: the actions are often made for one change.
        shared->notices.show(line, QStringLiteral("Undo"), [shared, done, userId] {
            spawn(undo(shared, done, userId), "groups.undo");
        }, 0);
    }
    co_return true;
}

QCoro::Task<void> GroupMemberActions::undo(std::shared_ptr<Shared> shared, DoneGroupChange done,
                                           std::optional<QString> userId)
{
    StateContainer* container = shared->container;
    // After an account or workspace switch the change is not this window's to undo any more.
    if (!container || container->read(teamsUserProvider).userId() != userId ||
        container->read(activeWorkspaceTeamIdProvider).state() != shared->workspaceId)
        co_return;
    const QString person = std::visit([](const auto& d) { return d.userId; }, done);
    if (shared->forget)
        shared->forget(person);
    GroupActions& actions = container->read(groupActionsProvider);
    for (const GroupMembersWrite& write : undoWrites(done)) {
        if (!co_await actions.setMembers(shared->workspaceId, write, false)) {
            if (shared->notices.show)
                shared->notices.show(QStringLiteral("Couldn't undo that"), QString(), {}, 4000);
            co_return;
        }
    }
    if (shared->notices.show)
        shared->notices.show(QStringLiteral("Undone"), QString(), {}, 8000);
}

} // namespace tolvik
