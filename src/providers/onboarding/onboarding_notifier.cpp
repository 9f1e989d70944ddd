#include "providers/onboarding/onboarding_notifier.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/analytics/analytics.h"
#include "services/onboarding/onboarding_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace tolvik {

QString OnboardingStateValue::errorText() const
{
    if (!error)
        return {};
    return exceptionText(error);
}

OnboardingNotifier::OnboardingNotifier(OnboardingService& service, Analytics& analytics,
                                       std::unique_ptr<OnboardingService> signedOut)
    : StateNotifier(OnboardingStateValue::loading())
    , _signedOut(std::move(signedOut))
    , _service(&service)
    , _analytics(&analytics)
{
}

OnboardingNotifier::~OnboardingNotifier() = default;

QCoro::Task<void> OnboardingNotifier::loadState()
{
    QPointer<OnboardingNotifier> self(this);
    OnboardingStateValue next;
    try {
        next = OnboardingStateValue::data(co_await _service->getState());
    } catch (const std::exception&) {
        next = OnboardingStateValue::failed(std::current_exception());
    }
    if (self && !self->isDisposed())
        self->setState(std::move(next));
}

QCoro::Task<std::optional<OnboardingState>> OnboardingNotifier::createState()
{
    QPointer<OnboardingNotifier> self(this);
    Analytics* analytics = _analytics;
    std::optional<OnboardingState> record;
    try {
        record = co_await _service->createState();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (self && !self->isDisposed())
        self->setState(OnboardingStateValue::data(record));
    analytics->capture(QStringLiteral("onboarding_started"), Json{{"home_type", "local"}});
    co_return record;
}

QCoro::Task<std::optional<OnboardingState>> OnboardingNotifier::nameCompanion(QString name)
{
    QPointer<OnboardingNotifier> self(this);
    Analytics* analytics = _analytics;
    std::optional<OnboardingState> record;
    try {
        record = co_await _service->nameCompanion(std::move(name));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (self && !self->isDisposed())
        self->setState(OnboardingStateValue::data(record));
    analytics->capture(QStringLiteral("onboarding_companion_named"), Json::object());
    co_return record;
}

const Provider<OnboardingNotifier> onboardingStateProvider{
    "onboardingStateProvider", [](StateContainer& container) {
        std::unique_ptr<OnboardingNotifier> holder;
        Analytics& analytics = sessionOrNoAccount(container)->process().analytics;
        if (AccountSession* session = sessionOf(container)) {
            holder = std::make_unique<OnboardingNotifier>(OnboardingService::of(*session), analytics);
        } else {
            auto nobody = std::make_unique<OnboardingService>(BackendJsonClient::signedOut());
            OnboardingService& service = *nobody;
            holder = std::make_unique<OnboardingNotifier>(service, analytics, std::move(nobody));
        }
        spawn(holder->loadState(), "loading the onboarding state");
        return holder;
    }};

} // namespace tolvik
