#include "providers/teams/team_providers.h"

#include "providers/state/failed_read_retry.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/team_load_account.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "services/teams/team_event_feed.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/teams/team_service.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json_read.h"

#include <QPointer>

#include <functional>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

// A team fetch that ran past its limit, with the sentence to show.
class TeamFetchTimeout : public std::runtime_error
{
public:
    explicit TeamFetchTimeout(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The account's service; a holder made while nobody's session is open asks nothing.
TeamService& teamLoadService(TeamService* service)
{
    if (!service)
        throw NotSignedInException();
    return *service;
}

// Follows the account unless there is none to ask: then the holder stays parked.
template <typename Holder>
void teamLoadFollowIfSignedIn(std::shared_ptr<TeamLoadAccount>& slot, TeamsUserSource& user, Holder* holder,
                              const TeamService* service, std::optional<QString> teamId,
                              std::function<TeamsListNotifier*()> teamsList)
{
    if (!service) {
        holder->park();
        return;
    }
    teamLoadFollowAccount(slot, user, holder, std::move(teamId), std::move(teamsList));
}

// Reloads the holder on the team events `wanted` accepts and after each
// reconnect of the feed, which may have missed some while it was down.
template <typename Holder, typename Wanted>
void teamLoadReloadOnEvents(TeamEventFeed* events, Holder* holder, std::shared_ptr<TeamLoadAccount> account,
                            Wanted wanted, std::function<void()>& removeEvents, std::function<void()>& removeReconnect)
{
    if (!events || !account)
        return;
    QPointer<Holder> self(holder);
    removeEvents = events->listenTeamEvents([self, account, wanted](const TeamEvent& event) {
        if (self && wanted(event))
            teamLoadReloadIfLive(self.data(), account);
    });
    removeReconnect = events->onReconnect([self, account] {
        if (self)
            teamLoadReloadIfLive(self.data(), account);
    });
}

void teamLoadStopEvents(std::function<void()>& removeEvents, std::function<void()>& removeReconnect)
{
    if (removeEvents)
        std::exchange(removeEvents, nullptr)();
    if (removeReconnect)
        std::exchange(removeReconnect, nullptr)();
}

} // namespace

// ---- one team with its members ----

TeamDetailNotifier::TeamDetailNotifier(TeamsUserSource& user, QString teamId, TeamLoadDeps deps)
    : _teamId(std::move(teamId))
    , _service(deps.service)
{
    teamLoadFollowIfSignedIn(_account, user, this, _service, _teamId, deps.teams);
    teamLoadReloadOnEvents(
        deps.events, this, _account,
        [teamId = _teamId](const TeamEvent& event) {
            return event.kind == QLatin1String("team.member") && JsonRead::text(event.data, "team_id") == teamId;
        },
        _removeEvents, _removeReconnect);
    if (deps.retries && _service) {
        _retry = std::make_unique<FailedReadRetry>(
            *deps.retries, [this](const QString&) { reload(); },
            [this](const QString&) { return !isDisposed() && listenerCount() > 0 && state().error.has_value(); });
    }
}

TeamDetailNotifier::~TeamDetailNotifier()
{
    if (!isDisposed())
        dispose();
}

void TeamDetailNotifier::onDispose()
{
    teamLoadStopEvents(_removeEvents, _removeReconnect);
    if (_retry)
        _retry->stop();
}

void TeamDetailNotifier::loadEnded(const std::exception_ptr& failure)
{
    if (!_retry)
        return;
    if (!failure) {
        _retry->readSucceeded(QString());
        return;
    }
    // A fetch past its own limit got no answer, like any other time limit.
    if (failureAs<TeamFetchTimeout>(failure))
        _retry->readFailed(QString(), std::make_exception_ptr(TimeoutError(kFetchLimitMs)));
    else
        _retry->readFailed(QString(), failure);
}

QCoro::Task<TeamDetail> TeamDetailNotifier::load()
{
    QPointer<TeamDetailNotifier> self(this);
    const QString teamId = _teamId;
    TeamService* service = &teamLoadService(_service);
    const std::shared_ptr<TeamLoadAccount> account = _account;
    const std::optional<QString> userId = account ? account->userId : std::nullopt;
    TeamDetail detail;
    bool timedOut = false;
    try {
        QCoro::Task<std::optional<Team>> fetchTeam = withTimeout(service->getTeamById(teamId), kFetchLimitMs);
        detail.team = co_await std::move(fetchTeam);
    } catch (const TimeoutError&) {
        timedOut = true;
    }
    if (timedOut)
        throw TeamFetchTimeout(teamTimeoutText());
    // A holder that went away, or whose account left, asks for nothing more.
    if (!self || self->isDisposed() || (account && (!account->live || account->userId != userId)))
        throw CancelledError();
    try {
        QCoro::Task<QList<TeamMember>> fetchMembers = withTimeout(service->getTeamMembers(teamId), kFetchLimitMs);
        detail.members = co_await std::move(fetchMembers);
    } catch (const TimeoutError&) {
        timedOut = true;
    }
    if (timedOut)
        throw TeamFetchTimeout(membersTimeoutText());
    co_return detail;
}

// ---- members, cache first ----

TeamMembersNotifier::TeamMembersNotifier(TeamsUserSource& user, QString teamId, TeamLoadDeps deps)
    : _teamId(std::move(teamId))
    , _service(deps.service)
{
    teamLoadFollowIfSignedIn(_account, user, this, _service, _teamId, deps.teams);
}

QCoro::Task<QList<TeamMember>> TeamMembersNotifier::load()
{
    const QString teamId = _teamId;
    TeamService* service = &teamLoadService(_service);
    co_return co_await service->getTeamMembersCacheFirst(teamId);
}

// ---- my invitations ----

MyInvitesNotifier::MyInvitesNotifier(TeamsUserSource& user, TeamLoadDeps deps) : _service(deps.service)
{
    teamLoadFollowIfSignedIn(_account, user, this, _service, std::nullopt, {});
    teamLoadReloadOnEvents(
        deps.events, this, _account,
        [](const TeamEvent& event) { return event.kind == QLatin1String("team.invite"); }, _removeEvents,
        _removeReconnect);
}

MyInvitesNotifier::~MyInvitesNotifier()
{
    if (!isDisposed())
        dispose();
}

void MyInvitesNotifier::onDispose()
{
    teamLoadStopEvents(_removeEvents, _removeReconnect);
}

QCoro::Task<QList<Json>> MyInvitesNotifier::load()
{
    TeamService* service = &teamLoadService(_service);
    co_return co_await service->getMyInvites();
}

// ---- the workspace server's token ----

TeamServerTokenNotifier::TeamServerTokenNotifier(TeamsUserSource& user, QString teamId, TeamLoadDeps deps)
    : _teamId(std::move(teamId))
    , _service(deps.service)
{
    teamLoadFollowIfSignedIn(_account, user, this, _service, _teamId, deps.teams);
}

QCoro::Task<std::optional<QString>> TeamServerTokenNotifier::load()
{
    const QString teamId = _teamId;
    TeamService* service = &teamLoadService(_service);
    const std::optional<Json> config = co_await service->getServerConfig(teamId);
    if (!config)
        co_return std::nullopt;
    co_return JsonRead::text(*config, "server_token");
}

// ---- providers ----

namespace {

// The session's services, and the window's teams list for account changes.
TeamLoadDeps teamLoadDepsIn(StateContainer& container)
{
    const TeamsAccount account = teamsAccountOf(container);
    TeamLoadDeps deps;
    deps.service = account.service;
    deps.events = account.events;
    deps.teams = teamsListIn(container);
    deps.retries = windowProcessScheduler(container);
    return deps;
}

} // namespace

const FamilyProvider<TeamDetailNotifier, QString> teamDetailProvider{
    "teamDetailProvider", [](StateContainer& container, const QString& teamId) {
        return std::make_unique<TeamDetailNotifier>(container.read(teamsUserProvider), teamId, teamLoadDepsIn(container));
    }};

const FamilyProvider<TeamMembersNotifier, QString> teamMembersProvider{
    "teamMembersProvider", [](StateContainer& container, const QString& teamId) {
        return std::make_unique<TeamMembersNotifier>(container.read(teamsUserProvider), teamId, teamLoadDepsIn(container));
    }};

const Provider<MyInvitesNotifier> myInvitesProvider{"myInvitesProvider", [](StateContainer& container) {
    return std::make_unique<MyInvitesNotifier>(container.read(teamsUserProvider), teamLoadDepsIn(container));
}};

const FamilyProvider<TeamServerTokenNotifier, QString> teamServerTokenProvider{
    "teamServerTokenProvider",
    [](StateContainer& container, const QString& teamId) {
        return std::make_unique<TeamServerTokenNotifier>(container.read(teamsUserProvider), teamId,
                                                         teamLoadDepsIn(container));
    },
    FamilyOptions{.autoDispose = true}};

void invalidateTeamDetail(StateContainer& container, const QString& teamId)
{
    if (container.contains(teamDetailProvider(teamId)))
        container.read(teamDetailProvider(teamId)).reload();
}

} // namespace tolvik
