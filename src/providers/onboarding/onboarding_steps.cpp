#include "providers/onboarding/onboarding_steps.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth/onboarding_seed.h"
#include "services/auth/web_authn_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

namespace tolvik {

OnboardingSteps::OnboardingSteps(StateContainer& window, std::shared_ptr<WebAuthnService> passkeys,
                                 std::function<QString()> backendUrl)
    : _window(&window)
    , _passkeys(std::move(passkeys))
    , _backendUrl(std::move(backendUrl))
{
    if (!_passkeys) {
        ProcessContext* process = window.process();
        _passkeys = std::make_shared<WebAuthnService>(nullptr, process ? &process->secureStore : nullptr, _backendUrl);
    }
}

OnboardingSteps::~OnboardingSteps() = default;

bool OnboardingSteps::canUsePasskeys() const
{
    return _passkeys->canUsePasskeys();
}

QCoro::Task<bool> OnboardingSteps::hasExistingCredential() const
{
    std::shared_ptr<WebAuthnService> passkeys = _passkeys;
    co_return co_await passkeys->hasExistingCredential();
}

QCoro::Task<std::optional<QString>> OnboardingSteps::savedUsername() const
{
    std::shared_ptr<WebAuthnService> passkeys = _passkeys;
    co_return co_await passkeys->getSavedUsername();
}

QCoro::Task<bool> OnboardingSteps::isUsernameAvailable(QString username) const
{
    std::shared_ptr<WebAuthnService> passkeys = _passkeys;
    co_return co_await passkeys->isUsernameAvailable(std::move(username));
}

QCoro::Task<std::optional<OnboardingPasskeyTokens>> OnboardingSteps::registerPasskey(QString username) const
{
    std::shared_ptr<WebAuthnService> passkeys = _passkeys;
    const RegisterResult registered = co_await passkeys->registerWithPasskey(username, username);
    if (!registered.accessToken || registered.detail)
        co_return std::nullopt;
    co_return OnboardingPasskeyTokens{*registered.accessToken, registered.refreshToken};
}

QCoro::Task<std::optional<OnboardingPasskeyTokens>> OnboardingSteps::authenticate(QString username) const
{
    std::shared_ptr<WebAuthnService> passkeys = _passkeys;
    const std::optional<AuthResult> signedIn = co_await passkeys->authenticateWithPasskey(std::move(username));
    if (!signedIn)
        co_return std::nullopt;
    co_return OnboardingPasskeyTokens{signedIn->accessToken, signedIn->refreshToken};
}

QCoro::Task<void> OnboardingSteps::requestSeed() const
{
    AccountSession* session = _window ? sessionOf(*_window) : nullptr;
    const std::optional<QString> token = session ? session->credentials().currentToken() : std::nullopt;
    if (!token)
        co_return;
    co_await requestOnboardingSeed(_backendUrl(), *token);
}

} // namespace tolvik
