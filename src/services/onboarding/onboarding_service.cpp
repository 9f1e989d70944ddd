#include "services/onboarding/onboarding_service.h"

#include "services/session/session_service.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

namespace tolvik {

OnboardingService::OnboardingService(BackendJsonClient client) : _client(std::move(client)) {}

OnboardingService& OnboardingService::of(AccountSession& session)
{
    return sessionService<OnboardingService>(session, [](AccountSession& owner) {
        return std::make_unique<OnboardingService>(BackendJsonClient(owner.credentials().currentToken));
    });
}

std::optional<OnboardingState> onboardingStateOfAnswer(const Json& answer)
{
    return onboardingStateOfAnswerObject(jsonObject(answer));
}

QCoro::Task<std::optional<OnboardingState>> OnboardingService::getState() const
{
    const Json answer = co_await _client.get(QStringLiteral("/onboarding/state"));
    co_return onboardingStateOfAnswer(answer);
}

QCoro::Task<std::optional<OnboardingState>> OnboardingService::createState() const
{
    Json home{{"home_type", "local"}};
    const Json answer = co_await _client.post(QStringLiteral("/onboarding/state"), std::move(home));
    co_return onboardingStateOfAnswer(answer);
}

QCoro::Task<std::optional<OnboardingState>> OnboardingService::nameCompanion(QString name) const
{
    Json named{{"name", name}};
    const Json answer = co_await _client.post(QStringLiteral("/onboarding/name-companion"), std::move(named));
    co_return onboardingStateOfAnswer(answer);
}

} // namespace tolvik
