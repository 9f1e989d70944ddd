#include "providers/teams/team_roles_provider.h"

#include "database/teams/team_cache_helper.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_load_account.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "services/teams/team_event_feed.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

namespace tolvik {

namespace {

void teamRolesNote(const char* what, const std::exception& error)
{
    qCDebug(logCategory("people.roles")) << what << error.what();
}

} // namespace

TeamRolesNotifier::TeamRolesNotifier(QString teamId, TeamsUserSource& user, TeamsListNotifier& teams, Deps deps)
    : StateNotifier(std::nullopt)
    , _teamId(std::move(teamId))
    , _cache(deps.cache)
    , _service(deps.service)
{
    QPointer<TeamRolesNotifier> self(this);
    if (deps.events)
        _stopEvents = deps.events->listenTeamEvents([self](const TeamEvent& event) {
            if (!self || self->isDisposed() || event.kind != QLatin1String("team.member"))
                return;
            if (JsonRead::text(event.data, "team_id") == self->_teamId)
                spawn(self->reload(true), "people.roles.memberEvent");
        });
    // The teams list changes after every refresh, and the member cache with it.
    _teams = &teams;
    listen(teams, this, [this](const TeamsListState& list) { onTeamsChanged(list); });
    listen(user, this, [this](const std::optional<QString>& userId) { onUserChanged(userId); }, true);
}

TeamRolesNotifier::~TeamRolesNotifier()
{
    if (!isDisposed())
        dispose();
}

void TeamRolesNotifier::onDispose()
{
    if (_stopEvents)
        std::exchange(_stopEvents, nullptr)();
}

void TeamRolesNotifier::onUserChanged(const std::optional<QString>& userId)
{
    if (isDisposed())
        return;
    if (userId != _userId) {
        _userId = userId;
        _fetchedEmpty = false;
        ++_reads;
        _live = false;
        setState(std::nullopt);
    }
    if (!userId)
        return;
    // The account that read last reads again at once; another one first waits
    // for its own teams list, so a team it is not in is never asked for.
    if (_live || !_readFor || _readFor == userId)
        goLive();
    else
        onTeamsChanged(_teams->state());
}

void TeamRolesNotifier::onTeamsChanged(const TeamsListState& list)
{
    if (isDisposed() || !_userId)
        return;
    if (_live)
        spawn(reload(), "people.roles.teamsChanged");
    else if (teamListStanding(list, _userId, _teamId) == TeamListStanding::listed)
        goLive();
}

void TeamRolesNotifier::goLive()
{
    _live = true;
    _readFor = _userId;
    spawn(reload(), "people.roles.read");
}

QCoro::Task<void> TeamRolesNotifier::reload(bool fetch)
{
    const std::optional<QString> userId = _userId;
    if (!userId || !_live || _teamId.isEmpty() || isDisposed() || !_cache || !_service)
        co_return;
    QPointer<TeamRolesNotifier> self(this);
    const quint64 read = ++_reads;
    const QString teamId = _teamId;
    TeamCacheHelper* cache = _cache;
    TeamService* service = _service;
    QList<TeamMember> members;
    try {
        if (!fetch) {
            members = co_await cache->getTeamMembers(teamId);
            if (!self || self->isDisposed())
                co_return;
            // A team always has a member: an empty answer means not cached yet.
            if (members.isEmpty() && self->_fetching)
                co_return; // the fetch in flight answers
            fetch = members.isEmpty() && !self->_fetchedEmpty;
            if (fetch)
                self->_fetchedEmpty = true;
        }
        if (fetch) {
            self->_fetching = true;
            QList<TeamMember> fresh;
            try {
                fresh = co_await service->getTeamMembers(teamId);
                if (self && self->_userId == userId)
                    co_await cache->saveTeamMembers(teamId, fresh);
            } catch (...) {
                if (self)
                    self->_fetching = false;
                throw;
            }
            if (!self || self->isDisposed())
                co_return;
            self->_fetching = false;
            // A read that started meanwhile may have found the cache still empty.
            if (self->_userId != userId || self->_reads != read) {
                if (self->_userId)
                    spawn(self->reload(), "people.roles.afterFetch");
                co_return;
            }
            members = std::move(fresh);
        }
    } catch (const std::exception& error) {
        teamRolesNote("members unreadable:", error);
        co_return;
    }
    if (!self || self->isDisposed() || self->_reads != read || self->_userId != userId)
        co_return;
    QList<TeamRoleEntry> roles;
    roles.reserve(members.size());
    for (const TeamMember& member : members)
        roles.append(TeamRoleEntry{member.userId, teamMemberRoleWire(member.role)});
    self->setState(std::move(roles));
}

const FamilyProvider<TeamRolesNotifier, QString> teamRolesProvider{
    "teamRolesProvider",
    [](StateContainer& container, const QString& teamId) {
        const TeamsAccount account = teamsAccountOf(container);
        TeamRolesNotifier::Deps deps;
        deps.cache = account.cache;
        deps.service = account.service;
        deps.events = account.events;
        return std::make_unique<TeamRolesNotifier>(teamId, container.read(teamsUserProvider),
                                                   container.read(myTeamsProvider), std::move(deps));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
