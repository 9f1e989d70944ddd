#include "providers/agents/ai_settings_calls.h"

#include "providers/agents/ai_mode_notifier.h"
#include "providers/state/state_container.h"
#include "services/agents/agent_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"
#include "utils/json/json_read.h"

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

namespace {
const char* const kAiUsageSessionExpired = "Session expired — reconnect (or check your internet) and retry.";
const char* const kAiUsageUnreachable = "Couldn't reach the server. Check your connection and retry.";
const char* const kAiUsageLoadFailed = "Couldn't load usage data.";

QString aiUsageRequestFailureText(const AiUsageRequestError& error)
{
    if (error.status() && (*error.status() == 401 || *error.status() == 403))
        return QString::fromUtf8(kAiUsageSessionExpired);
    if (const std::optional<TransportErrorKind> kind = error.transportKind()) {
        switch (*kind) {
        case TransportErrorKind::Timeout:
        case TransportErrorKind::ConnectionRefused:
        case TransportErrorKind::HostNotFound:
        case TransportErrorKind::NetworkUnreachable:
        case TransportErrorKind::RemoteClosed:
            return QString::fromUtf8(kAiUsageUnreachable);
        default:
            break;
        }
    }
    if (const Json* detail = JsonRead::field(error.body(), "detail"))
        return displayText(*detail);
    if (!error.message().isEmpty())
        return error.message();
    return QString::fromUtf8(kAiUsageLoadFailed);
}
} // namespace

QString AiSettingsCalls::usageFailureText(const std::exception_ptr& failure)
{
    if (const AiUsageRequestError* refused = failureAs<AiUsageRequestError>(failure))
        return aiUsageRequestFailureText(*refused);
    return QString::fromUtf8(kAiUsageLoadFailed);
}

} // namespace tolvik
