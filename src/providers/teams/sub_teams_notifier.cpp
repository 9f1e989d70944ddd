#include "providers/teams/sub_teams_notifier.h"

#include "database/teams/team_cache_helper.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

SubTeamsNotifier::SubTeamsNotifier(StateContainer& container, TeamService* service, TeamCacheHelper* cache)
    : StateNotifier(SubTeamsState{})
    , _container(&container)
    , _service(service)
    , _cache(cache)
{
    listen(container.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { restart(); });
    listen(container.read(teamsUserProvider), this, [this](const std::optional<QString>&) { restart(); });
    restart();
}

void SubTeamsNotifier::restart()
{
    const quint64 generation = ++_generation;
    const std::optional<QString> workspaceId = _container->read(activeWorkspaceTeamIdProvider).state();
    // Nobody's session open: no workspace to ask about.
    if (!workspaceId || !_service) {
        setState(SubTeamsState{false, {}, std::nullopt});
        return;
    }
    setState(SubTeamsState{});
    spawn(load(generation, _container->read(teamsUserProvider).userId(), *workspaceId), "teams.subTeams");
}

void SubTeamsNotifier::reread()
{
    const std::optional<QString> workspaceId = _container->read(activeWorkspaceTeamIdProvider).state();
    if (!workspaceId || !_service || isDisposed())
        return;
    const quint64 generation = ++_generation;
    spawn(load(generation, _container->read(teamsUserProvider).userId(), *workspaceId), "teams.subTeams");
}

QCoro::Task<void> SubTeamsNotifier::load(quint64 generation, std::optional<QString> userId, QString workspaceId)
{
    QPointer<SubTeamsNotifier> self(this);
    TeamCacheHelper& cache = *_cache;
    TeamService& service = *_service;
    bool showedCache = false;
    // The cache holds its session's user's rows only.
    const bool cacheIsTheUsers = userId && !cache.sessionEnded() && cache.userId() == *userId;
    if (cacheIsTheUsers) {
        std::optional<QList<Team>> cached;
        try {
            cached = co_await cache.getSubTeams(workspaceId);
        } catch (const std::exception&) {
            cached.reset();
        }
        if (!self || self->_generation != generation)
            co_return;
        if (cached) {
            showedCache = true;
            self->setState(SubTeamsState{false, *cached, std::nullopt});
        }
    }
    QList<Team> fetched;
    std::optional<QString> failure;
    try {
        fetched = co_await service.getSubTeams(workspaceId);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || self->_generation != generation)
        co_return;
    if (failure) {
        if (!showedCache)
            self->setState(SubTeamsState{false, {}, failure});
        co_return;
    }
    self->setState(SubTeamsState{false, fetched, std::nullopt});
    if (cacheIsTheUsers)
        spawn(cache.saveSubTeams(workspaceId, fetched), "teams.subTeams.save");
}

const Provider<SubTeamsNotifier> subTeamsProvider{
    "subTeamsProvider", [](StateContainer& container) {
        const TeamsAccount account = teamsAccountOf(container);
        return std::make_unique<SubTeamsNotifier>(container, account.service, account.cache);
    }};

} // namespace tolvik
