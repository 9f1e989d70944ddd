#include "providers/teams/group_providers.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/group_summaries_notifier.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

namespace {

// A fresh read of one group's summary, made again whenever the group's entry in the list
// changes by value (so an equal entry from a re-read list starts nothing). Any failure is none.
class GroupReadNotifier final : public StateNotifier<std::optional<GroupSummary>>
{
public:
    GroupReadNotifier(StateContainer& container, QString groupId, TeamService* service)
        : StateNotifier(std::nullopt), _container(&container), _groupId(std::move(groupId)), _service(service)
    {
        listen(container.read(activeWorkspaceTeamIdProvider), this, [this](const auto&) { follow(); });
        listen(container.read(teamsUserProvider), this, [this](const auto&) { follow(); });
        listen(container.read(groupSummariesProvider), this, [this](const auto&) { follow(); });
        follow();
    }

private:
    struct Basis
    {
        QString workspaceId;
        QString userId;
        std::optional<GroupSummary> entry;

        bool operator==(const Basis&) const = default;
    };

    void follow()
    {
        if (isDisposed())
            return;
        const std::optional<QString> workspaceId = _container->read(activeWorkspaceTeamIdProvider).state();
        const std::optional<QString> userId = _container->read(teamsUserProvider).userId();
        if (!workspaceId || !userId || !_service) {
            ++_generation;
            _basis.reset();
            setState(std::nullopt);
            return;
        }
        // The last known list counts also while it reloads or after it failed.
        const QMap<QString, GroupSummary>& groups = _container->read(groupSummariesProvider).state().groups;
        const auto at = groups.constFind(_groupId);
        Basis next{*workspaceId, *userId, at == groups.cend() ? std::nullopt : std::optional<GroupSummary>(*at)};
        if (_basis == next)
            return;
        const bool sameGroupPlace = _basis && _basis->workspaceId == next.workspaceId && _basis->userId == next.userId;
        _basis = std::move(next);
        if (!sameGroupPlace)
            setState(std::nullopt); // another workspace's or account's read is not this one
        spawn(read(++_generation, *workspaceId), "teams.groupRead");
    }

    [[nodiscard]] QCoro::Task<void> read(quint64 generation, QString workspaceId)
    {
        QPointer<GroupReadNotifier> self(this);
        std::optional<GroupSummary> fresh;
        try {
            fresh = co_await _service->readGroupSummary(workspaceId, _groupId);
        } catch (const std::exception&) {
            fresh.reset(); // the list's entry stands in
        }
        if (!self || self->isDisposed() || self->_generation != generation)
            co_return;
        self->setState(std::move(fresh));
    }

    StateContainer* _container;
    QString _groupId;
    TeamService* _service;
    quint64 _generation = 0;
    std::optional<Basis> _basis;
};

const FamilyProvider<GroupReadNotifier, QString> groupReadProvider{
    "groupReadProvider",
    [](StateContainer& container, const QString& groupId) {
        return std::make_unique<GroupReadNotifier>(container, groupId, teamsAccountOf(container).service);
    },
    FamilyOptions{true}};

} // namespace

const FamilyProvider<ComputedNotifier<std::optional<GroupSummary>>, QString> groupSummaryProvider{
    "groupSummaryProvider", [](StateContainer& container, const QString& groupId) {
        return ComputedNotifier<std::optional<GroupSummary>>::create(
            container, [groupId](Watch& w) -> std::optional<GroupSummary> {
                if (const std::optional<GroupSummary>& read = w.watch(groupReadProvider(groupId)))
                    return read;
                const QMap<QString, GroupSummary>& groups = w.watch(groupSummariesProvider).groups;
                const auto at = groups.constFind(groupId);
                if (at == groups.cend())
                    return std::nullopt;
                return *at;
            });
    }};

const FamilyProvider<ComputedNotifier<std::optional<Team>>, QString> groupProvider{
    "groupProvider", [](StateContainer& container, const QString& groupId) {
        return ComputedNotifier<std::optional<Team>>::create(container, [groupId](Watch& w) -> std::optional<Team> {
            for (const Team& group : w.watch(subTeamsProvider).teams)
                if (group.id == groupId)
                    return group;
            return std::nullopt;
        });
    }};

const FamilyProvider<ComputedNotifier<QList<TeamMember>>, QString> groupPeopleProvider{
    "groupPeopleProvider", [](StateContainer& container, const QString& groupId) {
        return ComputedNotifier<QList<TeamMember>>::create(container, [groupId](Watch& w) {
            QList<TeamMember> members;
            const TeamLoadState<TeamDetail>& detail = w.watch(teamDetailProvider(groupId));
            if (detail.value) {
                members = detail.value->members;
            } else {
                const TeamLoadState<QList<TeamMember>>& list = w.watch(teamMembersProvider(groupId));
                members = list.value.value_or(QList<TeamMember>());
            }
            std::optional<QStringList> guestIds;
            const TeamLoadState<GroupGuests>& guests = w.watch(groupGuestsProvider);
            if (guests.value) {
                const auto at = guests.value->constFind(groupId);
                if (at != guests.value->cend())
                    guestIds = *at;
            }
            return withGroupGuests(members, guestIds, w.watch(workspacePeopleProvider));
        });
    }};

GroupGuestsNotifier::GroupGuestsNotifier(StateContainer& container, TeamService* service)
    : _container(&container), _service(service)
{
    listen(container.read(activeWorkspaceTeamIdProvider), this, [this](const auto&) { reload(); });
    reload();
}

QCoro::Task<GroupGuests> GroupGuestsNotifier::load()
{
    const std::optional<QString> workspaceId = _container->read(activeWorkspaceTeamIdProvider).state();
    TeamService* service = _service;
    if (!workspaceId || !service)
        co_return GroupGuests();
    try {
        co_return co_await service->getGroupGuests(*workspaceId);
    } catch (const std::exception&) {
        co_return GroupGuests(); // a group shows its members without guests
    }
}

const Provider<GroupGuestsNotifier> groupGuestsProvider{"groupGuestsProvider", [](StateContainer& container) {
    return std::make_unique<GroupGuestsNotifier>(container, teamsAccountOf(container).service);
}};

} // namespace tolvik
