#include "providers/agents/agent_trigger_notifier.h"

#include "providers/agents/agent_task_list_notifier.h"
#include "providers/presence/account_switch.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth_http/dio_client.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

namespace {

// The holder's refresh, taken by value so a holder gone meanwhile is never touched.
QCoro::Task<void> agentTriggersRefreshOf(QPointer<AgentTriggerNotifier> self)
{
    if (self && !self->isDisposed())
        co_await self->refreshTriggers();
}

} // namespace

AgentTriggerNotifier::AgentTriggerNotifier(Deps deps)
    : StateNotifier(AgentTriggersState{})
    , _service(deps.service)
    , _teamId(std::move(deps.teamId))
{
    if (!_service) {
        _ownService = std::make_unique<AgentTaskService>(DioTokens::none());
        _service = _ownService.get();
    }
    if (deps.retries) {
        _retry = std::make_unique<FailedReadRetry>(
            *deps.retries, [this](const QString&) { spawn(refreshTriggers(), "agent_triggers.retry"); },
            [this](const QString&) { return !isDisposed() && listenerCount() > 0 && state().hasError(); });
    }
    spawn(agentTriggersRefreshOf(QPointer<AgentTriggerNotifier>(this)), "agent_triggers.start");
}

AgentTriggerNotifier::~AgentTriggerNotifier()
{
    if (_retry)
        _retry->stop();
    if (!isDisposed())
        dispose();
}

QCoro::Task<void> AgentTriggerNotifier::refreshTriggers()
{
    QPointer<AgentTriggerNotifier> self(this);
    AgentTaskService* service = _service;
    const std::optional<QString> teamId = activeTeamId();
    const quint64 generation = ++_refreshGeneration;
    // An answer overtaken by a newer refresh, or for a workspace left
    // meanwhile, must not replace what the active workspace shows.
    try {
        QList<AgentTrigger> triggers = co_await service->listTriggers(teamId);
        if (self && self->isCurrentRefresh(generation, teamId)) {
            if (self->_retry)
                self->_retry->readSucceeded(QString());
            self->setState(self->state().withData(std::move(triggers)));
        }
    } catch (...) {
        if (self && self->isCurrentRefresh(generation, teamId)) {
            if (self->_retry && !self->isDisposed())
                self->_retry->readFailed(QString(), std::current_exception());
            self->setState(self->state().withError(std::current_exception()));
        }
    }
}

QCoro::Task<AgentTrigger> AgentTriggerNotifier::createTrigger(NewAgentTrigger values)
{
    QPointer<AgentTriggerNotifier> self(this);
    values.teamId = activeTeamId();
    AgentTrigger created = co_await _service->createTrigger(std::move(values));
    co_await agentTriggersRefreshOf(self);
    co_return created;
}

QCoro::Task<void> AgentTriggerNotifier::updateTrigger(QString triggerId, AgentTriggerChanges changes)
{
    QPointer<AgentTriggerNotifier> self(this);
    changes.isActive.reset();
    co_await _service->updateTrigger(std::move(triggerId), std::move(changes));
    co_await agentTriggersRefreshOf(self);
}

QCoro::Task<void> AgentTriggerNotifier::deleteTrigger(QString triggerId)
{
    QPointer<AgentTriggerNotifier> self(this);
    co_await _service->deleteTrigger(std::move(triggerId));
    co_await agentTriggersRefreshOf(self);
}

QCoro::Task<void> AgentTriggerNotifier::toggleTrigger(QString triggerId, bool active)
{
    QPointer<AgentTriggerNotifier> self(this);
    AgentTriggerChanges changes;
    changes.isActive = active;
    co_await _service->updateTrigger(std::move(triggerId), std::move(changes));
    co_await agentTriggersRefreshOf(self);
}

QCoro::Task<void> AgentTriggerNotifier::runTrigger(QString triggerId)
{
    co_await _service->runTrigger(std::move(triggerId));
}

QCoro::Task<WebhookSecret> AgentTriggerNotifier::rotateWebhookSecret(QString triggerId)
{
    QPointer<AgentTriggerNotifier> self(this);
    WebhookSecret secret = co_await _service->rotateWebhookSecret(std::move(triggerId));
    spawn(agentTriggersRefreshOf(self), "agent_triggers.rotate.refresh");
    co_return secret;
}

QCoro::Task<void> AgentTriggerNotifier::disableWebhook(QString triggerId)
{
    QPointer<AgentTriggerNotifier> self(this);
    co_await _service->disableWebhook(std::move(triggerId));
    co_await agentTriggersRefreshOf(self);
}

bool AgentTriggerNotifier::isCurrentRefresh(quint64 generation, const std::optional<QString>& teamId) const
{
    return !isDisposed() && _refreshGeneration == generation && activeTeamId() == teamId;
}

void AgentTriggerNotifier::clearState()
{
    if (isDisposed())
        return;
    // A refresh still in flight, or one waiting to run, belongs to the account that left.
    ++_refreshGeneration;
    if (_retry)
        _retry->forget(QString());
    setState(state().withData({}));
}

bool agentTriggersGotNoAnswer(const AgentTriggersState& state)
{
    return state.hasError() && gaveNoAnswer(state.error);
}

const Provider<AgentTriggerNotifier> agentTriggersProvider{"agentTriggersProvider", [](StateContainer& container) {
    auto& teamId = container.read(activeWorkspaceTeamIdProvider);
    QPointer<StateNotifierBase> guard(&teamId);
    AgentTriggerNotifier::Deps deps;
    deps.teamId = [guard, &teamId]() -> std::optional<QString> {
        if (!guard || guard->isDisposed())
            return std::nullopt;
        return teamId.state();
    };
    deps.service = container.read(agentTaskServiceProvider).state();
    deps.retries = windowProcessScheduler(container);
    auto notifier = std::make_unique<AgentTriggerNotifier>(std::move(deps));
    AgentTriggerNotifier* raw = notifier.get();
    QObject::connect(&teamId, &StateNotifierBase::changed, raw,
                     [raw] { spawn(raw->refreshTriggers(), "agent_triggers.workspace"); });
    followSignedInUser(container, raw, [raw](const std::optional<QString>& before, const std::optional<QString>& now) {
        // Nothing of the account that left stays on show.
        if (before && before != now)
            raw->clearState();
    });
    return notifier;
}};

} // namespace tolvik
