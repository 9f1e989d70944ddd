#include "providers/agents/agent_task_list_notifier.h"

#include "database/cache/app_cache_database.h"
#include "models/common/record_json.h"
#include "providers/presence/account_switch.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/agents/agent_task_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/session_dio_tokens.h"
#include "services/sync/domain_sync.h"
#include "services/sync/sync_registry.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <utility>

namespace tolvik {

namespace {

void agentTaskListNote(const QString& line)
{
    qCDebug(logCategory("agents.runs")).noquote() << line;
}

GatewayCatchUp<InboxEvent>::EventSource agentTaskListInboxEvents(ChatInboxRouter& router)
{
    QPointer<ChatInboxRouter> guard(&router);
    return [guard](std::function<void(InboxEvent)> sink) -> std::function<void()> {
        if (!guard)
            return [] {};
        return listenToInboxStream(*guard, &ChatInboxRouter::agentRuns,
                                   [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
    };
}

// The holder's members, reached through a guard taken by value: the catch-up
// and the sync registry may outlive the holder.
QCoro::Task<bool> agentTaskListRefreshOf(QPointer<AgentTaskListNotifier> self)
{
    if (!self || self->isDisposed())
        co_return false;
    co_return co_await self->refreshRuns();
}

QCoro::Task<void> agentTaskListApplyOf(QPointer<AgentTaskListNotifier> self, InboxEvent event)
{
    if (self && !self->isDisposed())
        co_await self->applyRunEvent(std::move(event));
}

QCoro::Task<void> agentTaskListHydrateOf(QPointer<AgentTaskListNotifier> self)
{
    if (self && !self->isDisposed())
        co_await self->hydrateFromCache();
}

bool agentRunNullOrAbsent(const Json& data, const char* key)
{
    return JsonRead::field(data, key) == nullptr;
}

} // namespace

bool agentRunIgnored(const Json& data)
{
    const std::optional<QString> kind = JsonRead::text(data, "kind");
    if (!kind)
        return false;
    if (*kind == QLatin1String("interactive"))
        return true;
    if (*kind == QLatin1String("chat_turn"))
        return agentRunNullOrAbsent(data, "trigger_id") && agentRunNullOrAbsent(data, "owning_task_id");
    return false;
}

std::optional<AgentTask> agentRunUpdate(const QList<AgentTask>& runs, const Json& data)
{
    const std::optional<QString> runId = JsonRead::text(data, "run_id");
    const AgentTask* found = nullptr;
    for (const AgentTask& run : runs) {
        if (runId && run.id() == *runId) {
            found = &run;
            break;
        }
    }
    const AgentTaskStatus status = agentTaskStatusFromString(record_json::optionalText(data, "status"));
    if (!found || !isActiveAgentTaskStatus(status) || !agentRunNullOrAbsent(data, "dismissed_at"))
        return std::nullopt;
    Json patched = found->toJson();
    for (const char* key : {"agent_type", "status", "room_id", "owning_task_id", "error_message", "completed_at"}) {
        const auto value = data.find(key);
        if (value != data.end())
            patched[key] = *value;
    }
    return AgentTask::fromJson(patched);
}

AgentTaskListNotifier::AgentTaskListNotifier(Deps deps)
    : StateNotifier(AgentTaskListState{})
    , _service(deps.service)
    , _cache(deps.cache ? deps.cache : &AppCacheDatabase::instance())
    , _registry(deps.registry)
    , _teamId(std::move(deps.teamId))
    , _userId(std::move(deps.userId))
{
    if (!_service) {
        _ownService = std::make_unique<AgentTaskService>(DioTokens::none());
        _service = _ownService.get();
    }
    QPointer<AgentTaskListNotifier> self(this);
    spawn(agentTaskListHydrateOf(self), "agent_tasks.hydrate");
    registerDomain();
    GatewayCatchUp<InboxEvent>::Options live;
    live.onConnect = std::move(deps.onConnect);
    _live = std::make_unique<GatewayCatchUp<InboxEvent>>(
        [self](InboxEvent event) { return agentTaskListApplyOf(self, std::move(event)); },
        [self]() -> QCoro::Task<void> { co_await agentTaskListRefreshOf(self); },
        std::move(deps.events), std::move(live));
}

AgentTaskListNotifier::~AgentTaskListNotifier()
{
    if (!isDisposed())
        dispose();
}

void AgentTaskListNotifier::onDispose()
{
    if (_live)
        _live->dispose();
}

void AgentTaskListNotifier::registerDomain()
{
    QPointer<AgentTaskListNotifier> self(this);
    auto scopes = [self]() -> QCoro::Task<QList<SyncScope>> {
        QList<SyncScope> listed;
        if (self && !self->isDisposed()) {
            if (const std::optional<QString> teamId = self->activeTeamId())
                listed.append(SyncScope{QString::fromLatin1(kDomain), QStringLiteral("team:") + *teamId});
        }
        co_return listed;
    };
    DomainSync domain = DomainSync::refreshing(
        QString::fromLatin1(kDomain), SyncPriority::normal, false, [self] { return agentTaskListHydrateOf(self); },
        std::move(scopes), [self](SyncScope) { return agentTaskListRefreshOf(self); });
    domain.hydrateTimeoutMs = DomainSync::kHydrateTimeoutMs;
    // A holder made again replaces its predecessor's registration.
    if (!_registry)
        return;
    _registry->unregister(domain.name);
    _registry->registerDomain(std::move(domain));
}

QCoro::Task<void> AgentTaskListNotifier::hydrateFromCache()
{
    QPointer<AgentTaskListNotifier> self(this);
    AppCacheDatabase* cache = _cache;
    const std::optional<QString> teamId = activeTeamId();
    const std::optional<QString> userId = signedInUserId();
    if (!teamId || !userId)
        co_return;
    QList<AgentTask> kept;
    try {
        for (const AgentTask& run : co_await cache->getAgentTasks()) {
            // The cache is per machine: another account's runs of a shared workspace stay hidden.
            if (run.teamId() == teamId && run.userId() == *userId)
                kept.append(run);
        }
    } catch (const std::exception& error) {
        agentTaskListNote(QStringLiteral("hydration failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    // Only a first showing: a fetched list or an event is newer than the cache.
    if (!self || self->isDisposed() || kept.isEmpty() || !self->state().isLoading()
        || self->activeTeamId() != teamId || self->signedInUserId() != userId)
        co_return;
    self->setState(self->state().withData(std::move(kept)));
}

QCoro::Task<bool> AgentTaskListNotifier::refreshRuns()
{
    QPointer<AgentTaskListNotifier> self(this);
    AgentTaskService* service = _service;
    AppCacheDatabase* cache = _cache;
    const std::optional<QString> teamId = activeTeamId();
    const std::optional<QString> userId = signedInUserId();
    const quint64 generation = ++_refreshGeneration;
    if (!teamId) {
        setState(state().withData({}));
        co_return false;
    }
    // Fetches overlap (a workspace change, a sync pass, a gateway opening):
    // only the newest one, for the workspace and user still active, may set
    // the list and the cache.
    QList<AgentTask> runs;
    try {
        runs = co_await service->listWorkRuns(*teamId);
    } catch (...) {
        agentTaskListNote(QStringLiteral("refresh failed"));
        if (self && self->isCurrentRefresh(generation, teamId, userId))
            self->setState(self->state().withError(std::current_exception()));
        co_return false;
    }
    if (!self || !self->isCurrentRefresh(generation, teamId, userId))
        co_return false;
    self->setState(self->state().withData(runs));
    try {
        co_await cache->saveAgentTasks(std::move(runs));
    } catch (const std::exception& error) {
        agentTaskListNote(QStringLiteral("saving failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> AgentTaskListNotifier::applyRunEvent(InboxEvent event)
{
    QPointer<AgentTaskListNotifier> self(this);
    const Json& data = event.data;
    if (!JsonRead::text(data, "run_id"))
        co_return;
    const std::optional<QString> userId = signedInUserId();
    if (!userId || JsonRead::text(data, "user_id") != userId)
        co_return;
    const std::optional<QString> teamId = activeTeamId();
    if (!teamId || JsonRead::text(data, "team_id") != teamId)
        co_return;
    if (agentRunIgnored(data))
        co_return;
    const QList<AgentTask>* listed = state().data();
    if (!listed) {
        co_await agentTaskListRefreshOf(self);
        co_return;
    }
    const std::optional<AgentTask> updated = agentRunUpdate(*listed, data);
    if (!updated) {
        co_await agentTaskListRefreshOf(self);
        co_return;
    }
    QList<AgentTask> next = *listed;
    for (AgentTask& run : next) {
        if (run.id() == updated->id())
            run = *updated;
    }
    setState(state().withData(std::move(next)));
}

bool AgentTaskListNotifier::isCurrentRefresh(quint64 generation, const std::optional<QString>& teamId,
                                             const std::optional<QString>& userId) const
{
    return !isDisposed() && _refreshGeneration == generation && activeTeamId() == teamId && signedInUserId() == userId;
}

void AgentTaskListNotifier::clearState()
{
    if (isDisposed())
        return;
    ++_refreshGeneration;
    setState(state().withData({}));
}

TaskAgentRunsNotifier::~TaskAgentRunsNotifier()
{
    if (!isDisposed())
        dispose();
}

TaskAgentRunsNotifier::TaskAgentRunsNotifier(QString taskId, std::function<std::optional<QString>()> teamId,
                                             AgentTaskService* service)
    : StateNotifier(AgentTaskListState{})
    , _taskId(std::move(taskId))
    , _teamId(std::move(teamId))
    , _service(service)
{
    if (!_service) {
        _ownService = std::make_unique<AgentTaskService>(DioTokens::none());
        _service = _ownService.get();
    }
    spawn(fetch(), "task_agent_runs.fetch");
}

void TaskAgentRunsNotifier::followRuns(GatewayCatchUp<InboxEvent>::EventSource events)
{
    if (!events || isDisposed())
        return;
    QPointer<TaskAgentRunsNotifier> self(this);
    _stopFollowing = events([self](const InboxEvent& event) {
        if (self && !self->isDisposed() && self->concerns(event.data))
            spawn(self->fetch(), "task_agent_runs.live");
    });
}

bool TaskAgentRunsNotifier::concerns(const Json& data) const
{
    if (JsonRead::text(data, "owning_task_id") == _taskId)
        return true;
    const std::optional<QString> runId = JsonRead::text(data, "run_id");
    if (const QList<AgentTask>* runs = state().data(); runs && runId) {
        for (const AgentTask& run : *runs)
            if (run.id() == *runId)
                return true;
    }
    return false;
}

void TaskAgentRunsNotifier::onDispose()
{
    if (_stopFollowing)
        std::exchange(_stopFollowing, {})();
}

QCoro::Task<void> TaskAgentRunsNotifier::fetch()
{
    QPointer<TaskAgentRunsNotifier> self(this);
    AgentTaskService* service = _service;
    const QString taskId = _taskId;
    const std::optional<QString> teamId = _teamId ? _teamId() : std::nullopt;
    const quint64 generation = ++_generation;
    try {
        QList<AgentTask> runs = co_await service->listTasks(taskId, teamId);
        if (self && !self->isDisposed() && self->_generation == generation)
            self->setState(self->state().withData(std::move(runs)));
    } catch (...) {
        if (self && !self->isDisposed() && self->_generation == generation)
            self->setState(self->state().withError(std::current_exception()));
    }
}

const Provider<AgentTaskListNotifier> agentTaskListProvider{"agentTaskListProvider", [](StateContainer& container) {
    auto& teamId = container.read(activeWorkspaceTeamIdProvider);
    auto& userId = container.read(ownUserIdProvider);
    QPointer<StateNotifierBase> teamGuard(&teamId);
    QPointer<StateNotifierBase> userGuard(&userId);
    AgentTaskListNotifier::Deps deps;
    deps.teamId = [teamGuard, &teamId]() -> std::optional<QString> {
        if (!teamGuard || teamGuard->isDisposed())
            return std::nullopt;
        return teamId.state();
    };
    deps.userId = [userGuard, &userId]() -> std::optional<QString> {
        if (!userGuard || userGuard->isDisposed())
            return std::nullopt;
        return userId.state();
    };
    deps.service = container.read(agentTaskServiceProvider).state();
    // The window's account's runs stream, openings and sync; signed out, none.
    if (AccountSession* session = sessionOf(container)) {
        deps.registry = &session->syncRegistry();
        deps.events = agentTaskListInboxEvents(session->inboxRouter());
        deps.onConnect = gatewayOpenings(session->gateway());
    } else {
        deps.onConnect = gatewayNeverConnects();
    }
    auto notifier = std::make_unique<AgentTaskListNotifier>(std::move(deps));
    AgentTaskListNotifier* raw = notifier.get();
    QObject::connect(&teamId, &StateNotifierBase::changed, raw,
                     [raw] { spawn(raw->refreshRuns(), "agent_tasks.workspace"); });
    followSignedInUser(container, raw, [raw](const std::optional<QString>& before, const std::optional<QString>& now) {
        // Nothing of the account that left stays on show.
        if (before && before != now)
            raw->clearState();
        if (now && before != now)
            spawn(raw->refreshRuns(), "agent_tasks.user");
    });
    return notifier;
}};

const Computed<QList<AgentTask>> activeAgentTasksProvider{"activeAgentTasksProvider", [](Watch& watch) {
    QList<AgentTask> active;
    if (const QList<AgentTask>* runs = watch.watch(agentTaskListProvider).data()) {
        for (const AgentTask& run : *runs) {
            if (run.isActive())
                active.append(run);
        }
    }
    return active;
}};

const FamilyProvider<TaskAgentRunsNotifier, QString> taskAgentRunsProvider{
    "taskAgentRunsProvider",
    [](StateContainer& container, const QString& taskId) {
        auto& teamId = container.read(activeWorkspaceTeamIdProvider);
        QPointer<StateNotifierBase> guard(&teamId);
        auto notifier = std::make_unique<TaskAgentRunsNotifier>(
            taskId,
            [guard, &teamId]() -> std::optional<QString> {
                if (!guard || guard->isDisposed())
                    return std::nullopt;
                return teamId.state();
            },
            container.read(agentTaskServiceProvider).state());
        TaskAgentRunsNotifier* raw = notifier.get();
        QObject::connect(&teamId, &StateNotifierBase::changed, raw,
                         [raw] { spawn(raw->fetch(), "task_agent_runs.workspace"); });
        // Runs started by anyone who sees the task move on the page as they happen.
        if (AccountSession* session = sessionOf(container))
            raw->followRuns(agentTaskListInboxEvents(session->inboxRouter()));
        return notifier;
    },
    FamilyOptions{.autoDispose = true}};

const Provider<AccountServiceNotifier<AgentTaskService>> agentTaskServiceProvider{
    "agentTaskServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<AgentTaskService>(
            container, [](AccountSession* session) {
                return std::make_unique<AgentTaskService>(session ? sessionDioTokens(session->credentials())
                                                                  : DioTokens::none());
            });
    }};

} // namespace tolvik
