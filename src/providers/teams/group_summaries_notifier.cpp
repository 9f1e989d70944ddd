#include "providers/teams/group_summaries_notifier.h"

#include "database/teams/team_cache_helper.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/teams/team_event_feed.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <QPointer>

namespace tolvik {

namespace {

QMap<QString, GroupSummary> groupSummariesById(const QList<GroupSummary>& list)
{
    QMap<QString, GroupSummary> out;
    for (const GroupSummary& group : list)
        out.insert(group.id, group); // a later summary of an id replaces an earlier one
    return out;
}

} // namespace

bool memberEventConcerns(const Json& teamId, const QString& workspaceId, const QSet<QString>& groupIds)
{
    const std::optional<QString> id = JsonRead::text(teamId);
    return id && (*id == workspaceId || groupIds.contains(*id));
}

GroupSummariesNotifier::GroupSummariesNotifier(StateContainer& container, TeamService* service,
                                               TeamCacheHelper* cache, TeamEventFeed* events)
    : StateNotifier(GroupSummariesState{})
    , _container(&container)
    , _service(service)
    , _cache(cache)
{
    listen(container.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { reload(); });
    listen(container.read(teamsUserProvider), this, [this](const std::optional<QString>&) { reload(); });
    if (events) {
        QPointer<GroupSummariesNotifier> self(this);
        _removeEvents = events->listenTeamEvents([self](const TeamEvent& event) {
            if (!self || self->isDisposed() || event.kind != QLatin1String("team.member"))
                return;
            const std::optional<QString> workspaceId = self->_container->read(activeWorkspaceTeamIdProvider).state();
            if (!workspaceId)
                return;
            QSet<QString> groupIds;
            for (const Team& group : self->_container->read(subTeamsProvider).state().teams)
                groupIds.insert(group.id);
            const Json* teamId = JsonRead::field(event.data, "team_id");
            if (teamId && memberEventConcerns(*teamId, *workspaceId, groupIds))
                self->rereadSoon();
        });
        _removeReconnect = events->onReconnect([self] {
            if (self && !self->isDisposed())
                self->rereadSoon();
        });
    }
    reload();
}

GroupSummariesNotifier::~GroupSummariesNotifier()
{
    _reread.cancel();
    if (_removeEvents)
        _removeEvents();
    if (_removeReconnect)
        _removeReconnect();
}

void GroupSummariesNotifier::rereadSoon()
{
    _reread.cancel();
    QPointer<GroupSummariesNotifier> self(this);
    _reread = windowScheduler(*_container).singleShot(kRereadDelayMs, [self] {
        if (!self || self->isDisposed())
            return;
        // A group made, moved or deleted elsewhere is in neither list yet: the tree is built from both.
        self->_container->read(subTeamsProvider).reread();
        self->reload();
    });
}

void GroupSummariesNotifier::reload()
{
    if (isDisposed())
        return;
    const quint64 generation = ++_generation;
    const std::optional<QString> workspaceId = _container->read(activeWorkspaceTeamIdProvider).state();
    if (!workspaceId || !_service) {
        _shownFor.clear();
        setState(GroupSummariesState{false, {}, false, std::nullopt});
        return;
    }
    // A re-read for the same user and workspace keeps what is shown until its answers arrive.
    const QString key = _container->read(teamsUserProvider).userId().value_or(QString()) + QLatin1Char('\n') + *workspaceId;
    GroupSummariesState loading = key == _shownFor ? state() : GroupSummariesState{};
    _shownFor = key;
    loading.isLoading = true;
    setState(loading);
    spawn(load(generation, _container->read(teamsUserProvider).userId(), *workspaceId), "teams.groupSummaries");
}

QCoro::Task<void> GroupSummariesNotifier::load(quint64 generation, std::optional<QString> userId, QString workspaceId)
{
    QPointer<GroupSummariesNotifier> self(this);
    TeamCacheHelper* cache = _cache;
    TeamService& service = *_service;
    bool showedCache = false;
    // Signed out nothing is cached; the cache holds its session's user's rows only.
    const bool cacheIsTheUsers = cache && userId && !cache->sessionEnded() && cache->userId() == *userId;
    if (cacheIsTheUsers) {
        std::optional<QList<GroupSummary>> cached;
        try {
            cached = co_await cache->getGroupSummaries(workspaceId);
        } catch (const std::exception&) {
            cached.reset(); // an unreadable cache counts as none
        }
        if (!self || self->_generation != generation)
            co_return;
        if (cached) {
            showedCache = true;
            self->setState(GroupSummariesState{true, groupSummariesById(*cached), false, std::nullopt});
        }
    }
    GroupSummaryList fetched;
    std::optional<QString> failure;
    try {
        fetched = co_await service.listGroupSummaries(workspaceId);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || self->_generation != generation)
        co_return;
    if (failure) {
        GroupSummariesState failed = self->state();
        failed.isLoading = false;
        // With a cached list on screen a failed fetch stays quiet.
        if (!showedCache && failed.groups.isEmpty())
            failed.error = failure;
        self->setState(failed);
        co_return;
    }
    self->setState(GroupSummariesState{false, groupSummariesById(fetched.groups), fetched.truncated, std::nullopt});
    if (cacheIsTheUsers)
        spawn(cache->saveGroupSummaries(workspaceId, fetched.groups), "teams.groupSummaries.save");
}

const Provider<GroupSummariesNotifier> groupSummariesProvider{
    "groupSummariesProvider", [](StateContainer& container) {
        const TeamsAccount account = teamsAccountOf(container);
        return std::make_unique<GroupSummariesNotifier>(container, account.service, account.cache, account.events);
    }};

} // namespace tolvik
