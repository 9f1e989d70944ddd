#include "providers/agents/ai_settings_calls.h"

#include "providers/agents/ai_mode_notifier.h"
#include "providers/state/state_container.h"
#include "services/agents/agent_service.h"
#include "services/auth_http/send_withheld_exception.h"

#include <QPointer>

#include <memory>

namespace tolvik {

namespace {

AgentService& aiSettingsCallsClient(const QPointer<StateContainer>& state)
{
    AgentService* agents = state ? state->read(agentServiceProvider).state() : nullptr;
    if (!agents)
        throw NotSignedInException();
    return *agents;
}

} // namespace

AiSettingsCalls AiSettingsCalls::over(AgentService& agents)
{
    AgentService* client = &agents;
    AiSettingsCalls calls;
    calls.usage = [client](int days) { return client->getAIUsage(days); };
    calls.features = [client] { return client->getAiFeatures(); };
    calls.setFeatureTier = [client](QString key, std::optional<QString> tier) {
        return client->setAiFeatureTier(std::move(key), std::move(tier));
    };
    return calls;
}

AiSettingsCalls AiSettingsCalls::forWindow(StateContainer& state)
{
    QPointer<StateContainer> guard(&state);
    AiSettingsCalls calls;
    calls.usage = [guard](int days) -> QCoro::Task<Json> {
        co_return co_await aiSettingsCallsClient(guard).getAIUsage(days);
    };
    calls.features = [guard]() -> QCoro::Task<Json> { co_return co_await aiSettingsCallsClient(guard).getAiFeatures(); };
    calls.setFeatureTier = [guard](QString key, std::optional<QString> tier) -> QCoro::Task<std::optional<Json>> {
        co_return co_await aiSettingsCallsClient(guard).setAiFeatureTier(std::move(key), std::move(tier));
    };
    return calls;
}

AiSettingsCalls AiSettingsCalls::signedOut()
{
    auto client = std::make_shared<AgentService>([] { return std::optional<QString>(); });
    AiSettingsCalls calls;
    calls.usage = [client](int days) { return client->getAIUsage(days); };
    calls.features = [client] { return client->getAiFeatures(); };
    calls.setFeatureTier = [client](QString key, std::optional<QString> tier) {
        return client->setAiFeatureTier(std::move(key), std::move(tier));
    };
    return calls;
}

} // namespace tolvik
