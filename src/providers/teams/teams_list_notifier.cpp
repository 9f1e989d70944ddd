#include "providers/teams/teams_list_notifier.h"

#include "database/teams/team_cache_helper.h"
#include "models/teams/team_member.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/teams/teams_session.h"
#include "services/media/avatar_prefetch_service.h"
#include "services/sync/domain_sync.h"
#include "services/sync/sync_registry.h"
#include "services/teams/team_event_feed.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "services/backend/backend_api_exception.h"

#include <QPointer>

namespace tolvik {

namespace {

// The cache holds its session's user's rows: a list of anyone else is neither read from it nor
// written to it.
bool teamsListCacheIsFor(const TeamCacheHelper* cache, const QString& userId)
{
    return cache && !cache->sessionEnded() && cache->userId() == userId;
}

void teamsListNote(const QString& line)
{
    qCDebug(logCategory("teams.list")).noquote() << line;
}

} // namespace

TeamsListState TeamsListState::copyWith(std::optional<QList<Team>> newTeams,
                                        std::optional<QMap<QString, QString>> newRoles,
                                        std::optional<bool> newIsLoading) const
{
    TeamsListState copy = *this;
    if (newTeams)
        copy.teams = std::move(*newTeams);
    if (newRoles)
        copy.rolesByTeamId = std::move(*newRoles);
    if (newIsLoading)
        copy.isLoading = *newIsLoading;
    return copy;
}

struct TeamsListNotifier::Impl
{
    QPointer<TeamsUserSource> user;
    TeamService* service = nullptr;
    TeamCacheHelper* cache = nullptr;
    TeamEventFeed* events = nullptr;
    SyncRegistry* registry = nullptr;
    std::function<void(QStringList, AliveGuard)> prefetchAvatars;
    std::optional<QString> lastUserId;
    TeamEventFeed::Remover removeEvents;
    TeamEventFeed::Remover removeReconnect;
    bool registered = false;
};

TeamsListNotifier::TeamsListNotifier(TeamsUserSource& user, Deps deps)
    : StateNotifier(TeamsListState::initial())
    , _d(std::make_unique<Impl>())
{
    _d->user = &user;
    // Nobody's session to ask: the list stays as signed out, whoever the user source names.
    if (!deps.service || !deps.cache)
        return;
    _d->service = deps.service;
    _d->cache = deps.cache;
    _d->events = deps.events;
    _d->registry = deps.registry;
    _d->prefetchAvatars = std::move(deps.prefetchAvatars);

    spawn(loadFromCache(), "teams.list.initialCache");
    if (_d->registry)
        registerWithSyncRegistry();

    QPointer<TeamsListNotifier> self(this);
    if (_d->events) {
        _d->removeEvents = _d->events->listenTeamEvents([self](const TeamEvent& event) {
            if (!self || event.kind != QLatin1String("team.member"))
                return;
            const std::optional<QString> userId = self->currentUserId();
            if (userId && JsonRead::text(event.data, "user_id") == userId)
                spawn(self->refreshTeams(), "teams.list.memberEvent");
        });
        _d->removeReconnect = _d->events->onReconnect([self] {
            if (self)
                spawn(self->refreshTeams(), "teams.list.reconnect");
        });
    }

    listen(user, this, [this](const std::optional<QString>& userId) { onUserChanged(userId); }, true);
}

TeamsListNotifier::~TeamsListNotifier()
{
    if (!isDisposed())
        dispose();
}

void TeamsListNotifier::onDispose()
{
    if (_d->removeEvents)
        std::exchange(_d->removeEvents, nullptr)();
    if (_d->removeReconnect)
        std::exchange(_d->removeReconnect, nullptr)();
}

std::optional<QString> TeamsListNotifier::currentUserId() const
{
    return _d->user && _d->service ? _d->user->userId() : std::nullopt;
}

void TeamsListNotifier::onUserChanged(const std::optional<QString>& userId)
{
    const std::optional<QString> previous = std::exchange(_d->lastUserId, userId);
    if (!userId) {
        if (previous && (!state().teams.isEmpty() || state().hasFetched))
            setState(TeamsListState::signedOut());
        return;
    }
    const bool otherAccount = previous && previous != userId;
    if (state().fetchedForUserId != userId || otherAccount) {
        // A list shown for the previous account must not stay up while the
        // new account's loads.
        if (otherAccount)
            setState(TeamsListState::initial());
        spawn(hydrateFromCache(), "teams.list.hydrate");
        spawn(refreshTeams(), "teams.list.signIn");
    }
}

void TeamsListNotifier::registerWithSyncRegistry()
{
    QPointer<TeamsListNotifier> self(this);
    auto hydrate = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->hydrateFromCache();
    };
    auto fetch = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->refreshTeams();
    };
    DomainSync domain
        = DomainSync::refreshingGlobal(QString::fromLatin1(kDomain), SyncPriority::high, true, hydrate, fetch);
    domain.hydrateTimeoutMs = DomainSync::kHydrateTimeoutMs;
    _d->registry->unregister(QString::fromLatin1(kDomain));
    _d->registry->registerDomain(std::move(domain));
    _d->registered = true;
}

