#pragma once

#include "models/onboarding/onboarding_state.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace tolvik {

class Analytics;
class OnboardingService;

// The onboarding record as the window last heard it.
struct OnboardingStateValue
{
    enum class Status { loading, data, error };

    Status status = Status::loading;
    std::optional<OnboardingState> record; // with data: the record, or none
    std::exception_ptr error;              // with error: the failure

    static OnboardingStateValue loading() { return {}; }
    static OnboardingStateValue data(std::optional<OnboardingState> record)
    {
        return {Status::data, std::move(record), nullptr};
    }
    static OnboardingStateValue failed(std::exception_ptr error) { return {Status::error, std::nullopt, error}; }

    bool isLoading() const { return status == Status::loading; }
    bool hasData() const { return status == Status::data; }
    bool hasError() const { return status == Status::error; }
    // The failure's text; empty without one.
    QString errorText() const;

    bool operator==(const OnboardingStateValue& other) const
    {
        return status == other.status && record == other.record && error == other.error;
    }
};

// The first-run page's holder of the onboarding record. Creating and naming
// never fail towards the caller: a failure answers none and leaves the state.
class OnboardingNotifier final : public StateNotifier<OnboardingStateValue>
{
public:
    // Over the account's service; `signedOut` keeps a service of nobody alive
    // while no one is signed in (its calls fail as not signed in).
    OnboardingNotifier(OnboardingService& service, Analytics& analytics,
                       std::unique_ptr<OnboardingService> signedOut = nullptr);
    ~OnboardingNotifier() override;

    [[nodiscard]] QCoro::Task<void> loadState();
    // "onboarding_started" once the backend made the record.
    [[nodiscard]] QCoro::Task<std::optional<OnboardingState>> createState();
    // "onboarding_companion_named" once the backend took the name. The name
    // itself stays out of analytics: it is what the user typed.
    [[nodiscard]] QCoro::Task<std::optional<OnboardingState>> nameCompanion(QString name);

private:
    std::unique_ptr<OnboardingService> _signedOut;
    OnboardingService* _service;
    Analytics* _analytics;
};

// Made on first read, over the window's account (rebuilt for the next one),
// and loads at once.
extern const Provider<OnboardingNotifier> onboardingStateProvider;

} // namespace tolvik
