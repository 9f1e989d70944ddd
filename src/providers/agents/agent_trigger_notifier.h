#pragma once

#include "models/agents/agent_trigger.h"
#include "providers/agents/agent_task_state.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/agents/agent_task_service.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class Scheduler;

using AgentTriggersState = AgentListState<AgentTrigger>;

// The automations of the active workspace. Nothing changes the list before
// the backend answered; a failed call reaches the caller and refreshes
// nothing. Only the newest refresh's answer counts, and only while its
// workspace is still the active one.
class AgentTriggerNotifier final : public StateNotifier<AgentTriggersState>
{
public:
    struct Deps
    {
        AgentTaskService* service = nullptr; // none: one of its own that sends no token
        // The active workspace's team id at the time of asking.
        std::function<std::optional<QString>()> teamId;
        // Given: a read that failed in a way that may pass is read again while a view shows the list.
        Scheduler* retries = nullptr;
    };

    // Starts a refresh at once.
    explicit AgentTriggerNotifier(Deps deps);
    ~AgentTriggerNotifier() override;

    // Never fails: a failure becomes the error state.
    [[nodiscard]] QCoro::Task<void> refreshTriggers();
    // In the active workspace; waits for the refresh after it.
    [[nodiscard]] QCoro::Task<AgentTrigger> createTrigger(NewAgentTrigger values);
    // `isActive` is left to toggleTrigger.
    [[nodiscard]] QCoro::Task<void> updateTrigger(QString triggerId, AgentTriggerChanges changes);
    [[nodiscard]] QCoro::Task<void> deleteTrigger(QString triggerId);
    [[nodiscard]] QCoro::Task<void> toggleTrigger(QString triggerId, bool active);
    // No refresh: the run shows in the run list.
    [[nodiscard]] QCoro::Task<void> runTrigger(QString triggerId);
    // Answers as soon as the token is issued; the refresh runs behind it.
    [[nodiscard]] QCoro::Task<WebhookSecret> rotateWebhookSecret(QString triggerId);
    [[nodiscard]] QCoro::Task<void> disableWebhook(QString triggerId);

    // Signed out: an empty list.
    void clearState();

private:
    std::optional<QString> activeTeamId() const { return _teamId ? _teamId() : std::nullopt; }
    // The refresh of `generation` is still the newest, for the workspace still active.
    bool isCurrentRefresh(quint64 generation, const std::optional<QString>& teamId) const;

    std::unique_ptr<AgentTaskService> _ownService;
    AgentTaskService* _service;
    std::function<std::optional<QString>()> _teamId;
    quint64 _refreshGeneration = 0;
    std::unique_ptr<FailedReadRetry> _retry;
};

extern const Provider<AgentTriggerNotifier> agentTriggersProvider;
// The list is in error because no answer came (no connection, cut off, timed out), not a refusal.
bool agentTriggersGotNoAnswer(const AgentTriggersState& state);

} // namespace tolvik