QCoro::Task<void> TeamsListNotifier::loadFromCache()
{
    // The first read must not overwrite a list that arrived meanwhile.
    co_await applyCachedTeams(true, std::nullopt, QStringLiteral("initial cache read failed: "));
}

QCoro::Task<void> TeamsListNotifier::hydrateFromCache()
{
    co_await applyCachedTeams(false, false, QStringLiteral("hydration failed: "));
}

QCoro::Task<void> TeamsListNotifier::applyCachedTeams(bool onlyIntoEmptyList, std::optional<bool> isLoading,
                                                      QString failureNote)
{
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        co_return;
    QPointer<TeamsListNotifier> self(this);
    TeamCacheHelper* cache = _d->cache;
    if (!teamsListCacheIsFor(cache, *userId))
        co_return;
    try {
        const TeamsWithRoles cached = co_await cache->getTeamsWithRoles();
        if (!self || cached.teams.isEmpty() || self->currentUserId() != userId
            || (onlyIntoEmptyList && !self->state().teams.isEmpty()))
            co_return;
        self->setState(self->state().copyWith(cached.teams, cached.rolesByTeamId, isLoading));
    } catch (const std::exception& error) {
        teamsListNote(failureNote + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<bool> TeamsListNotifier::refreshTeams()
{
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        co_return false;
    QPointer<TeamsListNotifier> self(this);
    if (!state().isLoading)
        setState(state().copyWith(std::nullopt, std::nullopt, true));
    const Instant startedAt = Clock::instance().now();
    TeamService* service = _d->service;
    TeamCacheHelper* cache = _d->cache;
    TeamsWithRoles fetched;
    try {
        fetched = co_await service->getMyTeams();
    } catch (const std::exception& error) {
        teamsListNote(QStringLiteral("refresh failed: ") + QString::fromUtf8(error.what()));
        if (self && self->currentUserId() == userId)
            self->setState(self->state().copyWith(std::nullopt, std::nullopt, false));
        co_return false;
    }
    if (!self)
        co_return false;
    // The account changed while the backend answered: this list is not the
    // signed-in user's.
    if (self->currentUserId() != userId)
        co_return false;
    TeamsListState next;
    next.teams = fetched.teams;
    next.rolesByTeamId = fetched.rolesByTeamId;
    next.isLoading = false;
    next.hasFetched = true;
    next.fetchedForUserId = userId;
    next.fetchedAt = startedAt;
    self->setState(std::move(next));
    try {
        if (teamsListCacheIsFor(cache, *userId))
            co_await cache->saveTeams(fetched.teams, fetched.rolesByTeamId);
    } catch (const std::exception& error) {
        teamsListNote(QStringLiteral("saving teams failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    if (!self)
        co_return true;
    spawn(self->warmMembers(fetched.teams), "teams.list.warmMembers");
    co_return true;
}

QCoro::Task<void> TeamsListNotifier::warmMembers(QList<Team> teams)
{
    QPointer<TeamsListNotifier> self(this);
    co_await prefetchAllTeamMembers(teams);
    if (!self || !self->_d->prefetchAvatars)
        co_return;
    QStringList ids;
    for (const Team& team : self->state().teams)
        ids << team.id;
    self->_d->prefetchAvatars(ids, AliveGuard(self.data()));
}

QCoro::Task<bool> TeamsListNotifier::prefetchAllTeamMembers(QList<Team> teams)
{
    QPointer<TeamsListNotifier> self(this);
    TeamService* service = _d->service;
    TeamCacheHelper* cache = _d->cache;
    const std::optional<QString> userId = currentUserId();
    bool allGood = true;
    for (const Team& team : teams) {
        // Warming runs in the background: it ends with the list (sign-out,
        // account switch, window closed), not one request later.
        if (!self || self->isDisposed() || !userId || self->currentUserId() != userId)
            co_return false;
        try {
            const QList<TeamMember> members = co_await service->getTeamMembers(team.id);
            if (!self || self->isDisposed() || self->currentUserId() != userId)
                co_return false;
            co_await cache->saveTeamMembers(team.id, members);
        } catch (const std::exception& error) {
            teamsListNote(QStringLiteral("member prefetch failed for %1: %2").arg(team.id, QString::fromUtf8(error.what())));
            allGood = false;
        }
    }
    co_return allGood;
}

void TeamsListNotifier::replaceTeam(const QString& teamId, const std::function<Team(const Team&)>& change)
{
    if (isDisposed())
        return;
    QList<Team> teams = state().teams;
    for (Team& team : teams) {
        if (team.id == teamId)
            team = change(team);
    }
    setState(state().copyWith(teams, std::nullopt, std::nullopt));
    if (const std::optional<QString> userId = currentUserId(); userId && teamsListCacheIsFor(_d->cache, *userId))
        spawn(_d->cache->saveTeams(teams, state().rolesByTeamId), "teams.list.saveLocalChange");
}

QCoro::Task<void> TeamsListNotifier::setModule(QString teamId, QString moduleWire, bool enabled)
{
    const auto found = std::find_if(state().teams.begin(), state().teams.end(),
                                    [&](const Team& team) { return team.id == teamId; });
    if (found == state().teams.end())
        co_return;
    const QStringList before = found->modules;
    QStringList optimistic = before;
    optimistic.removeAll(moduleWire);
    if (enabled)
        optimistic << moduleWire;
    replaceTeam(teamId, [&](const Team& team) { return team.copyWith(std::nullopt, optimistic); });
    QPointer<TeamsListNotifier> self(this);
    TeamService* service = _d->service;
    std::exception_ptr failure;
    QStringList fromServer;
    try {
        fromServer = co_await service->setModule(teamId, moduleWire, enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A refusal puts the list back exactly as it was and goes to the caller.
    const QStringList modules = failure ? before : fromServer;
    self->replaceTeam(teamId, [&](const Team& team) { return team.copyWith(std::nullopt, modules); });
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> TeamsListNotifier::setModule(QString teamId, WorkspaceModule module, bool enabled)
{
    QCoro::Task<void> switching = setModule(std::move(teamId), workspaceModuleWire(module), enabled);
    co_await std::move(switching);
}

void TeamsListNotifier::updateTeamBuildChannel(const QString& teamId, const QString& channel)
{
    replaceTeam(teamId, [&](const Team& team) { return team.copyWith(channel); });
}

void TeamsListNotifier::updateTeamShareHistoryWithNewMembers(const QString& teamId, bool enabled)
{
    replaceTeam(teamId, [&](const Team& team) { return team.copyWith(std::nullopt, std::nullopt, enabled); });
}

const Provider<TeamsListNotifier> myTeamsProvider{"myTeamsProvider", [](StateContainer& container) {
    const TeamsAccount account = teamsAccountOf(container);
    AccountSession* session = sessionOf(container);
    AvatarPrefetchService* avatars = session ? &AvatarPrefetchService::of(*session) : nullptr;
    TeamsListNotifier::Deps deps;
    deps.service = account.service;
    deps.cache = account.cache;
    deps.events = account.events;
    deps.registry = account.registry;
    if (avatars) {
        deps.prefetchAvatars = [avatars](QStringList teamIds, AliveGuard holder) {
            spawn(avatars->prefetchAll(std::move(teamIds), std::move(holder)), "teams.list.avatars");
        };
    }
    return std::make_unique<TeamsListNotifier>(container.read(teamsUserProvider), std::move(deps));
}};

const Computed<std::optional<QList<Team>>> myTeamsAsyncProvider{
    "myTeamsAsyncProvider", [](Watch& w) -> std::optional<QList<Team>> {
        const TeamsListState& list = w.watch(myTeamsProvider);
        if (list.teams.isEmpty() && (list.isLoading || !list.hasFetched))
            return std::nullopt;
        return list.teams;
    }};

std::optional<QString> TeamsListNotifier::refusalText(const std::exception& error)
{
    if (const auto* refusal = dynamic_cast<const BackendApiException*>(&error))
        return refusal->message();
    return std::nullopt;
}

} // namespace tolvik
