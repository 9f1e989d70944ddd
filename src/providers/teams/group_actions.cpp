#include "providers/teams/group_actions.h"

#include "database/teams/team_cache_helper.h"
#include "models/teams/ordered_groups.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/group_providers.h"
#include "providers/teams/group_summaries_notifier.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_session.h"
#include "services/teams/team_service.h"

#include <QPointer>

namespace tolvik {

GroupActions::GroupActions(StateContainer& container) : StateNotifier(0), _container(&container) {}

TeamService& GroupActions::service()
{
    return requireTeamService(*_container);
}

QCoro::Task<std::optional<QList<GroupMemberEffect>>> GroupActions::setMembers(QString workspaceId,
                                                                               GroupMembersWrite write,
                                                                               bool shareHistory)
{
    QPointer<GroupActions> self(this);
    StateContainer* container = _container;
    std::optional<QList<GroupMemberEffect>> effects = co_await service().setGroupMembers(
        workspaceId, write.groupId, write.add, write.moveToGroupId, write.remove, shareHistory);
    if (!effects || !self || self->isDisposed())
        co_return effects;
    QStringList touched{write.groupId};
    if (write.moveToGroupId)
        touched.append(*write.moveToGroupId);
    for (const QString& id : touched) {
        container->invalidate(teamDetailProvider(id));
        container->invalidate(teamMembersProvider(id));
    }
    container->invalidate(groupRostersProvider);
    if (container->contains(groupGuestsProvider))
        container->read(groupGuestsProvider).reload();
    if (self && !self->isDisposed() && container->contains(groupSummariesProvider))
        container->read(groupSummariesProvider).reload();
    co_return effects;
}

QCoro::Task<bool> GroupActions::seat(QString workspaceId, QString groupId, QString userId, QString role,
                                     bool shareHistory)
{
    GroupMembersWrite write{groupId, {{userId, role}}, {}, std::nullopt};
    co_return (co_await setMembers(workspaceId, write, shareHistory)).has_value();
}

QCoro::Task<void> GroupActions::replaceGroups(QString workspaceId, std::function<void(QList<Team>&)> change)
{
    QPointer<GroupActions> self(this);
    StateContainer* container = _container;
    QList<Team> groups = container->read(subTeamsProvider).state().teams;
    change(groups);
    sortGroupsByName(groups);
    const std::optional<QString> userId = container->read(teamsUserProvider).userId();
    TeamCacheHelper* cache = teamsAccountOf(*container).cache;
    if (userId && cache && !cache->sessionEnded() && cache->userId() == *userId) {
        try {
            co_await cache->saveSubTeams(workspaceId, groups);
        } catch (const std::exception&) {
            // The re-read below brings the backend's list either way.
        }
    }
    if (self && !self->isDisposed())
        container->invalidate(subTeamsProvider);
}

QCoro::Task<std::optional<Team>> GroupActions::create(QString workspaceId, std::optional<QString> parentGroupId)
{
    QPointer<GroupActions> self(this);
    StateContainer* container = _container;
    std::optional<Team> group = co_await service().createGroup(workspaceId, parentGroupId);
    if (!group || !self || self->isDisposed())
        co_return group;
    auto step = [group](QList<Team>& groups) { groups.append(*group); };
    co_await replaceGroups(workspaceId, std::move(step));
    if (self && !self->isDisposed() && container->contains(groupSummariesProvider))
        container->read(groupSummariesProvider).reload();
    co_return group;
}

QCoro::Task<bool> GroupActions::update(QString workspaceId, Team group, GroupUpdate changes)
{
    QPointer<GroupActions> self(this);
    StateContainer* container = _container;
    Json body = Json::object();
    if (changes.name)
        body["name"] = changes.name->toStdString();
    if (changes.setPurpose)
        body["purpose"] = changes.purpose.value_or(QString()).toStdString();
    if (changes.kind)
        body["kind"] = changes.kind->toStdString();
    if (!co_await service().updateGroup(workspaceId, group.id, body))
        co_return false;
    if (!self || self->isDisposed())
        co_return true;
    Json json = group.toJson();
    if (changes.name)
        json["name"] = body["name"];
    if (changes.setPurpose)
        json["description"] = body["purpose"];
    if (changes.kind)
        json["group_kind"] = body["kind"];
    const Team updated = Team::fromJson(json);
    auto work = [updated](QList<Team>& groups) {
        for (Team& entry : groups)
            if (entry.id == updated.id)
                entry = updated;
    };
    co_await replaceGroups(workspaceId, std::move(work));
    // Only a name shows in the summaries.
    if (changes.name && self && !self->isDisposed() && container->contains(groupSummariesProvider))
        container->read(groupSummariesProvider).reload();
    co_return true;
}

QCoro::Task<std::optional<QString>> GroupActions::deleteGroup(QString workspaceId, QString groupId)
{
    QPointer<GroupActions> self(this);
    StateContainer* container = _container;
    std::optional<QString> refusal = co_await service().deleteGroup(workspaceId, groupId);
    if (refusal || !self || self->isDisposed())
        co_return refusal;
    auto job = [groupId](QList<Team>& groups) {
        groups.removeIf([&](const Team& entry) { return entry.id == groupId; });
    };
    co_await replaceGroups(workspaceId, std::move(job));
    if (self && !self->isDisposed() && container->contains(groupSummariesProvider))
        container->read(groupSummariesProvider).reload();
    co_return std::nullopt;
}

const Provider<GroupActions> groupActionsProvider{
    "groupActionsProvider", [](StateContainer& container) { return std::make_unique<GroupActions>(container); }};

} // namespace tolvik
