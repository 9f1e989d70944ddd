#pragma once

#include "models/onboarding/onboarding_state.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tolvik {

class AccountSession;

// The client of the backend's onboarding record, one per account session.
// Every call lets the client's failures through (BackendApiException, and
// JsonFormatError "expected a JSON object" for an answer that is not one).
class OnboardingService
{
public:
    explicit OnboardingService(BackendJsonClient client);

    // The session's service, speaking with its token.
    static OnboardingService& of(AccountSession& session);

    // GET "/onboarding/state".
    [[nodiscard]] QCoro::Task<std::optional<OnboardingState>> getState() const;
    // POST "/onboarding/state" {"home_type": "local"}.
    [[nodiscard]] QCoro::Task<std::optional<OnboardingState>> createState() const;
    // POST "/onboarding/name-companion" {"name": name}; the caller trims the name.
    [[nodiscard]] QCoro::Task<std::optional<OnboardingState>> nameCompanion(QString name) const;

private:
    BackendJsonClient _client;
};

// The record of an endpoint's answer: none when its "state" is missing or not
// an object; JsonFormatError when the answer is not an object; RecordFormatError
// when the record cannot be read.
std::optional<OnboardingState> onboardingStateOfAnswer(const Json& answer);

} // namespace tolvik
