#include "providers/teams/group_people_providers.h"

#include "providers/state/state_container.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/teams/team_service.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>

namespace tolvik {

const Computed<QList<TeamMember>> workspacePeopleProvider{"workspacePeopleProvider", [](Watch& w) {
    const std::optional<QString> activeId = w.watch(activeWorkspaceTeamIdProvider);
    if (!activeId)
        return QList<TeamMember>();
    const TeamLoadState<TeamDetail>& detail = w.watch(teamDetailProvider(*activeId));
    if (detail.value && !detail.value->members.isEmpty())
        return detail.value->members;
    const TeamLoadState<QList<TeamMember>>& members = w.watch(teamMembersProvider(*activeId));
    return members.value.value_or(QList<TeamMember>());
}};

QList<TeamMember> withGroupGuests(const QList<TeamMember>& members, const std::optional<QStringList>& guestIds,
                                  const QList<TeamMember>& workspacePeople)
{
    if (!guestIds || guestIds->isEmpty())
        return members;
    QSet<QString> present;
    for (const TeamMember& member : members)
        present.insert(member.userId);
    const QSet<QString> listed(guestIds->cbegin(), guestIds->cend());
    QList<TeamMember> out = members;
    for (const TeamMember& person : workspacePeople) {
        if (person.role != TeamMemberRole::guest || !listed.contains(person.userId) || present.contains(person.userId))
            continue;
        present.insert(person.userId);
        out.append(person);
    }
    return out;
}

GroupRostersNotifier::GroupRostersNotifier(StateContainer& container, TeamService* service)
    : _container(&container), _service(service)
{
    SubTeamsNotifier& groups = container.read(subTeamsProvider);
    connect(&groups, &StateNotifierBase::changed, this, [this] { followGroups(); });
    // Announced once this holder is in the container, so a value that sees the
    // count change finds it there.
    QPointer<ValueNotifier<int>> created(&container.read(groupRostersCreatedProvider));
    QPointer<GroupRostersNotifier> self(this);
    QMetaObject::invokeMethod(
        created,
        [created, self] {
            if (created && !created->isDisposed() && self && !self->isDisposed())
                created->update([](int count) { return count + 1; });
        },
        Qt::QueuedConnection);
    followGroups();
}

GroupRostersNotifier::~GroupRostersNotifier() = default;

void GroupRostersNotifier::followGroups()
{
    if (isDisposed())
        return;
    const SubTeamsState& groups = _container->read(subTeamsProvider).state();
    if (groups.isLoading && groups.teams.isEmpty())
        return; // no list known yet
    QStringList ids;
    for (const Team& group : groups.teams)
        ids.append(group.id);
    if (_started && ids == _groupIds)
        return;
    _started = true;
    _groupIds = ids;
    reload();
}

QCoro::Task<GroupRosters> GroupRostersNotifier::load()
{
    const QStringList ids = _groupIds;
    if (ids.isEmpty())
        co_return GroupRosters();
    TeamService* service = _service;
    if (!service)
        throw NotSignedInException();
    co_return co_await service->getMembersForTeams(ids);
}

const Provider<ValueNotifier<int>> groupRostersCreatedProvider{
    "groupRostersCreatedProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<int>>(0); }};

const Provider<GroupRostersNotifier> groupRostersProvider{"groupRostersProvider", [](StateContainer& container) {
    return std::make_unique<GroupRostersNotifier>(container, teamsAccountOf(container).service);
}};

} // namespace tolvik
