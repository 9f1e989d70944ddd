#pragma once

#include "models/agents/agent_task.h"
#include "providers/agents/agent_task_state.h"
#include "providers/session/session_services.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AgentTaskService;
class AppCacheDatabase;
class SyncRegistry;

using AgentTaskListState = AgentListState<AgentTask>;

// Whether an "agent.run" event is none of the work list's business: an
// interactive run, or a chat turn that no automation or task started.
bool agentRunIgnored(const Json& data);
// The listed run patched with the event's progress, or none when the whole
// list must be fetched: the run is not listed, reached a final status or was
// dismissed. Throws RecordFormatError for a "status" that is not text.
std::optional<AgentTask> agentRunUpdate(const QList<AgentTask>& runs, const Json& data);

// The active workspace's work runs: the cached ones of the signed-in user
// first, then the backend's, kept current by "agent.run" events and a
// refetch on every gateway opening. Works offline through the sync domain
// "agent_tasks". Only the newest refresh's answer is shown and cached, and
// only while its workspace and user are still the active ones.
class AgentTaskListNotifier final : public StateNotifier<AgentTaskListState>
{
public:
    static constexpr const char* kDomain = "agent_tasks";

    struct Deps
    {
        AgentTaskService* service = nullptr; // none: one of its own that sends no token
        AppCacheDatabase* cache = nullptr;   // none: AppCacheDatabase::instance()
        SyncRegistry* registry = nullptr;    // none (signed out): not synced
        // The active workspace's team id and the signed-in user's id, at the time of asking.
        std::function<std::optional<QString>()> teamId;
        std::function<std::optional<QString>()> userId;
        // "agent.run" events; none: the inbox router's stream.
        GatewayCatchUp<InboxEvent>::EventSource events;
        GatewayConnectHook onConnect; // none: no gateway openings (signed out)
    };

    explicit AgentTaskListNotifier(Deps deps);
    ~AgentTaskListNotifier() override;

    // True when the list was fetched, shown and cached.
    [[nodiscard]] QCoro::Task<bool> refreshRuns();
    [[nodiscard]] QCoro::Task<void> applyRunEvent(InboxEvent event);
    [[nodiscard]] QCoro::Task<void> hydrateFromCache();
    // An empty list (signed out).
    void clearState();
    // While a catch-up runs, arriving events wait for it.
    bool isCatchingUp() const { return _live && _live->core().isDraining(); }

private:
    void registerDomain();
    void onDispose() override;
    bool isCurrentRefresh(quint64 generation, const std::optional<QString>& teamId,
                          const std::optional<QString>& userId) const;
    std::optional<QString> activeTeamId() const { return _teamId ? _teamId() : std::nullopt; }
    std::optional<QString> signedInUserId() const { return _userId ? _userId() : std::nullopt; }

    std::unique_ptr<AgentTaskService> _ownService;
    AgentTaskService* _service;
    AppCacheDatabase* _cache;
    SyncRegistry* _registry;
    std::function<std::optional<QString>()> _teamId;
    std::function<std::optional<QString>()> _userId;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _live;
    quint64 _refreshGeneration = 0;
};

// The runs of one task (keyed by its id) in the active workspace; fetched
// again when the workspace changes.
class TaskAgentRunsNotifier final : public StateNotifier<AgentTaskListState>
{
public:
    TaskAgentRunsNotifier(QString taskId, std::function<std::optional<QString>()> teamId,
                          AgentTaskService* service = nullptr);
    ~TaskAgentRunsNotifier() override;

    [[nodiscard]] QCoro::Task<void> fetch();
    // Reads the runs again on each "agent.run" event about this task or one of its listed runs,
    // until disposed.
    void followRuns(GatewayCatchUp<InboxEvent>::EventSource events);
    // Whether an "agent.run" event's data is about this task's runs.
    bool concerns(const Json& data) const;

private:
    void onDispose() override;

    QString _taskId;
    std::function<void()> _stopFollowing;
    std::function<std::optional<QString>()> _teamId;
    std::unique_ptr<AgentTaskService> _ownService;
    AgentTaskService* _service;
    quint64 _generation = 0;
};

extern const Provider<AgentTaskListNotifier> agentTaskListProvider;
// The listed runs still pending or running, in list order; empty while the
// list loads or failed.
extern const Computed<QList<AgentTask>> activeAgentTasksProvider;
// Dropped when nothing watches it.
extern const FamilyProvider<TaskAgentRunsNotifier, QString> taskAgentRunsProvider;

// The window's account's agent runs client (signed out: one that sends no token).
extern const Provider<AccountServiceNotifier<AgentTaskService>> agentTaskServiceProvider;

} // namespace tolvik
